#pragma once

// Painting the log: the rows on screen in their styles, the selection's
// highlight, and the caret or an input method's unfinished text at it.

#include <QRect>
#include <vector>

#include "log/log_store.h"

QT_BEGIN_NAMESPACE
class QPainter;
class QPalette;
class QString;
QT_END_NAMESPACE

namespace quorvel {

class GlyphCache;
class LogCursor;
class LogWidths;
class RowGeometry;

// A found text marked behind the characters: [from, to) in store
// positions; the current match in a colour of its own.
struct TextMark {
  LogPos from = 0;
  LogPos to = 0;
  bool current = false;
};

class RowPainter {
 public:
  RowPainter(RowGeometry& rows, GlyphCache& glyphs, LogWidths& widths, const LogCursor& cursor);

  // Fills `area` with the palette's base colour and draws the rows on
  // screen that cross it, the selection highlighted when `show_selection`.
  // Rows are taken as they stand: painting wraps nothing. `marks`, sorted
  // and not overlapping, are filled behind their characters (the
  // selection's highlight covers them). Returns where the caret stands (a
  // null rectangle when its row is not on screen), found on the way.
  QRect PaintRows(QPainter& painter, const QRect& area, const QPalette& palette, bool show_selection,
                  const std::vector<TextMark>& marks = {});

  // Draws an input method's unfinished `preedit` text at `caret` on a base
  // background, underlined; without one, the caret itself when `caret_shown`
  // and nothing is selected.
  void PaintCaret(QPainter& painter, const QRect& caret, const QPalette& palette, const QString& preedit,
                  bool caret_shown);

 private:
  RowGeometry& rows_;
  GlyphCache& glyphs_;
  LogWidths& widths_;
  const LogCursor& cursor_;
};

}  // namespace quorvel
