#pragma once

// The values of the plotted lines over a span of time (up to an hour): one
// curve per series, keyed by each line's arrival time or by its number, as
// the plot's horizontal axis shows them.
//
// A line's values are kept while it came within the span before the newest
// line, and dropped as lines come after; memory follows what is kept, so it
// stays flat once the span is full, however long the stream runs. Each
// curve keeps the extremes of 4096 columns over what it holds, so a frame
// that shows it costs the plot's width, after a day as after a minute.
//
//   PlotStore store(60'000);
//   store.Add({1, {{0, 23.5}, {1, 41}}}, now);  // line 1: series 0 and 1
//   store.Curve(0).Shown(now - 60'000, now, 400);

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "plot/curve_history.h"
#include "plotter/plot_line_parser.h"

namespace quorvel {

// What the curves' keys are.
enum class PlotKey {
  kTime,        // the line's arrival time, msecs since the epoch
  kLineNumber,  // the line's number
};

class PlotStore {
 public:
  // The most points kept, whatever the span: a point costs some 24 bytes,
  // and 64 series of fast lines over an hour would take gigabytes. Past it
  // the oldest lines go before the span would drop them (CutShort).
  static constexpr std::size_t kMaxPoints = 8'000'000;

  explicit PlotStore(std::int64_t span_ms = 60'000, PlotKey key = PlotKey::kTime,
                     std::size_t max_points = kMaxPoints);

  // Keeps the values of a line that came at `msecs`. Lines come in order:
  // a line whose number is not above the last one's is ignored, and a time
  // before the last line's is taken as that line's, so that a clock set
  // back does not tangle the curves. Series numbers are a parser's (below
  // 64).
  void Add(const PlotLine& line, std::int64_t msecs);

  // At least 1 ms. A shorter span drops what falls out of it at once.
  void SetSpanMs(std::int64_t span_ms);
  std::int64_t SpanMs() const { return span_ms_; }

  // Gives the kept values the other key; costs the points kept.
  void SetKey(PlotKey key);
  PlotKey Key() const { return key_; }

  void Clear();

  // One more than the highest series that had a value since the last
  // Clear(): the curves, some of which may be empty.
  int SeriesCount() const { return static_cast<int>(curves_.size()); }
  // A series' curve, in the current key.
  const CurveHistory& Curve(int series) const { return curves_[static_cast<std::size_t>(series)]; }
  // The oldest and the newest key kept; none while nothing is kept.
  std::optional<KeyRange> Kept() const;

  std::size_t KeptLines() const { return lines_.size(); }
  std::size_t KeptPoints() const { return kept_points_; }
  // Lines went for the bound on the points while the span would have kept
  // them: what is kept is shorter than the span.
  bool CutShort() const { return cut_short_; }

  // Each kept line, oldest first: its time, its number and the value of
  // each of the SeriesCount() series, none where the line gave it none.
  using LineVisitor =
      std::function<void(std::int64_t msecs, std::int64_t number, const std::vector<std::optional<double>>& values)>;
  void ForEachLine(const LineVisitor& visit) const;

 private:
  struct Line {
    std::int64_t msecs;
    std::int64_t number;
    std::uint64_t series;  // a bit for each series that has a point of this line
  };

  std::int64_t KeyOf(const Line& line) const;
  void DropOld();
  // The curves' column width: fixed by the span for times, by the lines
  // kept for counts.
  std::int64_t ColumnWidth() const;
  // Gives the curves that width when it grew, or `always` when it changed.
  void FitColumns(bool always);

  // The kept lines, and a curve per series whose points are those of the
  // lines with its bit, in the same order: both drop the same lines.
  std::deque<Line> lines_;
  std::vector<CurveHistory> curves_;
  std::int64_t span_ms_;
  PlotKey key_;
  std::size_t max_points_;
  std::size_t kept_points_ = 0;
  bool cut_short_ = false;
  std::int64_t column_width_ = 1;
};

}  // namespace quorvel
