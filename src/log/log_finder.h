#pragma once

// Finding a text in a LogView and counting its matches, for the view that
// owns it: the view passes its find calls on, tells it of every edit and
// paints the marks it gives, and the finder reports through the view's
// findDone and findCounted signals.
//
// A find or a count runs in slices of a few milliseconds, so that the window
// paints and takes received data meanwhile; text arriving is counted again
// every so often. The match found is selected, marked as the current one and
// brought into view; it moves with the text before it, and is gone when an
// edit touches it.
//
//   finder.SetText("OK"); finder.FindNext();  // later: findDone(kFindFound)

#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "log/log_cursor.h"
#include "log/log_find.h"
#include "log/log_search.h"
#include "log/row_painter.h"

namespace quorvel {

class FrameThrottle;
class LogLayout;
class LogView;
class RowGeometry;

class LogFinder {
 public:
  // `match_shown` runs once a match found is selected and scrolled to, for
  // the view to show the caret there and bring its scroll bar along; `frame`
  // repaints the view.
  LogFinder(LogView& view, LogLayout& layout, RowGeometry& rows, LogCursor& cursor, FrameThrottle& frame,
            std::function<void()> match_shown);
  LogFinder(const LogFinder&) = delete;
  LogFinder& operator=(const LogFinder&) = delete;

  // As LogView's SetFindText, FindNext, FindPrevious, FindAsTyped and
  // EndFind.
  void SetText(std::string_view gbk);
  void FindNext();
  void FindPrevious();
  void FindAsTyped();
  void End();

  bool HasMatch() const { return match_ >= 0; }
  // The current match as offsets into the log's text: [from, to); (-1, -1)
  // when there is none.
  std::pair<qint64, qint64> CurrentMatch() const;
  // The matches on the rows on screen (at most a few thousand), the current
  // one marked as such and shown whole.
  std::vector<TextMark> ShownMarks();

  // An edit was made: the current match moves with it.
  void Follow(const LogCursor::Edit& edit);
  // The text changed other than by arriving at the end: counted anew.
  void RestartCount();
  // The whole text was replaced: no current match, counted anew.
  void TextReplaced();

 private:
  const LogStore& Store() const;
  void StartFind(FindRun::Direction direction, LogPos from);
  void Slice();
  void ShowMatch(LogPos match);
  void CountArrivals();
  void ReportCount();

  LogView& view_;
  LogLayout& layout_;
  RowGeometry& rows_;
  LogCursor& cursor_;
  FrameThrottle& frame_;
  std::function<void()> match_shown_;

  std::unique_ptr<LogSearch> search_;  // the needle; none while nothing is looked for
  std::optional<FindRun> find_run_;
  std::optional<CountRun> count_run_;
  bool count_complete_ = false;
  long long reported_count_ = -1;
  bool reported_complete_ = false;
  LogPos match_ = -1;
  LogPos typed_from_ = -1;  // where the last match found starts, for a find as the text is typed
  QTimer find_timer_;
  QTimer count_timer_;
};

}  // namespace quorvel
