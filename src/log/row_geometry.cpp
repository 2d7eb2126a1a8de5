/*
 * Keeps the top of the viewport as a position and as a row index. A generation counter, bumped by
 * Touched whenever rows may have moved or changed height, tells when the cached row index is
 * stale, and TopRow then snaps the top back to a row start. EndTopRow caches how many rows fit at
 * the end and, when they all share one box, that box. Follow compares it with appended text so
 * that in-place appends of the same height keep the generation. The other queries walk the shown
 * rows through ForEachShownRow with wrapping on, and turn LogUnits into pixels through the cursor.
 */
#include "log/row_geometry.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

RowGeometry::RowGeometry(LogLayout& layout, LogCursor& cursor, int margin, StyleBox style_box,
                         ViewportHeight viewport_height)
    : layout_(layout),
      cursor_(cursor),
      margin_(margin),
      style_box_(std::move(style_box)),
      viewport_height_(std::move(viewport_height)) {}

// The largest top and the largest bottom are taken separately, so they can come from different
// styles: boxes {10,3} and {8,5} give {10,5}, a height of 15.
RowBox RowGeometry::BoxOf(LogPos start, LogPos end) {
  RowBox box;
  auto add = [&](StyleId style) {
    const RowBox style_box = style_box_(style);
    box.top = std::max(box.top, style_box.top);
    box.bottom = std::max(box.bottom, style_box.bottom);
  };
  if (end > start) {
    Store().ForEachSpan(start, end, [&](LogPos, const char*, int, StyleId style) {
      add(style);
      return true;
    });
  } else {
    // An empty row takes the style of the character before it, the line break that ended the
    // previous row, or the insert style at position 0.
    add(start > 0 ? Store().StyleAt(start - 1) : cursor_.InsertStyle());
  }
  return box;
}

void RowGeometry::Follow(const LogCursor::Edit& edit) {
  if (edit.erased_to > edit.erased_from) {
    // A top after the erased range moves back by its length, and a top inside it moves to its
    // start: erasing [20,30) moves a top of 50 to 40 and a top of 25 to 20.
    if (top_ > edit.erased_from) {
      top_ = top_ >= edit.erased_to ? top_ - (edit.erased_to - edit.erased_from) : edit.erased_from;
    }
    Touched();
  }
  if (edit.inserted > 0) {
    // A negative `end_fit_.top` means the rows at the end had no common box, so any insert counts
    // as a change.
    if (!layout_.LastEditAppendedInPlace() || end_fit_.top < 0) {
      Touched();
    } else {
      // Rows at the end keep their height when the new text has the same.
      for (const StyleId style : {edit.first_style, edit.last_style}) {
        const RowBox box = style_box_(style);
        if (box.top != end_fit_.top || box.bottom != end_fit_.bottom) {
          Touched();
          break;
        }
      }
    }
    // Only an insert strictly before the top shifts it, which keeps the top on the same text.
    if (edit.inserted_at < top_) top_ += edit.inserted;
  }
}

LogPos RowGeometry::TopRow() {
  if (top_row_generation_ != generation_) {
    // Rewrapping may have moved row starts, so the top is snapped back to the start of the row
    // that now holds it.
    top_ = Store().RowStartAtOrBefore(top_);
    top_row_ = Store().RowOf(top_);
    top_row_generation_ = generation_;
  }
  return top_row_;
}

void RowGeometry::SetTop(LogPos row) {
  row = std::clamp<LogPos>(row, 0, Store().RowCount() - 1);
  top_ = Store().RowStart(row);
  top_row_ = row;
  top_row_generation_ = generation_;
}

LogPos RowGeometry::EndTopRow() {
  const LogStore& store = Store();
  const int height = viewport_height_();
  if (end_fit_.generation == generation_ && end_fit_.viewport_height == height) {
    // The count stays valid while appends keep the generation, so the top simply follows the row
    // count: with 500 rows and 20 fitting, the top is 480.
    return std::max<LogPos>(0, store.RowCount() - end_fit_.rows);
  }
  // Make the rows at the end right first: a row is at least a few pixels
  // high, so this many rows back fill any viewport.
  const bool had_work = layout_.HasPendingWork();
  // This allows for rows as low as 4 pixels: a 600-pixel viewport wraps the last 152 rows.
  const LogPos rows_back = height / 4 + 2;
  layout_.EnsureRows(store.RowStart(std::max<LogPos>(0, store.RowCount() - rows_back)), store.Size());
  // Wrapping can move rows, so the generation is bumped when there was work pending.
  if (had_work) Touched();

  LogPos row = store.RowCount() - 1;
  LogPos start = store.RowStart(row);
  const RowBox first = BoxOf(start, store.Size());
  int used = first.Height();
  // The count stays right for rows appended later only if the viewport is
  // full and every row in it has the same box.
  bool same = true;
  bool full = false;
  // Rows are added upward until the next one would overflow. The last row is always counted, even
  // when it is taller than the viewport.
  while (row > 0) {
    const LogPos before = store.RowStart(row - 1);
    const RowBox box = BoxOf(before, start);
    if (used + box.Height() > height) {
      full = true;
      break;
    }
    used += box.Height();
    same = same && box == first;
    --row;
    start = before;
  }
  const bool uniform = full && same;
  end_fit_.generation = generation_;
  end_fit_.viewport_height = height;
  // If the walk stops at row 80 of 100, 20 rows are shown at the end.
  end_fit_.rows = store.RowCount() - row;
  end_fit_.top = uniform ? first.top : -1;
  end_fit_.bottom = uniform ? first.bottom : -1;
  return row;
}

std::optional<LogPos> RowGeometry::TopToShow(LogPos row) {
  // A row above the viewport becomes the new top.
  if (row < TopRow()) return row;
  const int height = viewport_height_();
  bool shown = false;
  // The walk stops at the first row that sticks out of the viewport or at `row`, so `shown` ends
  // true only when `row` was reached wholly inside it.
  ForEachShownRow(true, [&](LogPos r, LogPos, LogPos, int y, const RowBox& box) {
    if (y + box.Height() > height) return false;
    shown = r == row;
    return r < row;
  });
  if (shown) return std::nullopt;
  // Below the viewport: it goes to the bottom.
  const LogStore& store = Store();
  LogPos new_top = row;
  LogPos row_start = store.RowStart(row);
  int used = BoxOf(row_start, store.RowEnd(row_start)).Height();
  // Rows above `row` are added while the space they take still fits, which leaves `row` at the
  // bottom.
  while (new_top > 0) {
    const LogPos before = store.RowStart(new_top - 1);
    const int h = BoxOf(before, row_start).Height();
    if (used + h > height) break;
    used += h;
    --new_top;
    row_start = before;
  }
  return new_top;
}

LogPos RowGeometry::PageRows() {
  const LogStore& store = Store();
  const LogPos row_start = store.RowStart(cursor_.CaretRow());
  // A 300-pixel viewport with 20-pixel rows gives 15 - 1 = 14 rows. The inner max guards against a
  // zero height, and the outer one keeps a page at one row at least.
  return std::max(1, viewport_height_() / std::max(1, BoxOf(row_start, store.RowEnd(row_start)).Height()) - 1);
}

std::pair<LogPos, bool> RowGeometry::PosAt(int x, int y) {
  LogPos row_start = top_;
  const LogPos last = Store().RowCount() - 1;
  ForEachShownRow(true, [&](LogPos row, LogPos start, LogPos, int row_y, const RowBox& box) {
    row_start = start;
    // The walk goes on while the point lies below the row, and stops at the last row, so a point
    // below all text lands on it.
    return y >= row_y + box.Height() && row < last;
  });
  // A point left of the margin gives a negative x, and PosInRow gets it as it is.
  return cursor_.PosInRow(row_start, static_cast<std::int64_t>(x - margin_) * kUnitsPerPixel);
}

PixelRect RowGeometry::CaretRect() {
  const LogPos row = cursor_.CaretRow();
  // A caret row below the viewport is never reached by the walk, so the rectangle stays empty then
  // too.
  if (row < TopRow()) return {};
  PixelRect rect;
  ForEachShownRow(true, [&](LogPos r, LogPos start, LogPos end, int y, const RowBox& box) {
    if (r < row) return true;
    const int x = static_cast<int>(std::floor(XOf(start, std::min(cursor_.Caret(), end))));
    rect = {x, y, 1, box.Height()};
    return false;
  });
  return rect;
}

PixelRect RowGeometry::CharacterRect(LogPos pos) {
  const LogStore& store = Store();
  // Positions at or past the end of the store have no character.
  if (pos >= store.Size()) return {};
  const LogPos row = store.RowOf(pos);
  if (row < TopRow()) return {};
  PixelRect rect;
  ForEachShownRow(true, [&](LogPos r, LogPos start, LogPos, int y, const RowBox& box) {
    if (r < row) return true;
    const int left = static_cast<int>(std::floor(XOf(start, pos)));
    // The right edge is taken from the next boundary, so the rectangle spans the whole character.
    // Floor and ceil round outward: edges at 10.3 and 17.6 give left 10 and width 8.
    const int right = static_cast<int>(std::ceil(XOf(start, store.NextBoundary(pos))));
    rect = {left, y, right - left, box.Height()};
    return false;
  });
  return rect;
}

}  // namespace quorvel
