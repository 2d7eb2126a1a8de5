/*
 * Paints the log by walking the shown rows without rewrapping them. Each row is split into
 * segments that share a look, a selection state and a mark kind, and each segment is drawn as one
 * glyph run over its background fill. Characters for which the font has no glyph are drawn as text
 * at their own places after the run. The caret's rectangle is found during the same walk, also on
 * rows outside the area being repainted, and the caller passes it to PaintCaret. PaintCaret draws
 * either the input method's unfinished text or the caret bar.
 */
#include "log/row_painter.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPalette>
#include <cmath>
#include <utility>
#include <vector>

#include "log/glyph_cache.h"
#include "log/log_cursor.h"
#include "log/row_geometry.h"
#include "platform/gbk_codec.h"
#include "platform/qt_colour.h"

namespace quorvel {
namespace {

// LogUnits become fractional pixels, so glyphs keep their sub-pixel places.
qreal ToPixels(std::int64_t units) { return static_cast<qreal>(units) / kUnitsPerPixel; }

// The marks of a find: a light yellow for every match, an orange for the
// current one, both dark text colours stay readable on.
const QColor kMarkColour(255, 236, 140);
const QColor kCurrentMarkColour(255, 170, 70);

enum class MarkKind { kNone, kMatch, kCurrent };

}  // namespace

RowPainter::RowPainter(RowGeometry& rows, GlyphCache& glyphs, LogWidths& widths, const LogCursor& cursor)
    : rows_(rows), glyphs_(glyphs), widths_(widths), cursor_(cursor) {}

QRect RowPainter::PaintRows(QPainter& painter, const QRect& area, const QPalette& palette, bool show_selection,
                            const std::vector<TextMark>& marks) {
  const LogStore& store = rows_.Store();
  const int margin = rows_.Margin();
  painter.fillRect(area, palette.color(QPalette::Base));

  // With bounds of -1, no position is both at or after `sel_from` and before `sel_to`, so nothing
  // counts as selected.
  const LogPos sel_from = show_selection ? cursor_.SelectionFrom() : -1;
  const LogPos sel_to = show_selection ? cursor_.SelectionTo() : -1;
  const QColor text_colour = palette.color(QPalette::Text);
  const QColor highlight = palette.color(QPalette::Highlight);
  const QColor highlighted_text = palette.color(QPalette::HighlightedText);
  const LogPos caret = cursor_.Caret();
  const LogPos caret_row = cursor_.CaretRow();
  QRect caret_rect;

  // Characters come in order, so the mark they are in is found by walking
  // the marks once.
  auto next_mark = marks.begin();
  // Marks ending at or before `pos` are skipped for good, which needs positions to rise across the
  // whole paint. With marks [5,8) and [12,15), position 9 skips the first, sees that the second
  // starts at 12, and gets no mark.
  auto mark_of = [&](LogPos pos) {
    while (next_mark != marks.end() && next_mark->to <= pos) ++next_mark;
    if (next_mark == marks.end() || next_mark->from > pos) return MarkKind::kNone;
    return next_mark->current ? MarkKind::kCurrent : MarkKind::kMatch;
  };

  std::vector<quint32> glyphs;
  std::vector<QPointF> positions;
  std::vector<std::pair<QString, QPointF>> fallbacks;
  rows_.ForEachShownRow(false, [&](LogPos row, LogPos start, LogPos end, int y, const RowBox& box) {
    const bool caret_here = row == caret_row;
    // The caret starts at the margin and is moved right once its character, or the row's end, is
    // reached.
    if (caret_here) caret_rect = QRect(margin, y, 1, box.Height());
    // A row outside `area` is not drawn, but the caret's x on it is still worked out from the
    // row's layout.
    if (y + box.Height() <= area.top() || y > area.bottom()) {
      if (caret_here) caret_rect.moveLeft(static_cast<int>(std::floor(rows_.XOf(start, std::min(caret, end)))));
      return true;
    }
    const int baseline = y + box.top;
    // Segments of one style and one selection state are drawn together.
    GlyphCache::Look* seg_look = nullptr;
    bool seg_selected = false;
    MarkKind seg_mark = MarkKind::kNone;
    std::int64_t seg_x = 0;
    std::int64_t x = 0;
    // Draws the collected segment, its background first and then its glyphs, and empties the
    // buffers for the next segment.
    auto flush = [&]() {
      if (!seg_look) return;
      // An empty segment gets no fill. The selection's highlight wins over a mark's colour.
      if (x > seg_x && (seg_selected || seg_mark != MarkKind::kNone)) {
        const QColor fill = seg_selected                      ? highlight
                            : seg_mark == MarkKind::kCurrent ? kCurrentMarkColour
                                                              : kMarkColour;
        painter.fillRect(QRectF(margin + ToPixels(seg_x), y, ToPixels(x - seg_x), box.Height()), fill);
      }
      // A look whose colour is kNoFill draws in the palette's text colour.
      painter.setPen(seg_selected ? highlighted_text : seg_look->colour == kNoFill ? text_colour : ToQColor(seg_look->colour));
      if (!glyphs.empty()) {
        QGlyphRun run;
        run.setRawFont(seg_look->raw);
        run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
        run.setPositions(QList<QPointF>(positions.begin(), positions.end()));
        run.setUnderline(seg_look->font.underline());
        run.setStrikeOut(seg_look->font.strikeOut());
        // Underline and strike-out are drawn from the run's origin, so the
        // glyphs are placed relative to the segment's start.
        painter.drawGlyphRun(QPointF(margin + ToPixels(seg_x), baseline - seg_look->raise), run);
      }
      if (!fallbacks.empty()) {
        painter.setFont(seg_look->font);
        // Unlike the glyph positions, which are relative to the segment, fallback positions are
        // absolute, so they are drawn with drawText directly.
        for (const auto& [text, at] : fallbacks) painter.drawText(at, text);
      }
      glyphs.clear();
      positions.clear();
      fallbacks.clear();
      seg_look = nullptr;
    };
    store.ForEachChar(start, end, [&](LogPos pos, int length, unsigned char lead, unsigned char trail, StyleId style) {
      // A caret inside the row stands at the left edge of its character.
      if (pos == caret && caret_here) caret_rect.moveLeft(static_cast<int>(margin + ToPixels(x)));
      const bool selected = pos >= sel_from && pos < sel_to;
      const MarkKind mark = mark_of(pos);
      GlyphCache::Look& look = glyphs_.LookOf(style);
      // Any change of look, selection or mark starts a new segment: a selection that begins in the
      // middle of a run splits that run in two.
      if (&look != seg_look || selected != seg_selected || mark != seg_mark) {
        flush();
        seg_look = &look;
        seg_selected = selected;
        seg_mark = mark;
        seg_x = x;
      }
      if (lead == '\n') {
        // A selected line break shows as a blank cell.
        if (selected) painter.fillRect(QRectF(margin + ToPixels(x), y, look.cell, box.Height()), highlight);
        // The return skips the width update, so a line break takes no room on its row.
        return true;
      }
      if (!GlyphCache::IsControl(lead)) {
        const quint32 glyph = glyphs_.GlyphOf(look, lead, trail, length);
        // Glyph 0 means the raw font has no glyph, so the character's bytes are decoded from GBK
        // and drawn with the font instead.
        if (glyph != 0) {
          glyphs.push_back(glyph);
          positions.push_back(QPointF(ToPixels(x - seg_x), 0));
        } else {
          const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
          fallbacks.emplace_back(FromGbk(std::string_view(bytes, static_cast<std::size_t>(length))),
                                 QPointF(margin + ToPixels(x), baseline - look.raise));
        }
      }
      // Control characters other than the line break get no glyph but still advance x by their
      // width.
      x += widths_.Of(style, length, lead, trail);
      return true;
    });
    flush();
    // At the end of the text, or at the end of a wrapped row.
    if (caret_here && caret >= end && (end == store.Size() || caret == end)) {
      caret_rect.moveLeft(static_cast<int>(margin + ToPixels(x)));
    }
    return true;
  });
  return caret_rect;
}

void RowPainter::PaintCaret(QPainter& painter, const QRect& caret, const QPalette& palette, const QString& preedit,
                            bool caret_shown) {
  if (!preedit.isEmpty()) {
    const GlyphCache::Look& look = glyphs_.LookOf(cursor_.InsertStyle());
    painter.setFont(look.font);
    // The background is as wide as the unfinished text, so it covers the log text beneath it.
    const QRectF box(caret.left(), caret.top(), look.metrics.horizontalAdvance(preedit), caret.height());
    painter.fillRect(box, palette.color(QPalette::Base));
    QFont underlined = look.font;
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, preedit);
  } else if (caret_shown && !cursor_.HasSelection()) {
    painter.fillRect(caret, palette.color(QPalette::Text));
  }
}

}  // namespace quorvel
