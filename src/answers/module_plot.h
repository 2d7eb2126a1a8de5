#pragma once

// Module register values over time: one curve per picked cell, following
// the newest span of time (1 minute, 10 minutes or 1 hour) or standing still
// while paused or zoomed. Hidden, it keeps the points and shows nothing.
//
// The points come from a live data stream, hundreds a second: Append() only
// stores a point; the chart shows what came at most once a frame, the points
// thinned to its pixel columns. Each curve keeps only the points within the
// span before the newest point of all curves, so memory stays bounded
// however long the stream runs.
//
//   ModulePlot plot;
//   plot.SetCurves({"17号 通道3", "18号 通道1"});
//   plot.Append(0, QDateTime::currentMSecsSinceEpoch(), 12.5);

#include <QStringList>
#include <QWidget>
#include <vector>

#include "plot/curve_history.h"
#include "plot/live_chart.h"

namespace quorvel {

class ModulePlot : public QWidget, private ChartSource {
  Q_OBJECT

 public:
  static constexpr int kMaxCurves = 32;
  static constexpr int kDefaultSpanSeconds = 600;

  explicit ModulePlot(QWidget* parent = nullptr);
  ~ModulePlot() override;

  // Replaces all curves and their points by one empty curve per name, in
  // that order; the legend shows the names. More than kMaxCurves names are
  // refused: false, and the curves shown stay as they are.
  bool SetCurves(const QStringList& names);
  int CurveCount() const { return static_cast<int>(curves_.size()); }

  // Adds a point to a curve, in time order per curve. A point of a curve
  // that does not exist, or older than the curve's newest point, is dropped.
  void Append(int curve, qint64 msecs_since_epoch, double value);
  // How many points a curve keeps (0 for a curve that does not exist).
  int KeptPoints(int curve) const;

  // The span of time shown and kept, in seconds (at least 1). The choice
  // box offers 1 minute, 10 minutes and 1 hour.
  void SetSpanSeconds(int seconds) { chart_->SetSpanSeconds(seconds); }
  int SpanSeconds() const { return chart_->SpanSeconds(); }

  // Paused, the shown time stands still while the points are still kept;
  // zooming pauses too. Resuming follows the newest span again.
  bool Paused() const { return chart_->Paused(); }
  void SetPaused(bool paused) { chart_->SetPaused(paused); }

  // Shows the points appended so far now rather than at the next frame,
  // shown or not.
  void Flush();

 private:
  std::vector<PlotPoint> Shown(int curve, std::int64_t from, std::int64_t to, int columns) const override;
  std::optional<KeyRange> Kept() const override;
  qint64 SpanMs() const;
  void DropOld();
  void OnSpanChanged();

  std::vector<CurveHistory> curves_;
  bool has_points_ = false;
  qint64 newest_ = 0;  // of all curves, once has_points_
  LiveChart* chart_;
};

}  // namespace quorvel
