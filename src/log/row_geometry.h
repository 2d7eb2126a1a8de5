#pragma once

// Where the log's rows stand in the viewport, in plain numbers: the row at
// the top, how many rows fill the viewport when the last row is at its
// bottom, which position a point falls on, and where the caret and each
// character are drawn. Qt-free: the view hands it the viewport's height and
// the box each style needs, and turns its rectangles into QRects.
//
// y and heights are whole pixels from the viewport's top; x is in pixels
// from the viewport's left edge, a row's text starting `margin` pixels in;
// places along a row are LogUnits from the row's start.

#include <functional>
#include <optional>
#include <utility>

#include "log/log_cursor.h"
#include "log/log_layout.h"

namespace quorvel {

// The height of a row: the most any of its characters needs above the
// baseline and below it.
struct RowBox {
  int top = 0;     // pixels above the baseline
  int bottom = 0;  // pixels below it
  int Height() const { return top + bottom; }
  bool operator==(const RowBox&) const = default;
};

// A rectangle of whole pixels, empty when it has no width or no height.
struct PixelRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

class RowGeometry {
 public:
  // The box of a row holding only characters of `style`.
  using StyleBox = std::function<RowBox(StyleId style)>;
  // The viewport's height in pixels, asked for whenever it matters.
  using ViewportHeight = std::function<int()>;

  RowGeometry(LogLayout& layout, LogCursor& cursor, int margin, StyleBox style_box, ViewportHeight viewport_height);

  const LogStore& Store() const { return layout_.Store(); }
  // Pixels between the viewport's left edge and the start of a row.
  int Margin() const { return margin_; }

  // The box of the row [start, end); an empty row is as high as the line
  // break before it (the insert style's box for an empty log).
  RowBox BoxOf(LogPos start, LogPos end);

  // Rows changed in a way that can move row indexes or heights.
  void Touched() { ++generation_; }
  // Follows an edit at the caret: the top stays on the text it showed, and
  // the rows count as changed unless the edit appended in place in the box
  // the rows at the end already have.
  void Follow(const LogCursor::Edit& edit);

  // The row shown at the top.
  LogPos TopRow();
  // Shows `row` (clamped to the rows there are) at the top.
  void SetTop(LogPos row);
  // The top row when the last row stands at the bottom of the viewport, and
  // how many rows are shown then (valid after EndTopRow()). The rows at the
  // end are wrapped first.
  LogPos EndTopRow();
  LogPos RowsShownAtEnd() const { return end_fit_.rows; }
  // The top row that shows `row` wholly, moving as little as it can: `row`
  // at the top when it is above the viewport, at the bottom when below;
  // nothing when it is shown already.
  std::optional<LogPos> TopToShow(LogPos row);
  // A page for PageUp and PageDown: the rows of the caret row's height that
  // fit into the viewport, less one, at least one.
  LogPos PageRows();

  // The position nearest to the point (x, y) on the row shown there (the
  // last row for a point below it), and whether it is the end of a row at a
  // soft break.
  std::pair<LogPos, bool> PosAt(int x, int y);
  // The x of `pos` on the row starting at `row_start`, in pixels.
  double XOf(LogPos row_start, LogPos pos) {
    return margin_ + static_cast<double>(cursor_.XOf(row_start, pos)) / kUnitsPerPixel;
  }
  // The caret, one pixel wide and as high as its row; the character at
  // `pos`, from the pixel its left edge is in to the one its right edge is
  // in. Empty when the row is not on screen.
  PixelRect CaretRect();
  PixelRect CharacterRect(LogPos pos);

  // Calls fn(row, start, end, y, box) for each row on screen, from the top
  // one down, while fn returns true. With `ensure`, stale rows are wrapped
  // first; without it (painting) they are taken as they stand and the top
  // does not move.
  template <class Fn>
  void ForEachShownRow(bool ensure, Fn&& fn);

 private:
  LogLayout& layout_;
  LogCursor& cursor_;
  int margin_;
  StyleBox style_box_;
  ViewportHeight viewport_height_;

  LogPos top_ = 0;  // start of the first row shown
  LogPos top_row_ = 0;
  std::uint64_t top_row_generation_ = ~std::uint64_t{0};

  // In-place appends in the box of the rows at the end do not count as a
  // change of the rows.
  std::uint64_t generation_ = 0;
  struct EndFit {
    std::uint64_t generation = ~std::uint64_t{0};
    int viewport_height = -1;
    LogPos rows = 1;  // rows shown when the last row is at the bottom
    int top = -1;     // the box every row there has, or -1 when they differ
    int bottom = -1;
  } end_fit_;
};

template <class Fn>
void RowGeometry::ForEachShownRow(bool ensure, Fn&& fn) {
  const LogStore& store = Store();
  if (ensure && layout_.HasPendingWork()) {
    layout_.EnsureRows(top_, top_);
    Touched();
  }
  LogPos start = top_;
  LogPos row = top_row_;
  if (ensure || top_row_generation_ == generation_) {
    row = TopRow();
    start = top_;
  } else {
    start = store.RowStartAtOrBefore(top_);
    row = store.RowOf(start);
  }
  const LogPos last = store.RowCount() - 1;
  const int height = viewport_height_();
  for (int y = 0; y < height; ++row) {
    if (ensure && layout_.HasPendingWork()) layout_.EnsureRows(start, start);
    const LogPos end = row < last ? store.RowEnd(start) : store.Size();
    const RowBox box = BoxOf(start, end);
    if (!fn(row, start, end, y, box) || row >= last) return;
    y += box.Height();
    start = end;
  }
}

}  // namespace quorvel
