#include "log/log_finder.h"

#include <QElapsedTimer>
#include <algorithm>
#include <iterator>

#include "log/log_layout.h"
#include "log/log_view.h"
#include "log/row_geometry.h"
#include "platform/frame_throttle.h"

namespace quorvel {
namespace {

constexpr int kFindSliceMs = 6;            // a find or a count runs this long between events...
constexpr LogPos kFindStep = 256 << 10;    // ...looking at the clock after this many positions
constexpr int kCountPeriodMs = 250;        // text arrived since is counted this often
constexpr std::size_t kMarksShown = 4096;  // matches marked on screen at most

}  // namespace

LogFinder::LogFinder(LogView& view, LogLayout& layout, RowGeometry& rows, LogCursor& cursor, FrameThrottle& frame,
                     std::function<void()> match_shown)
    : view_(view),
      layout_(layout),
      rows_(rows),
      cursor_(cursor),
      frame_(frame),
      match_shown_(std::move(match_shown)) {
  QObject::connect(&find_timer_, &QTimer::timeout, &find_timer_, [this] { Slice(); });
  count_timer_.setInterval(kCountPeriodMs);
  QObject::connect(&count_timer_, &QTimer::timeout, &count_timer_, [this] { CountArrivals(); });
}

const LogStore& LogFinder::Store() const { return layout_.Store(); }

void LogFinder::SetText(std::string_view gbk) {
  find_run_.reset();
  count_run_.reset();
  match_ = -1;
  search_ = gbk.empty() ? nullptr : std::make_unique<LogSearch>(gbk);
  if (search_) {
    RestartCount();
    count_timer_.start();
  } else {
    find_timer_.stop();
    count_timer_.stop();
  }
  frame_.Request();
}

void LogFinder::FindNext() {
  StartFind(FindRun::Direction::kForward, match_ >= 0 ? match_ + 1 : cursor_.Caret());
}

void LogFinder::FindPrevious() { StartFind(FindRun::Direction::kBackward, match_ >= 0 ? match_ : cursor_.Caret()); }

void LogFinder::FindAsTyped() {
  // Without a match yet, from the first row on screen: what the user sees
  // is searched first.
  StartFind(FindRun::Direction::kForward, typed_from_ >= 0 ? typed_from_ : Store().RowStart(rows_.TopRow()));
}

void LogFinder::End() {
  SetText({});
  typed_from_ = -1;
}

std::pair<qint64, qint64> LogFinder::CurrentMatch() const {
  if (match_ < 0) return {-1, -1};
  const LogPos end = std::min(Store().Size(), match_ + search_->Length());
  return {Store().TextOffset(match_), Store().TextOffset(end)};
}

void LogFinder::Follow(const LogCursor::Edit& edit) {
  if (match_ < 0) return;
  // The current match moves with the text before it, and is gone when the
  // edit touched it.
  const LogPos match_end = match_ + search_->Length();
  if (edit.erased_from < match_end && edit.erased_to > match_) {
    match_ = -1;
  } else {
    if (edit.erased_to <= match_) match_ -= edit.erased_to - edit.erased_from;
    if (edit.inserted > 0 && edit.inserted_at <= match_) match_ += edit.inserted;
  }
}

void LogFinder::TextReplaced() {
  match_ = -1;
  RestartCount();
}

void LogFinder::StartFind(FindRun::Direction direction, LogPos from) {
  if (!search_) return;
  find_run_.emplace(*search_, direction, from);
  find_timer_.start();
}

void LogFinder::Slice() {
  QElapsedTimer clock;
  clock.start();
  do {
    if (find_run_) {
      const FindRun::State state = find_run_->Step(Store(), kFindStep);
      if (state == FindRun::State::kRunning) continue;
      const LogPos match = find_run_->Match();
      find_run_.reset();
      if (state == FindRun::State::kNotFound) {
        match_ = -1;
        frame_.Request();
        emit view_.findDone(LogView::kFindNotFound);
      } else {
        ShowMatch(match);
        emit view_.findDone(state == FindRun::State::kFoundWrapped ? LogView::kFindWrapped : LogView::kFindFound);
      }
      // The slot may have ended the find or started another.
      if (!search_) return;
    } else if (count_run_ && !count_complete_) {
      count_complete_ = count_run_->Step(Store(), kFindStep);
    } else {
      find_timer_.stop();
      break;
    }
  } while (clock.elapsed() < kFindSliceMs);
  ReportCount();
}

void LogFinder::RestartCount() {
  if (!search_) return;
  count_run_.emplace(*search_);
  count_complete_ = false;
  reported_count_ = -1;
  find_timer_.start();
}

void LogFinder::CountArrivals() {
  if (!count_run_ || !count_complete_) return;
  if (!count_run_->Done(Store())) {
    count_complete_ = false;
    find_timer_.start();
  }
}

void LogFinder::ReportCount() {
  if (!count_run_) return;
  const long long matches = count_run_->Matches();
  if (matches == reported_count_ && count_complete_ == reported_complete_) return;
  reported_count_ = matches;
  reported_complete_ = count_complete_;
  emit view_.findCounted(matches, count_complete_);
}

void LogFinder::ShowMatch(LogPos match) {
  match_ = match;
  typed_from_ = match;
  const LogPos end = std::min(Store().Size(), match + search_->Length());
  layout_.EnsureRows(match, end);
  rows_.Touched();
  // The whole match when it spans rows, else its row.
  for (const LogPos pos : {end > match ? end - 1 : match, match}) {
    if (const std::optional<LogPos> top = rows_.TopToShow(Store().RowOf(pos))) rows_.SetTop(*top);
  }
  // Selected, so that it can be copied or its number read: data arriving
  // meanwhile goes at the end and leaves it be.
  cursor_.Select(match, end);
  match_shown_();
  frame_.Request();
}

std::vector<TextMark> LogFinder::ShownMarks() {
  std::vector<TextMark> marks;
  if (!search_) return marks;
  LogPos first = -1;
  LogPos last = -1;
  rows_.ForEachShownRow(false, [&](LogPos, LogPos start, LogPos end, int, const RowBox&) {
    if (first < 0) first = start;
    last = end;
    return true;
  });
  if (first < 0) return marks;
  // A match that starts above the screen may end on it.
  const LogPos length = search_->Length();
  LogPos at = std::max<LogPos>(0, first - length + 1);
  while (marks.size() < kMarksShown) {
    const LogSearch::Step step = search_->Forward(Store(), at, last, last - at);
    if (!step.found) break;
    marks.push_back({*step.found, *step.found + length, *step.found == match_});
    at = *step.found + length;
  }
  if (match_ >= 0 && std::none_of(marks.begin(), marks.end(), [](const TextMark& m) { return m.current; })) {
    // The current match overlaps one marked before it: it is shown whole.
    const TextMark current{match_, match_ + length, true};
    auto after = std::find_if(marks.begin(), marks.end(), [&](const TextMark& m) { return m.to > match_; });
    if (after != marks.end() && after->from < current.to) {
      after->from = current.from;
      after->to = std::max(after->to, current.to);
      after->current = true;
      if (after != marks.begin() && std::prev(after)->to > after->from) std::prev(after)->to = after->from;
    }
  }
  return marks;
}

}  // namespace quorvel
