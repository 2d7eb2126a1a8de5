#include "log/log_view.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include "log/glyph_cache.h"
#include "log/line_stamp.h"
#include "log/log_clipboard.h"
#include "log/log_cursor.h"
#include "log/log_find.h"
#include "log/log_layout.h"
#include "log/row_geometry.h"
#include "log/row_painter.h"
#include "log/text_read_out.h"
#include "platform/busy_progress.h"
#include "platform/frame_scroll_bar.h"
#include "platform/frame_throttle.h"
#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

constexpr int kMargin = LogView::kTextMargin;
constexpr int kBackgroundPeriodMs = 16;       // stale rows are wrapped a slice per frame...
constexpr int kBackgroundSliceMs = 3;         // ...taking at most this long
constexpr LogPos kBackgroundStep = 64 << 10;  // bytes wrapped between two looks at the clock
constexpr LogPos kImeSelectionLimit = 4096;   // bytes of a selection an input method is shown
constexpr int kFindSliceMs = 6;               // a find or a count runs this long between events...
constexpr LogPos kFindStep = 256 << 10;       // ...looking at the clock after this many positions
constexpr int kCountPeriodMs = 250;           // text arrived since is counted this often
constexpr std::size_t kMarksShown = 4096;     // matches marked on screen at most

QRect ToQRect(const PixelRect& rect) { return {rect.left, rect.top, rect.width, rect.height}; }

}  // namespace

struct LogView::Impl {
  explicit Impl(LogView* owner);

  const LogStore& Store() const { return layout.Store(); }
  int AvailableWidth() const;
  void SyncScrollBar();

  // The frame `frame` throttles: the rows on screen made right and the
  // scroll bar synced, then a repaint.
  void Frame();
  void StartBackground();
  void BackgroundSlice();

  // After an edit at the caret, and after the user moved the caret.
  void Follow(const LogCursor::Edit& edit);
  void UserEdited(const LogCursor::Edit& edit);
  void CaretChanged();
  std::pair<LogPos, bool> PosAt(QPoint point) { return rows.PosAt(point.x(), point.y()); }
  void EnsureCaretVisible();
  QRect CaretRect() { return ToQRect(rows.CaretRect()); }
  void RestartBlink();

  // The writes behind LogView's public writers, which call them through
  // Write: now, or once a read-out of the text is over.
  template <class... Params, class... Args>
  void Write(void (Impl::*write)(Params...), const Args&... args) {
    read_out.Write(write, this, args...);
  }
  void SetStyle(const TextStyle& style);
  void Append(std::string_view gbk);
  void AppendHex(std::string_view bytes);
  void EndOpenLine();
  void AppendStamped(std::string_view gbk, const TextStyle& style, std::string_view stamp,
                     const TextStyle& stamp_style);
  void AppendHexStamped(std::string_view bytes, const TextStyle& style, std::string_view stamp,
                        const TextStyle& stamp_style);
  // The log ends where a line so far is empty: the text written next
  // starts a line.
  bool AtLineStart() const;
  void ScrollToEnd();
  void SetWholeText(std::string_view gbk);
  void Select(qint64 anchor, qint64 caret);
  void SelectAll();

  // Find: the needle, the find and the count running, and the current match.
  void StartFind(FindRun::Direction direction, LogPos from);
  void FindSlice();
  void ShowMatch(LogPos match);
  std::vector<TextMark> ShownMarks();
  std::unique_ptr<LogSearch> find_search;
  std::optional<FindRun> find_run;
  std::optional<CountRun> count_run;
  void RestartCount();
  void CountArrivals();
  void ReportCount();
  bool count_complete = false;
  long long reported_count = -1;
  bool reported_complete = false;
  LogPos find_match = -1;
  LogPos typed_from = -1;  // where the last match found starts, for a find as the text is typed
  QTimer find_timer;
  QTimer count_timer;

  LogView* view;
  WriteTap write_tap;
  void Tap(bool hex, std::string_view data, std::string_view stamp = {}) {
    if (write_tap) write_tap(LogWrite{hex, data, stamp});
  }
  void TapEndOpenLine() {
    if (write_tap) write_tap(LogWrite{false, {}, {}, true});
  }
  // Shown at the end of the context menu; owned by the caller.
  QList<QAction*> menu_actions;
  LogLayout layout;
  GlyphCache glyphs;
  LogCursor cursor;
  RowGeometry rows;
  RowPainter painter;
  TextReadOut read_out;
  // The style the program's next write at the end takes (SetStyle).
  StyleId end_style = LogStore::kDefaultStyle;

  // The view follows the end of the log: true until the user scrolls away
  // from the end, and again once the user is back there. While a find
  // match is shown the view stays on it (Following()).
  bool at_end = true;
  bool Following() const { return at_end && find_match < 0; }
  // The user moved the view: it follows the end again when it shows it.
  void UserScrolled() { at_end = rows.TopRow() >= rows.EndTopRow(); }
  bool syncing_scroll_bar = false;

  FrameThrottle frame;
  QTimer background_timer;
  QTimer blink_timer;
  bool caret_shown = true;
  QString preedit;
};

LogView::Impl::Impl(LogView* owner)
    : view(owner),
      layout([this](StyleId style, std::string_view character) { return glyphs.Measure(style, character); }),
      glyphs(layout.Store(), owner->viewport()),
      cursor(layout),
      rows(
          layout, cursor, kMargin,
          [this](StyleId style) {
            const GlyphCache::Look& look = glyphs.LookOf(style);
            return RowBox{look.top_px, look.bottom_px};
          },
          [this] { return view->viewport()->height(); }),
      painter(rows, glyphs, layout.Widths(), cursor),
      frame([this] { Frame(); }, FrameThrottle::FirstRun::kAfterEvents) {
  blink_timer.setInterval(std::max(100, QGuiApplication::styleHints()->cursorFlashTime() / 2));
}

int LogView::Impl::AvailableWidth() const {
  return std::max(1, view->viewport()->width() - 2 * kMargin - 1);  // one pixel for the caret
}

void LogView::Impl::SyncScrollBar() {
  QScrollBar* bar = view->verticalScrollBar();
  const LogPos end_top = rows.EndTopRow();
  LogPos row = rows.TopRow();
  if (row > end_top) {
    rows.SetTop(end_top);
    row = end_top;
    frame.Request();
  }
  const auto maximum = static_cast<int>(std::min<LogPos>(end_top, std::numeric_limits<int>::max()));
  // The scroll area would queue a call to show or hide the bar for every
  // range change, one per append at worst; the bar is always shown, and
  // the view itself is where the value came from, so nobody needs telling.
  const QSignalBlocker quiet(bar);
  syncing_scroll_bar = true;
  if (bar->maximum() != maximum) bar->setRange(0, maximum);
  const int page = static_cast<int>(std::max<LogPos>(1, rows.RowsShownAtEnd() - 1));
  if (bar->pageStep() != page) bar->setPageStep(page);
  const int value = static_cast<int>(std::min<LogPos>(row, maximum));
  if (bar->value() != value) bar->setValue(value);
  syncing_scroll_bar = false;
}

void LogView::Impl::Frame() {
  if (layout.HasPendingWork()) {
    rows.ForEachShownRow(true, [](LogPos, LogPos, LogPos, int, const RowBox&) { return true; });
    StartBackground();
  }
  SyncScrollBar();
  view->viewport()->update();
}

void LogView::Impl::StartBackground() {
  if (!background_timer.isActive()) background_timer.start(kBackgroundPeriodMs);
}

void LogView::Impl::BackgroundSlice() {
  QElapsedTimer clock;
  clock.start();
  bool more = true;
  while (more && clock.elapsed() < kBackgroundSliceMs) more = layout.ProcessPending(kBackgroundStep);
  rows.Touched();
  if (!more) background_timer.stop();
  if (Following()) rows.SetTop(rows.EndTopRow());
  frame.Request();
}

void LogView::Impl::Follow(const LogCursor::Edit& edit) {
  rows.Follow(edit);
  if (find_match >= 0) {
    // The current match moves with the text before it, and is gone when
    // the edit touched it.
    const LogPos match_end = find_match + find_search->Length();
    if (edit.erased_from < match_end && edit.erased_to > find_match) {
      find_match = -1;
    } else {
      if (edit.erased_to <= find_match) find_match -= edit.erased_to - edit.erased_from;
      if (edit.inserted > 0 && edit.inserted_at <= find_match) find_match += edit.inserted;
    }
  }
  if (layout.HasPendingWork()) StartBackground();
  frame.Request();
}

void LogView::Impl::UserEdited(const LogCursor::Edit& edit) {
  Follow(edit);
  RestartCount();
  EnsureCaretVisible();
  RestartBlink();
}

void LogView::Impl::CaretChanged() {
  EnsureCaretVisible();
  RestartBlink();
  frame.Request();
}

void LogView::Impl::EnsureCaretVisible() {
  const std::optional<LogPos> top = rows.TopToShow(cursor.CaretRow());
  if (!top) return;
  rows.SetTop(*top);
  UserScrolled();
  SyncScrollBar();
  frame.Request();
}

void LogView::Impl::RestartBlink() {
  caret_shown = true;
  if (view->hasFocus()) blink_timer.start();
  view->viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
}

void LogView::Impl::SetStyle(const TextStyle& style) { end_style = layout.Intern(style); }

void LogView::Impl::Append(std::string_view gbk) {
  if (LogStore::IsStoredForm(gbk)) {
    Follow(cursor.AppendAtEnd(gbk, end_style));
  } else {
    Follow(cursor.AppendAtEnd(LogStore::ToStored(gbk), end_style));
  }
}

void LogView::Impl::AppendHex(std::string_view bytes) { Follow(cursor.AppendHexAtEnd(bytes, end_style)); }

void LogView::Impl::EndOpenLine() {
  if (!AtLineStart()) Follow(cursor.AppendAtEnd("\n", end_style));
}

bool LogView::Impl::AtLineStart() const {
  const LogPos at = Store().Size();
  if (at == 0) return true;
  const unsigned char before = Store().ByteAt(at - 1);
  return before == '\r' || before == '\n';
}

void LogView::Impl::AppendStamped(std::string_view gbk, const TextStyle& style, std::string_view stamp,
                                  const TextStyle& stamp_style) {
  const StyleId style_id = layout.Intern(style);
  const StyleId stamp_id = layout.Intern(stamp_style);
  // Each piece in its stored form; the pieces end after a line break or at
  // the end, so no CR LF is split between two of them.
  std::deque<std::string> stored;  // keeps its strings in place as it grows
  std::vector<LogLayout::StyledText> pieces;
  const std::vector<std::size_t> starts = LineStarts(gbk, AtLineStart());
  pieces.reserve(2 * starts.size() + 1);
  const std::string stamp_stored = LogStore::ToStored(stamp);
  std::size_t from = 0;
  auto add = [&](std::size_t to) {
    if (to == from) return;
    const std::string_view piece = gbk.substr(from, to - from);
    if (LogStore::IsStoredForm(piece)) {
      pieces.push_back({piece, style_id});
    } else {
      stored.push_back(LogStore::ToStored(piece));
      pieces.push_back({stored.back(), style_id});
    }
  };
  for (const std::size_t start : starts) {
    add(start);
    pieces.push_back({stamp_stored, stamp_id});
    from = start;
  }
  add(gbk.size());
  end_style = style_id;
  if (!pieces.empty()) Follow(cursor.AppendStyledAtEnd(pieces));
}

void LogView::Impl::AppendHexStamped(std::string_view bytes, const TextStyle& style, std::string_view stamp,
                                     const TextStyle& stamp_style) {
  if (!bytes.empty() && AtLineStart()) {
    SetStyle(stamp_style);
    Append(stamp);
  }
  SetStyle(style);
  AppendHex(bytes);
}

void LogView::Impl::ScrollToEnd() {
  // The user is looking at a match, or has scrolled away from the end:
  // the view stays where it is.
  if (!Following()) return;
  const LogPos row = rows.EndTopRow();
  if (row == rows.TopRow() && view->verticalScrollBar()->maximum() == row) return;
  rows.SetTop(row);
  SyncScrollBar();
  frame.Request();
}

void LogView::Impl::SetWholeText(std::string_view gbk) {
  layout.Reset(LogStore::ToStored(gbk), cursor.InsertStyle());
  rows.Touched();
  cursor.Reset();
  find_match = -1;
  RestartCount();
  rows.SetTop(0);
  UserScrolled();
  if (layout.HasPendingWork()) StartBackground();
  SyncScrollBar();
  frame.Request();
}

void LogView::Impl::Select(qint64 anchor, qint64 caret) {
  cursor.Select(Store().PosOfTextOffset(anchor), Store().PosOfTextOffset(caret));
  frame.Request();
}

void LogView::Impl::SelectAll() {
  cursor.SelectAll();
  frame.Request();
}

void LogView::Impl::StartFind(FindRun::Direction direction, LogPos from) {
  if (!find_search) return;
  find_run.emplace(*find_search, direction, from);
  find_timer.start();
}

void LogView::Impl::FindSlice() {
  QElapsedTimer clock;
  clock.start();
  do {
    if (find_run) {
      const FindRun::State state = find_run->Step(Store(), kFindStep);
      if (state == FindRun::State::kRunning) continue;
      const LogPos match = find_run->Match();
      find_run.reset();
      if (state == FindRun::State::kNotFound) {
        find_match = -1;
        frame.Request();
        emit view->findDone(kFindNotFound);
      } else {
        ShowMatch(match);
        emit view->findDone(state == FindRun::State::kFoundWrapped ? kFindWrapped : kFindFound);
      }
      // The slot may have ended the find or started another.
      if (!find_search) return;
    } else if (count_run && !count_complete) {
      count_complete = count_run->Step(Store(), kFindStep);
    } else {
      find_timer.stop();
      break;
    }
  } while (clock.elapsed() < kFindSliceMs);
  ReportCount();
}

void LogView::Impl::RestartCount() {
  if (!find_search) return;
  count_run.emplace(*find_search);
  count_complete = false;
  reported_count = -1;
  find_timer.start();
}

void LogView::Impl::CountArrivals() {
  if (!count_run || !count_complete) return;
  if (!count_run->Done(Store())) {
    count_complete = false;
    find_timer.start();
  }
}

void LogView::Impl::ReportCount() {
  if (!count_run) return;
  const long long matches = count_run->Matches();
  if (matches == reported_count && count_complete == reported_complete) return;
  reported_count = matches;
  reported_complete = count_complete;
  emit view->findCounted(matches, count_complete);
}

void LogView::Impl::ShowMatch(LogPos match) {
  find_match = match;
  typed_from = match;
  const LogPos end = std::min(Store().Size(), match + find_search->Length());
  layout.EnsureRows(match, end);
  rows.Touched();
  // The whole match when it spans rows, else its row.
  for (const LogPos pos : {end > match ? end - 1 : match, match}) {
    if (const std::optional<LogPos> top = rows.TopToShow(Store().RowOf(pos))) rows.SetTop(*top);
  }
  // Selected, so that it can be copied or its number read: data arriving
  // meanwhile goes at the end and leaves it be.
  cursor.Select(match, end);
  RestartBlink();
  SyncScrollBar();
  frame.Request();
}

std::vector<TextMark> LogView::Impl::ShownMarks() {
  std::vector<TextMark> marks;
  if (!find_search) return marks;
  LogPos first = -1;
  LogPos last = -1;
  rows.ForEachShownRow(false, [&](LogPos, LogPos start, LogPos end, int, const RowBox&) {
    if (first < 0) first = start;
    last = end;
    return true;
  });
  if (first < 0) return marks;
  // A match that starts above the screen may end on it.
  const LogPos length = find_search->Length();
  LogPos at = std::max<LogPos>(0, first - length + 1);
  while (marks.size() < kMarksShown) {
    const LogSearch::Step step = find_search->Forward(Store(), at, last, last - at);
    if (!step.found) break;
    marks.push_back({*step.found, *step.found + length, *step.found == find_match});
    at = *step.found + length;
  }
  if (find_match >= 0 && std::none_of(marks.begin(), marks.end(), [](const TextMark& m) { return m.current; })) {
    // The current match overlaps one marked before it: it is shown whole.
    const TextMark current{find_match, find_match + length, true};
    auto after = std::find_if(marks.begin(), marks.end(), [&](const TextMark& m) { return m.to > find_match; });
    if (after != marks.end() && after->from < current.to) {
      after->from = current.from;
      after->to = std::max(after->to, current.to);
      after->current = true;
      if (after != marks.begin() && std::prev(after)->to > after->from) std::prev(after)->to = after->from;
    }
  }
  return marks;
}

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), impl_(std::make_unique<Impl>(this)) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBar(new FrameScrollBar);
  // Always there, so that its coming and going never changes the width the
  // rows wrap at.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  verticalScrollBar()->setSingleStep(1);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  impl_->layout.SetWidth(impl_->AvailableWidth() * kUnitsPerPixel);
  connect(&impl_->background_timer, &QTimer::timeout, this, [this] { impl_->BackgroundSlice(); });
  connect(&impl_->find_timer, &QTimer::timeout, this, [this] { impl_->FindSlice(); });
  impl_->count_timer.setInterval(kCountPeriodMs);
  connect(&impl_->count_timer, &QTimer::timeout, this, [this] { impl_->CountArrivals(); });
  connect(&impl_->blink_timer, &QTimer::timeout, this, [this] {
    impl_->caret_shown = !impl_->caret_shown;
    viewport()->update(impl_->CaretRect().adjusted(-1, 0, 1, 0));
  });
}

LogView::~LogView() = default;

void LogView::SetStyle(const TextStyle& style) { impl_->Write(&Impl::SetStyle, style); }
void LogView::Append(std::string_view gbk) {
  impl_->Tap(false, gbk);
  impl_->Write(&Impl::Append, gbk);
}

void LogView::Append(std::string_view gbk, const TextStyle& style) {
  SetStyle(style);
  Append(gbk);
}

void LogView::AppendHex(std::string_view bytes) {
  impl_->Tap(true, bytes);
  impl_->Write(&Impl::AppendHex, bytes);
}

void LogView::EndOpenLine() {
  impl_->TapEndOpenLine();
  impl_->Write(&Impl::EndOpenLine);
}

void LogView::AppendStamped(std::string_view gbk, const TextStyle& style, std::string_view stamp,
                            const TextStyle& stamp_style) {
  impl_->Tap(false, gbk, stamp);
  impl_->Write(&Impl::AppendStamped, gbk, style, stamp, stamp_style);
}

void LogView::AppendHexStamped(std::string_view bytes, const TextStyle& style, std::string_view stamp,
                               const TextStyle& stamp_style) {
  impl_->Tap(true, bytes, stamp);
  impl_->Write(&Impl::AppendHexStamped, bytes, style, stamp, stamp_style);
}

void LogView::SetWriteTap(WriteTap tap) { impl_->write_tap = std::move(tap); }

void LogView::AddMenuActions(const QList<QAction*>& actions) { impl_->menu_actions += actions; }
void LogView::ScrollToEnd() { impl_->Write(&Impl::ScrollToEnd); }
void LogView::SetWholeText(std::string_view gbk) { impl_->Write(&Impl::SetWholeText, gbk); }
void LogView::Select(qint64 anchor, qint64 caret) { impl_->Write(&Impl::Select, anchor, caret); }
void LogView::SelectAll() { impl_->Write(&Impl::SelectAll); }

std::string LogView::SelectedText() const {
  return impl_->Store().Text(impl_->cursor.SelectionFrom(), impl_->cursor.SelectionTo());
}

std::string LogView::SelectedTextPrefix(std::size_t max_bytes) const {
  const LogStore& store = impl_->Store();
  const LogPos from = impl_->cursor.SelectionFrom();
  const LogPos to = impl_->cursor.SelectionTo();
  // Text offsets count a line break as two bytes: the last position whose
  // text fits is found from the offset, then moved back to a boundary.
  const LogPos limit = std::min<std::uint64_t>(max_bytes, static_cast<std::uint64_t>(store.TextSize()));
  LogPos end = std::min(to, store.PosOfTextOffset(store.TextOffset(from) + limit));
  end = std::max(from, store.BoundaryAtOrBefore(end));
  return store.Text(from, end);
}

qint64 LogView::SelectedTextSize() const {
  const LogStore& store = impl_->Store();
  return store.TextOffset(impl_->cursor.SelectionTo()) - store.TextOffset(impl_->cursor.SelectionFrom());
}

std::string LogView::WholeText() const { return impl_->Store().Text(0, impl_->Store().Size()); }

bool LogView::WriteWholeText(const TextSink& sink, BusyProgress& progress) {
  return impl_->read_out.Pump(impl_->Store(), 0, impl_->Store().Size(), sink, progress);
}

bool LogView::WriteWholeText(const TextSink& sink, const QString& label) {
  BusyProgress progress(this, label);
  return WriteWholeText(sink, progress);
}

bool LogView::WriteSelectedText(const TextSink& sink, const QString& label) {
  BusyProgress progress(this, label);
  return impl_->read_out.Pump(impl_->Store(), impl_->cursor.SelectionFrom(), impl_->cursor.SelectionTo(), sink,
                              progress);
}

qint64 LogView::CaretPosition() const { return impl_->Store().TextOffset(impl_->cursor.Caret()); }
qint64 LogView::AnchorPosition() const { return impl_->Store().TextOffset(impl_->cursor.Anchor()); }

TextStyle LogView::StyleAt(qint64 offset) const {
  const LogStore& store = impl_->Store();
  const LogPos pos = store.PosOfTextOffset(offset);
  return store.Style(pos < store.Size() ? store.StyleAt(pos) : impl_->cursor.InsertStyle());
}

QRect LogView::CharacterRect(qint64 offset) const {
  return ToQRect(impl_->rows.CharacterRect(impl_->Store().PosOfTextOffset(offset)));
}

// Copy, cut and paste come from the user, whose input waits while the text
// is read out; a call made then anyway does nothing.
void LogView::SetFindText(std::string_view gbk) {
  Impl& d = *impl_;
  d.find_run.reset();
  d.count_run.reset();
  d.find_match = -1;
  d.find_search = gbk.empty() ? nullptr : std::make_unique<LogSearch>(gbk);
  if (d.find_search) {
    d.RestartCount();
    d.count_timer.start();
  } else {
    d.find_timer.stop();
    d.count_timer.stop();
  }
  d.frame.Request();
}

void LogView::FindNext() {
  Impl& d = *impl_;
  d.StartFind(FindRun::Direction::kForward, d.find_match >= 0 ? d.find_match + 1 : d.cursor.Caret());
}

void LogView::FindPrevious() {
  Impl& d = *impl_;
  d.StartFind(FindRun::Direction::kBackward, d.find_match >= 0 ? d.find_match : d.cursor.Caret());
}

void LogView::FindAsTyped() {
  Impl& d = *impl_;
  // Without a match yet, from the first row on screen: what the user sees
  // is searched first.
  d.StartFind(FindRun::Direction::kForward, d.typed_from >= 0 ? d.typed_from : d.Store().RowStart(d.rows.TopRow()));
}

void LogView::EndFind() {
  SetFindText({});
  impl_->typed_from = -1;
}

std::pair<qint64, qint64> LogView::CurrentMatch() const {
  const Impl& d = *impl_;
  if (d.find_match < 0) return {-1, -1};
  const LogPos end = std::min(d.Store().Size(), d.find_match + d.find_search->Length());
  return {d.Store().TextOffset(d.find_match), d.Store().TextOffset(end)};
}

void LogView::Copy() {
  if (!impl_->cursor.HasSelection() || impl_->read_out.Holding()) return;
  // The exact bytes go along, so that pasting into the log keeps bytes that
  // are no GBK character.
  std::string gbk;
  gbk.reserve(static_cast<std::size_t>(SelectedTextSize()));
  WriteSelectedText(
      [&](std::string_view piece) {
        gbk.append(piece);
        return true;
      },
      QStringLiteral("正在复制……"));
  SetClipboardGbk(std::move(gbk));
}

void LogView::Cut() {
  if (!impl_->cursor.HasSelection() || impl_->read_out.Holding()) return;
  Copy();
  impl_->UserEdited(impl_->cursor.ReplaceSelection({}));
}

void LogView::Paste() {
  if (impl_->read_out.Holding()) return;
  if (const std::optional<std::string> gbk = ClipboardGbk()) {
    impl_->UserEdited(impl_->cursor.ReplaceSelection(LogStore::ToStored(*gbk)));
  }
}

void LogView::paintEvent(QPaintEvent* event) {
  Impl& d = *impl_;
  QPainter painter(viewport());
  const QRect caret =
      d.painter.PaintRows(painter, event->rect(), palette(), hasFocus() && d.cursor.HasSelection(), d.ShownMarks());
  if (hasFocus() && !caret.isNull()) d.painter.PaintCaret(painter, caret, palette(), d.preedit, d.caret_shown);
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Impl& d = *impl_;
  const LogUnits width = d.AvailableWidth() * kUnitsPerPixel;
  if (width != d.layout.Width()) {
    d.layout.SetWidth(width);
    d.rows.Touched();
  }
  if (d.Following()) d.rows.SetTop(d.rows.EndTopRow());
  d.SyncScrollBar();
  d.frame.Request();
}

void LogView::scrollContentsBy(int, int) {
  Impl& d = *impl_;
  if (d.syncing_scroll_bar) return;
  QScrollBar* bar = verticalScrollBar();
  d.rows.SetTop(bar->value());
  d.at_end = bar->value() == bar->maximum();
  d.frame.Request();
}

void LogView::mousePressEvent(QMouseEvent* event) {
  Impl& d = *impl_;
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const auto [pos, at_row_end] = d.PosAt(event->position().toPoint());
  d.cursor.Press(pos, at_row_end, (event->modifiers() & Qt::ShiftModifier) != 0);
  d.CaretChanged();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  Impl& d = *impl_;
  if (!d.cursor.Selecting() || !(event->buttons() & Qt::LeftButton)) return;
  QPoint point = event->position().toPoint();
  // Dragging past the top or bottom scrolls a row at a time.
  QScrollBar* bar = verticalScrollBar();
  if (point.y() < 0) {
    bar->setValue(bar->value() - 1);
    point.setY(0);
  } else if (point.y() >= viewport()->height()) {
    bar->setValue(bar->value() + 1);
    point.setY(viewport()->height() - 1);
  }
  const auto [pos, at_row_end] = d.PosAt(point);
  d.cursor.DragTo(pos, at_row_end);
  d.RestartBlink();
  d.frame.Request();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  impl_->cursor.Release();
  emit leftButtonReleased();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  Impl& d = *impl_;
  if (event->button() != Qt::LeftButton) return;
  d.cursor.DoubleClick(d.PosAt(event->position().toPoint()).first);
  d.RestartBlink();
  d.frame.Request();
}

void LogView::keyPressEvent(QKeyEvent* event) {
  Impl& d = *impl_;
  if (event == QKeySequence::SelectAll) {
    SelectAll();
    return;
  }
  if (event == QKeySequence::Copy) {
    Copy();
    return;
  }
  if (event == QKeySequence::Cut) {
    Cut();
    return;
  }
  if (event == QKeySequence::Paste) {
    Paste();
    return;
  }

  using Move = LogCursor::Move;
  struct Binding {
    QKeySequence::StandardKey key;
    Move move;
    bool extend;
  };
  static const Binding kBindings[] = {
      {QKeySequence::MoveToPreviousChar, Move::kLeft, false},
      {QKeySequence::MoveToNextChar, Move::kRight, false},
      {QKeySequence::MoveToPreviousWord, Move::kWordLeft, false},
      {QKeySequence::MoveToNextWord, Move::kWordRight, false},
      {QKeySequence::MoveToPreviousLine, Move::kUp, false},
      {QKeySequence::MoveToNextLine, Move::kDown, false},
      {QKeySequence::MoveToPreviousPage, Move::kPageUp, false},
      {QKeySequence::MoveToNextPage, Move::kPageDown, false},
      {QKeySequence::MoveToStartOfLine, Move::kHome, false},
      {QKeySequence::MoveToEndOfLine, Move::kEnd, false},
      {QKeySequence::MoveToStartOfDocument, Move::kTop, false},
      {QKeySequence::MoveToEndOfDocument, Move::kBottom, false},
      {QKeySequence::SelectPreviousChar, Move::kLeft, true},
      {QKeySequence::SelectNextChar, Move::kRight, true},
      {QKeySequence::SelectPreviousWord, Move::kWordLeft, true},
      {QKeySequence::SelectNextWord, Move::kWordRight, true},
      {QKeySequence::SelectPreviousLine, Move::kUp, true},
      {QKeySequence::SelectNextLine, Move::kDown, true},
      {QKeySequence::SelectPreviousPage, Move::kPageUp, true},
      {QKeySequence::SelectNextPage, Move::kPageDown, true},
      {QKeySequence::SelectStartOfLine, Move::kHome, true},
      {QKeySequence::SelectEndOfLine, Move::kEnd, true},
      {QKeySequence::SelectStartOfDocument, Move::kTop, true},
      {QKeySequence::SelectEndOfDocument, Move::kBottom, true},
  };
  for (const Binding& binding : kBindings) {
    if (event != binding.key) continue;
    LogPos page = 1;
    if (binding.move == Move::kPageUp || binding.move == Move::kPageDown) {
      // The view scrolls by the page too.
      page = d.rows.PageRows();
      const LogPos step = binding.move == Move::kPageUp ? -page : page;
      d.rows.SetTop(std::clamp<LogPos>(d.rows.TopRow() + step, 0, d.rows.EndTopRow()));
      d.UserScrolled();
      d.SyncScrollBar();
    }
    d.cursor.MoveBy(binding.move, binding.extend, page);
    d.CaretChanged();
    return;
  }

  switch (event->key()) {
    case Qt::Key_Backspace:
      d.UserEdited(d.cursor.DeleteChar(true));
      return;
    case Qt::Key_Delete:
      d.UserEdited(d.cursor.DeleteChar(false));
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      d.UserEdited(d.cursor.ReplaceSelection("\n"));
      return;
    default:
      break;
  }
  const QString text = event->text();
  if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; })) {
    d.UserEdited(d.cursor.ReplaceSelection(ToGbk(text)));
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  impl_->RestartBlink();
  impl_->frame.Request();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  impl_->blink_timer.stop();
  impl_->frame.Request();
}

void LogView::inputMethodEvent(QInputMethodEvent* event) {
  Impl& d = *impl_;
  const bool replaces = event->replacementLength() > 0;
  // The input method takes back characters before the caret.
  if (replaces && event->replacementStart() < 0) d.cursor.SelectCharsBefore(-event->replacementStart());
  if (!event->commitString().isEmpty() || (replaces && d.cursor.HasSelection())) {
    d.UserEdited(d.cursor.ReplaceSelection(LogStore::ToStored(ToGbk(event->commitString()))));
  }
  d.preedit = event->preeditString();
  event->accept();
  d.frame.Request();
}

QVariant LogView::inputMethodQuery(Qt::InputMethodQuery query) const {
  Impl& d = *impl_;
  const LogStore& store = d.Store();
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
      return QRect(d.CaretRect()).translated(viewport()->pos());
    case Qt::ImFont:
      return d.glyphs.LookOf(d.cursor.InsertStyle()).font;
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
      const LogPos start = store.RowStart(d.cursor.CaretRow());
      LogPos end = store.RowEnd(start);
      if (end > start && store.ByteAt(end - 1) == '\n') --end;
      if (query == Qt::ImSurroundingText) return FromGbk(store.Text(start, end));
      const LogPos at = query == Qt::ImCursorPosition ? d.cursor.Caret() : std::clamp(d.cursor.Anchor(), start, end);
      return static_cast<int>(FromGbk(store.Text(start, std::min(at, end))).size());
    }
    case Qt::ImCurrentSelection: {
      const LogPos from = d.cursor.SelectionFrom();
      return FromGbk(store.Text(from, std::min(d.cursor.SelectionTo(), from + kImeSelectionLimit)));
    }
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  Impl& d = *impl_;
  QMenu menu(this);
  const bool selected = d.cursor.HasSelection();
  menu.addAction(QStringLiteral(u"剪切(&T)"), this, &LogView::Cut)->setEnabled(selected);
  menu.addAction(QStringLiteral(u"复制(&C)"), this, &LogView::Copy)->setEnabled(selected);
  menu.addAction(QStringLiteral(u"粘贴(&P)"), this, &LogView::Paste)->setEnabled(ClipboardHasText());
  menu.addSeparator();
  menu.addAction(QStringLiteral(u"全选(&A)"), this, &LogView::SelectAll)->setEnabled(d.Store().Size() > 0);
  if (!d.menu_actions.isEmpty()) {
    menu.addSeparator();
    menu.addActions(d.menu_actions);
  }
  menu.exec(event->globalPos());
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) viewport()->update();
}

}  // namespace quorvel
