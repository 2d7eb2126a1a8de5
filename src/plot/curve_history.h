#pragma once

// The points of one plotted curve: kept in time order, dropped from the old
// end as the shown span moves on, and thinned to what the pixel columns of
// the plot can show.
//
// Thinning a whole span each frame would cost the span's points (an hour of
// 100 points a second is 360000), so the curve also keeps, for each column
// of time of a fixed width, its least and greatest point. A plot whose
// pixel columns are that wide or wider is thinned from those, at a cost of
// the plot's width rather than the points it covers.
//
// The times may as well be any other key that grows, such as a line's
// number.
//
//   CurveHistory curve(1000);  // columns of a second
//   curve.Append(1000, 1.5);
//   curve.Append(2000, 2.5);
//   curve.DropBefore(1500);  // keeps (2000, 2.5)

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace quorvel {

struct PlotPoint {
  std::int64_t msecs;  // milliseconds since the epoch, or the key that stands for them
  double value;

  friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};

// Keys from `from` to `to`, both included.
struct KeyRange {
  std::int64_t from;
  std::int64_t to;

  friend bool operator==(const KeyRange&, const KeyRange&) = default;
};

// The width of the columns of time (or of any other key) whose extremes a
// curve keeps to show `span` of it: 4096 columns over the span, finer than
// the pixel columns of any screen, few enough to read each frame; at least 1.
//   ColumnWidthFor(600'000) -> 146
std::int64_t ColumnWidthFor(std::int64_t span);

class CurveHistory {
 public:
  // `column_ms`: the width of the columns of time whose extremes are kept
  // (at least 1).
  explicit CurveHistory(std::int64_t column_ms = 1);

  // Changes the columns' width; costs the points kept.
  void SetColumnMs(std::int64_t column_ms);
  std::int64_t ColumnMs() const { return column_ms_; }

  // Adds a point after the others. A point older than the newest one is
  // dropped and false returned, so the points stay in time order; a point
  // of the same time is kept.
  bool Append(std::int64_t msecs, double value);

  // Drops the points older than `msecs`; a point of that very time stays.
  // Each point costs O(1) to drop, and its memory is given back, so a curve
  // holds no more than the points it keeps.
  void DropBefore(std::int64_t msecs);

  std::size_t size() const { return points_.size(); }
  bool empty() const { return points_.empty(); }
  // The points kept, oldest first.
  const std::deque<PlotPoint>& KeptPoints() const { return points_; }

  // What a plot of `columns` pixel columns from `from` to `to` (msecs) shows:
  // the points in that time, with the last one before and the first one
  // after it so that the line runs to both edges. More than two points a
  // column are thinned to the least and the greatest value of each column,
  // in time order, so a single-sample spike still shows; the result then
  // holds at most 2 * columns + 2 points. Where a pixel column is as wide as
  // the columns of time or wider, a column of time that two pixel columns
  // share gives its extremes to the pixel column they fall in: the other
  // one may miss its own, by no more than a pixel.
  //   points 0..9999 ms of value t % 7, from 0 to 10000 on 10 columns
  //   -> 20 points, each column's first 0 and first 6
  std::vector<PlotPoint> Shown(std::int64_t from, std::int64_t to, int columns) const;

 private:
  struct Column {
    std::int64_t index;  // of the column: its points' msecs floor-divided by column_ms_
    PlotPoint first;     // its least and greatest points, in time order
    PlotPoint second;    // (the same point twice where it has one value)
  };
  using Points = std::deque<PlotPoint>;

  std::int64_t ColumnOf(std::int64_t msecs) const;
  void AddToColumns(const PlotPoint& point);
  // The extremes of the points from `begin` on that share its column.
  Column ColumnFrom(Points::const_iterator begin) const;

  // Deques: appending at one end and dropping at the other are O(1) and
  // they free their blocks as they empty, so memory follows what is kept.
  Points points_;
  std::deque<Column> columns_;
  std::int64_t column_ms_;
};

}  // namespace quorvel
