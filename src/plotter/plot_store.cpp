#include "plotter/plot_store.h"

#include <algorithm>
#include <bit>

namespace quorvel {

PlotStore::PlotStore(std::int64_t span_ms, PlotKey key, std::size_t max_points)
    : span_ms_(std::max<std::int64_t>(span_ms, 1)), key_(key), max_points_(std::max<std::size_t>(max_points, 1)) {
  column_width_ = ColumnWidth();
}

std::int64_t PlotStore::KeyOf(const Line& line) const { return key_ == PlotKey::kTime ? line.msecs : line.number; }

void PlotStore::Add(const PlotLine& line, std::int64_t msecs) {
  if (!lines_.empty()) {
    if (line.number <= lines_.back().number) return;
    msecs = std::max(msecs, lines_.back().msecs);
  }
  Line kept{msecs, line.number, 0};
  const std::int64_t key = KeyOf(kept);
  for (const PlotValue& value : line.values) {
    if (value.series < 0 || value.series >= PlotLineParser::kMaxSeries) continue;
    const std::uint64_t bit = std::uint64_t{1} << value.series;
    if ((kept.series & bit) != 0) continue;
    const auto series = static_cast<std::size_t>(value.series);
    if (series >= curves_.size()) curves_.resize(series + 1, CurveHistory(column_width_));
    curves_[series].Append(key, value.value);
    kept.series |= bit;
  }
  if (kept.series == 0) return;
  lines_.push_back(kept);
  kept_points_ += static_cast<std::size_t>(std::popcount(kept.series));
  DropOld();
  FitColumns(false);
}

void PlotStore::DropOld() {
  // The newest line is always within the span, so some line stays; it
  // holds at most 64 points, far below the bound.
  const std::int64_t oldest_kept = lines_.back().msecs - span_ms_;
  const bool too_many = kept_points_ > max_points_;
  if (lines_.front().msecs >= oldest_kept && !too_many) return;
  auto drop_front = [this] {
    kept_points_ -= static_cast<std::size_t>(std::popcount(lines_.front().series));
    lines_.pop_front();
  };
  while (lines_.front().msecs < oldest_kept) drop_front();
  if (kept_points_ > max_points_) {
    cut_short_ = true;
    // A tenth more than needed, so that the cut is made once in a while, not
    // at every line.
    const std::size_t target = max_points_ - max_points_ / 10;
    while (kept_points_ > target && lines_.size() > 1) drop_front();
  }
  // Keys grow with the lines, so the points before the first kept line's
  // key are those of the lines just dropped.
  const std::int64_t first_key = KeyOf(lines_.front());
  for (CurveHistory& curve : curves_) curve.DropBefore(first_key);
}

std::int64_t PlotStore::ColumnWidth() const {
  if (key_ == PlotKey::kTime) return ColumnWidthFor(span_ms_);
  const std::int64_t count = lines_.empty() ? 1 : lines_.back().number - lines_.front().number + 1;
  // Powers of two: as the lines kept grow to the span's, the width doubles
  // a few times, each time costing the points kept, which double too.
  return static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(ColumnWidthFor(count))));
}

void PlotStore::FitColumns(bool always) {
  const std::int64_t width = ColumnWidth();
  if (width == column_width_ || (!always && width < column_width_)) return;
  column_width_ = width;
  for (CurveHistory& curve : curves_) curve.SetColumnMs(width);
}

void PlotStore::SetSpanMs(std::int64_t span_ms) {
  span_ms_ = std::max<std::int64_t>(span_ms, 1);
  if (!lines_.empty()) DropOld();
  FitColumns(true);
}

void PlotStore::SetKey(PlotKey key) {
  if (key == key_) return;
  key_ = key;
  column_width_ = ColumnWidth();
  std::vector<CurveHistory> rekeyed(curves_.size(), CurveHistory(column_width_));
  std::vector<std::size_t> next(curves_.size(), 0);
  for (const Line& line : lines_) {
    const std::int64_t line_key = KeyOf(line);
    for (std::uint64_t bits = line.series; bits != 0; bits &= bits - 1) {
      const auto series = static_cast<std::size_t>(std::countr_zero(bits));
      rekeyed[series].Append(line_key, curves_[series].KeptPoints()[next[series]++].value);
    }
  }
  curves_ = std::move(rekeyed);
}

void PlotStore::Clear() {
  lines_.clear();
  curves_.clear();
  kept_points_ = 0;
  cut_short_ = false;
  column_width_ = ColumnWidth();
}

std::optional<KeyRange> PlotStore::Kept() const {
  if (lines_.empty()) return std::nullopt;
  return KeyRange{KeyOf(lines_.front()), KeyOf(lines_.back())};
}

void PlotStore::ForEachLine(const LineVisitor& visit) const {
  std::vector<std::optional<double>> values(curves_.size());
  std::vector<std::size_t> next(curves_.size(), 0);
  for (const Line& line : lines_) {
    std::fill(values.begin(), values.end(), std::nullopt);
    for (std::uint64_t bits = line.series; bits != 0; bits &= bits - 1) {
      const auto series = static_cast<std::size_t>(std::countr_zero(bits));
      values[series] = curves_[series].KeptPoints()[next[series]++].value;
    }
    visit(line.msecs, line.number, values);
  }
}

}  // namespace quorvel
