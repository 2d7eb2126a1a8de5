/*
 * Keeps a curve's points in time order in one deque, and the least and greatest point of each
 * occupied time column in another. Append feeds each new point into the newest column, DropBefore
 * trims both deques from the front, and SetColumnMs rebuilds the columns. Shown finds the span by
 * binary search and returns its points as they are, or passes them, or stored extremes, to a
 * ColumnThinner.
 */
#include "plot/curve_history.h"

#include <algorithm>

namespace quorvel {
namespace {

// Takes points in time order and keeps, of each pixel column, the least
// and the greatest in time order.
class ColumnThinner {
 public:
  ColumnThinner(std::int64_t from, std::int64_t to, int columns, std::vector<PlotPoint>& out)
      : from_(from), to_(to), columns_(columns), out_(out), end_(ColumnEnd(0)) {}

  void Add(const PlotPoint& point) {
    // A point past the current column closes it and skips any empty columns, which write nothing;
    // the last column ends at to + 1, so a point at `to` falls inside it.
    if (point.msecs >= end_) {
      Flush();
      while (point.msecs >= end_) end_ = ColumnEnd(++column_);
    }
    // Only a strictly lower or higher value replaces an extreme, so among equal values the
    // earliest stays.
    if (!any_) {
      low_ = high_ = point;
      any_ = true;
    } else if (point.value < low_.value) {
      low_ = point;
    } else if (point.value > high_.value) {
      high_ = point;
    }
  }

  void Flush() {
    if (!any_) return;
    // A single point that is both extremes is written once; otherwise the older goes first: low
    // (5, 1) and high (2, 9) come out as high, then low.
    if (low_ == high_) {
      out_.push_back(low_);
    } else if (low_.msecs <= high_.msecs) {
      out_.push_back(low_);
      out_.push_back(high_);
    } else {
      out_.push_back(high_);
      out_.push_back(low_);
    }
    any_ = false;
  }

 private:
  // Column k covers [from + k * width, from + (k + 1) * width), the last one
  // up to `to` itself; each bound is computed from k so that rounding never
  // adds up over the columns.
  std::int64_t ColumnEnd(int k) const {
    // With from 0, to 10000 and 10 columns, column 0 ends at 1000 and column 9 at 10001.
    if (k + 1 >= columns_) return to_ + 1;
    return from_ + static_cast<std::int64_t>(static_cast<double>(to_ - from_) * (k + 1) / columns_);
  }

  std::int64_t from_, to_;
  int columns_;
  std::vector<PlotPoint>& out_;
  int column_ = 0;
  std::int64_t end_;
  bool any_ = false;
  PlotPoint low_{}, high_{};
};

}  // namespace

std::int64_t ColumnWidthFor(std::int64_t span) {
  constexpr std::int64_t kColumnsPerSpan = 4096;
  return std::max<std::int64_t>(1, span / kColumnsPerSpan);
}

CurveHistory::CurveHistory(std::int64_t column_ms) : column_ms_(std::max<std::int64_t>(column_ms, 1)) {}

std::int64_t CurveHistory::ColumnOf(std::int64_t msecs) const {
  const std::int64_t quotient = msecs / column_ms_;
  // Division truncates toward zero, so a negative time with a remainder steps down one: -1 with
  // columns of 1000 gives 0 - 1 = -1.
  return msecs % column_ms_ < 0 ? quotient - 1 : quotient;
}

void CurveHistory::SetColumnMs(std::int64_t column_ms) {
  column_ms_ = std::max<std::int64_t>(column_ms, 1);
  columns_.clear();
  for (const PlotPoint& point : points_) AddToColumns(point);
}

void CurveHistory::AddToColumns(const PlotPoint& point) {
  const std::int64_t index = ColumnOf(point.msecs);
  // Points come in time order, so only the newest column can take this one; a new index starts a
  // column whose two extremes are this point.
  if (columns_.empty() || columns_.back().index != index) {
    columns_.push_back({index, point, point});
    return;
  }
  Column& column = columns_.back();
  // Which of the two is the least and which the greatest follows from their
  // values; the new point is the newest, so it goes second.
  const bool first_is_low = column.first.value <= column.second.value;
  const PlotPoint low = first_is_low ? column.first : column.second;
  const PlotPoint high = first_is_low ? column.second : column.first;
  // A new low pairs with the old high, which is older, and a new high with the old low; a value
  // between or equal to them changes nothing.
  if (point.value < low.value) {
    column.first = high;
    column.second = point;
  } else if (point.value > high.value) {
    column.first = low;
    column.second = point;
  }
}

CurveHistory::Column CurveHistory::ColumnFrom(Points::const_iterator begin) const {
  const std::int64_t index = ColumnOf(begin->msecs);
  Column column{index, *begin, *begin};
  PlotPoint low = *begin;
  PlotPoint high = *begin;
  // The column's points are the run from `begin` that shares its index; ties keep the earliest, as
  // in AddToColumns.
  for (auto it = begin + 1; it != points_.end() && ColumnOf(it->msecs) == index; ++it) {
    if (it->value < low.value) low = *it;
    if (it->value > high.value) high = *it;
  }
  column.first = low.msecs <= high.msecs ? low : high;
  column.second = low.msecs <= high.msecs ? high : low;
  return column;
}

bool CurveHistory::Append(std::int64_t msecs, double value) {
  if (!points_.empty() && msecs < points_.back().msecs) return false;
  points_.push_back({msecs, value});
  AddToColumns(points_.back());
  return true;
}

void CurveHistory::DropBefore(std::int64_t msecs) {
  if (points_.empty() || points_.front().msecs >= msecs) return;
  while (!points_.empty() && points_.front().msecs < msecs) points_.pop_front();
  // With every point dropped, every column goes; otherwise the columns wholly before the new front
  // go.
  const std::int64_t first_index = points_.empty() ? 0 : ColumnOf(points_.front().msecs);
  while (!columns_.empty() && (points_.empty() || columns_.front().index < first_index)) columns_.pop_front();
  // The column now partly dropped may have lost an extreme.
  if (!columns_.empty() && std::min(columns_.front().first.msecs, columns_.front().second.msecs) < msecs) {
    columns_.front() = ColumnFrom(points_.begin());
  }
}

std::vector<PlotPoint> CurveHistory::Shown(std::int64_t from, std::int64_t to, int columns) const {
  const auto before = [](const PlotPoint& point, std::int64_t msecs) { return point.msecs < msecs; };
  const auto after = [](std::int64_t msecs, const PlotPoint& point) { return msecs < point.msecs; };
  // `inside` is the first point at or after `from`, `beyond` the first after `to`; `first` and
  // `last` widen that by one point on each side where there is one.
  const auto inside = std::lower_bound(points_.begin(), points_.end(), from, before);
  const auto beyond = std::upper_bound(inside, points_.end(), to, after);
  const auto first = inside == points_.begin() ? inside : inside - 1;
  const auto last = beyond == points_.end() ? beyond : beyond + 1;

  columns = std::max(columns, 1);
  if (last - first <= 2 * columns + 2 || to <= from) return {first, last};

  std::vector<PlotPoint> shown;
  shown.reserve(2 * static_cast<std::size_t>(columns) + 2);
  if (first != inside) shown.push_back(*first);
  ColumnThinner thinner(from, to, columns, shown);
  // Pixel columns narrower than a column of time cannot use the stored extremes, so each point is
  // read.
  if (static_cast<double>(to - from) / columns < static_cast<double>(column_ms_)) {
    for (auto it = inside; it != beyond; ++it) thinner.Add(*it);
  } else {
    // The columns of time that `from` and `to` cut are read point by point;
    // those between them by their extremes.
    const std::int64_t first_index = ColumnOf(from);
    const std::int64_t last_index = ColumnOf(to);
    auto it = inside;
    for (; it != beyond && ColumnOf(it->msecs) == first_index; ++it) thinner.Add(*it);
    const auto by_index = [](const Column& column, std::int64_t index) { return column.index < index; };
    // Stored columns strictly between from's and to's give only their extremes.
    auto column = std::lower_bound(columns_.begin(), columns_.end(), first_index + 1, by_index);
    for (; column != columns_.end() && column->index < last_index; ++column) {
      thinner.Add(column->first);
      if (!(column->second == column->first)) thinner.Add(column->second);
    }
    // Where from and to share a column, the first loop read every point; otherwise this skips to
    // the start of to's column.
    if (last_index > first_index) {
      it = std::lower_bound(it, beyond, last_index * column_ms_, before);
      for (; it != beyond; ++it) thinner.Add(*it);
    }
  }
  thinner.Flush();
  if (beyond != points_.end()) shown.push_back(*beyond);
  return shown;
}

}  // namespace quorvel
