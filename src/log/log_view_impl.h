#pragma once

// What a LogView holds, shared by the view's own sources: log_view.cpp (the
// writes, the read-outs, painting and scrolling) and log_view_input.cpp (the
// user's mouse, keys and input method). Nothing outside the view includes it.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "log/freeze_worker.h"
#include "log/glyph_cache.h"
#include "log/log_cursor.h"
#include "log/log_finder.h"
#include "log/log_layout.h"
#include "log/log_view.h"
#include "log/row_geometry.h"
#include "log/row_painter.h"
#include "log/spill_storage.h"
#include "log/text_read_out.h"
#include "platform/frame_throttle.h"

namespace quorvel {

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
  static QRect ToQRect(const PixelRect& rect) { return {rect.left, rect.top, rect.width, rect.height}; }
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
  // Freezing: finished compressions swapped in, parts lost or dropped
  // replaced by their lines, the next runs handed to the worker.
  void SpillSlice();
  void Report(const std::vector<ColdLoss>& losses);
  void Select(qint64 anchor, qint64 caret);
  void SelectAll();

  LogView* view;
  WriteTap write_tap;
  void Tap(bool hex, std::string_view data, std::string_view stamp = {}) {
    if (write_tap) write_tap(LogWrite{hex, data, stamp});
  }
  void TapEndOpenLine() {
    if (write_tap) write_tap(LogWrite{false, {}, {}, true});
  }
  void TapLine(std::string_view data) {
    if (write_tap) write_tap(LogWrite{false, data, {}, false, true});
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
  bool Following() const { return at_end && !finder.HasMatch(); }
  // The user moved the view: it follows the end again when it shows it.
  void UserScrolled() { at_end = rows.TopRow() >= rows.EndTopRow(); }
  bool syncing_scroll_bar = false;

  FrameThrottle frame;
  // Finding: the needle, the find and the count running, and the current
  // match; it repaints through `frame`.
  LogFinder finder;
  QTimer background_timer;
  // The frozen parts of the log: compressed by `worker`, kept by `storage`.
  std::unique_ptr<SpillStorage> storage;
  FreezeWorker worker;
  QTimer spill_timer;
  std::set<ColdLoss> told;  // reasons already said
  QTimer blink_timer;
  bool caret_shown = true;
  QString preedit;
};

}  // namespace quorvel
