#pragma once

// A live chart of curves over a key that only grows (the time, or a count
// such as a line's number), with the controls every live plot of the
// program shows: pause, the span and reset zoom. It follows the newest keys,
// or stands still while paused or zoomed (the mouse wheel about the mouse,
// the rubber band, the right button that zooms out); a click on a curve's
// name in the legend hides the curve or shows it again.
//
// Its owner keeps the points, hundreds a second: it tells the chart that
// points came and the chart asks it for them, thinned to the pixel columns,
// at most every other frame and only while shown. Hidden, it costs nothing.
//
//   LiveChart chart(source, {"按钮_暂停", "组合框_跨度"}, {{"1分钟", 60}}, 60);
//   chart.SetCurves({"温度", "湿度"});
//   chart.PointsAdded(newest_msecs);  // after the source took them

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/frame_throttle.h"
#include "plot/curve_history.h"

QT_BEGIN_NAMESPACE
class QAbstractAxis;
class QChart;
class QChartView;
class QComboBox;
class QHBoxLayout;
class QLineSeries;
class QPushButton;
class QValueAxis;
QT_END_NAMESPACE

namespace quorvel {

// Where a LiveChart takes its points from.
class ChartSource {
 public:
  virtual ~ChartSource() = default;
  // What curve `curve` shows from `from` to `to` on `columns` pixel
  // columns, as CurveHistory::Shown() gives it.
  virtual std::vector<PlotPoint> Shown(int curve, std::int64_t from, std::int64_t to, int columns) const = 0;
  // The oldest and the newest key of all the points kept; none while there
  // are none.
  virtual std::optional<KeyRange> Kept() const = 0;
};

class LiveChart : public QWidget {
  Q_OBJECT

 public:
  // What the keys are. Following, the time axis shows the span before the
  // newest time; the count axis shows all that is kept.
  enum class KeyAxis { kTime, kCount };
  struct SpanChoice {
    QString text;
    int seconds;
  };
  // The objectNames of the controls that differ between the plots.
  struct ControlNames {
    QString pause;
    QString span_box;
  };

  // `source` outlives the chart. `spans` fill the span box, which shows
  // `span_seconds` first.
  LiveChart(const ChartSource& source, const ControlNames& names, const std::vector<SpanChoice>& spans,
            int span_seconds, QWidget* parent = nullptr);
  ~LiveChart() override;

  // Replaces all curves by empty ones with these names, in this order, each
  // in a colour of its own; the legend shows the names.
  void SetCurves(const QStringList& names);
  // Adds a curve after the others.
  void AddCurve(const QString& name);
  int CurveCount() const { return static_cast<int>(series_.size()); }
  // A hidden curve stays in the legend, greyed, and is left out of the value
  // axis's fit. A curve that does not exist is hidden.
  bool CurveShown(int curve) const;
  void SetCurveShown(int curve, bool shown);

  // The source took points, the newest at `key`: shown at the next frame,
  // unless the chart stands still and the key is beyond what it shows.
  void PointsAdded(std::int64_t key);
  // The source's points changed in a way PointsAdded() does not tell (they
  // were emptied or got other keys): shown at the next frame.
  void PointsChanged();

  KeyAxis Axis() const { return axis_; }
  // Another axis follows the newest keys again: the time shown so far means
  // nothing on it.
  void SetAxis(KeyAxis axis);

  // The span of time the owner keeps, in seconds (at least 1); following
  // the time, the chart shows it. The box shows it among its choices.
  int SpanSeconds() const { return span_seconds_; }
  void SetSpanSeconds(int seconds);

  // Paused, the keys shown stand still while the owner still keeps points;
  // zooming pauses too. Resuming (or reset zoom) follows the newest again.
  bool Paused() const { return paused_; }
  void SetPaused(bool paused);

  // Shows the source's points now rather than at the next frame, shown or
  // not.
  void Flush();

  QChart* Chart() const { return chart_; }
  // The row of controls, for the owner's own after them.
  QHBoxLayout* Controls() const { return controls_; }

 signals:
  // The span changed, by the box or by SetSpanSeconds().
  void spanChanged(int seconds);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void MakeKeyAxis();
  void OnFrame();
  void ShowPoints();
  void FollowOrStay();
  void ZoomTo(double from, double to);
  void OnKeyRangeChanged(double from, double to);
  void SetKeyRange(std::int64_t from, std::int64_t to);
  void ShowControls();
  void ShowCurveInLegend(int curve);
  int ShownCurves() const;

  const ChartSource& source_;
  std::vector<QLineSeries*> series_;
  KeyAxis axis_ = KeyAxis::kTime;
  std::int64_t view_from_ = 0;  // the keys shown
  std::int64_t view_to_ = 0;
  int span_seconds_;
  bool paused_ = false;
  int columns_ = 0;             // the columns the points were last thinned to
  bool setting_range_ = false;  // the key axis moves by this widget, not by a zoom
  bool axis_moved_ = false;     // an axis moved since ShowPoints() replaced the points
  QElapsedTimer shown_;         // since the chart last showed the points

  QChart* chart_;
  QChartView* chart_view_;
  QAbstractAxis* key_axis_ = nullptr;
  QValueAxis* value_axis_;
  QHBoxLayout* controls_;
  QPushButton* pause_button_;
  QComboBox* span_box_;
  QPushButton* reset_zoom_button_;
  FrameThrottle frame_{[this] { OnFrame(); }, FrameThrottle::FirstRun::kAfterEvents};
};

}  // namespace quorvel
