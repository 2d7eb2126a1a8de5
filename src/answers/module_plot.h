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

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "plot/curve_history.h"
#include "platform/frame_throttle.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QComboBox;
class QDateTime;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QValueAxis;
QT_END_NAMESPACE

namespace quorvel {

class ModulePlot : public QWidget {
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
  void SetSpanSeconds(int seconds);
  int SpanSeconds() const { return span_seconds_; }

  // Paused, the shown time stands still while the points are still kept;
  // zooming pauses too. Resuming follows the newest span again.
  bool Paused() const { return paused_; }
  void SetPaused(bool paused);

  // Shows the points appended so far now rather than at the next frame,
  // shown or not.
  void Flush();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  qint64 SpanMs() const;
  qint64 TimeColumnMs() const;
  void OnFrame();
  void ShowPoints();
  void FollowOrStay();
  void ZoomTo(qint64 from, qint64 to);
  void OnTimeRangeChanged(const QDateTime& min, const QDateTime& max);
  void SetTimeRange(qint64 from, qint64 to);
  void ShowControls();

  struct Curve {
    CurveHistory history;
    QLineSeries* series;
  };
  std::vector<Curve> curves_;
  bool has_points_ = false;
  qint64 newest_ = 0;    // of all curves, once has_points_
  qint64 view_from_ = 0;  // the time shown, msecs since the epoch
  qint64 view_to_ = 0;
  int span_seconds_ = kDefaultSpanSeconds;
  bool paused_ = false;
  int columns_ = 0;             // the columns the points were last thinned to
  bool setting_range_ = false;  // the time axis moves by this widget, not by a zoom
  bool axis_moved_ = false;     // an axis moved since ShowPoints() replaced the points
  QElapsedTimer shown_;         // since the chart last showed the points

  QChart* chart_;
  QChartView* chart_view_;
  QDateTimeAxis* time_axis_;
  QValueAxis* value_axis_;
  QPushButton* pause_button_;
  QComboBox* span_box_;
  QPushButton* reset_zoom_button_;
  FrameThrottle frame_{[this] { OnFrame(); }, FrameThrottle::FirstRun::kAfterEvents};
};

}  // namespace quorvel
