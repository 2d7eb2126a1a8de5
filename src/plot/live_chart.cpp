#include "plot/live_chart.h"

#include <QBrush>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/frame_period.h"
#include "plot/value_range.h"

namespace quorvel {
namespace {

constexpr int kColumnsUnshown = 1000;  // thinning before the chart has a plot area
// Two points (a column's least and greatest) every two pixels: the lines
// look the same as with every pixel, and Qt Charts lays out half the points.
constexpr int kPixelsPerColumn = 2;
// Qt Charts takes about half a microsecond a shown point to lay a line out
// (its outline for the mouse is the costly part), about as much to paint it,
// and lays out every line again whenever an axis moves, which the time axis
// does every frame while it follows. So the chart shows at most every other
// frame, which a trend over minutes does not miss, and its curves share
// this many points: many curves are thinned to wider columns, so that a
// frame stays a few milliseconds.
constexpr int kPointsPerFrame = 6000;
constexpr qint64 kShowEveryMs = 2 * kFrameMs;
constexpr std::int64_t kNarrowestTimeMs = 1000;  // the time axis shows whole seconds
constexpr std::int64_t kNarrowestCount = 10;
constexpr std::int64_t kCountBeforePoints = 100;  // the count axis's width while nothing is kept
constexpr double kWheelStepZoom = 0.8;            // one wheel notch shows 80 % of the keys
constexpr double kHiddenAlpha = 0.3;  // of a hidden curve's name and mark in the legend

// The columns to thin each of `curves` curves to on a plot `width` pixels
// wide.
int ColumnsFor(int width, int curves) {
  const int by_width = width / kPixelsPerColumn;
  const int by_points = kPointsPerFrame / (2 * std::max(curves, 1));
  return std::max(1, std::min(by_width, by_points));
}

// Colours told apart at a glance for the first curves, which are the usual
// ones; beyond them hues spread round the wheel by the golden angle, so that
// neighbours differ most, in three shades that tell apart the few that come
// close.
QColor CurveColor(int curve) {
  static constexpr QRgb kFirst[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                    0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
  constexpr int kFirstCount = static_cast<int>(std::size(kFirst));
  if (curve < kFirstCount) return QColor(kFirst[curve]);
  const int k = curve - kFirstCount;
  static constexpr int kValues[] = {200, 150, 235};
  return QColor::fromHsv(k * 137 % 360, 230, kValues[k % 3]);
}

// A chart view that zooms the keys with the mouse wheel, about the key
// under the mouse; `zoom` gets that key and the share of the shown keys to
// show from now on.
class WheelZoomChartView final : public QChartView {
 public:
  WheelZoomChartView(QChart* chart, QWidget* parent, std::function<void(double at, double share)> zoom)
      : QChartView(chart, parent), zoom_(std::move(zoom)) {}

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const int delta = event->angleDelta().y();
    if (delta == 0) return QChartView::wheelEvent(event);
    const QPointF in_chart = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    zoom_(chart()->mapToValue(in_chart).x(), std::pow(kWheelStepZoom, delta / 120.0));
    event->accept();
  }

 private:
  std::function<void(double, double)> zoom_;
};

}  // namespace

LiveChart::LiveChart(const ChartSource& source, const ControlNames& names, const std::vector<SpanChoice>& spans,
                     int span_seconds, QWidget* parent)
    : QWidget(parent), source_(source), span_seconds_(std::max(span_seconds, 1)) {
  chart_ = new QChart;
  chart_->legend()->setAlignment(Qt::AlignBottom);
  chart_->setBackgroundRoundness(0);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  value_axis_ = new QValueAxis(chart_);
  value_axis_->setRange(0, 1);
  chart_->addAxis(value_axis_, Qt::AlignLeft);
  MakeKeyAxis();

  chart_view_ = new WheelZoomChartView(chart_, this, [this](double at, double share) {
    at = std::clamp(at, static_cast<double>(view_from_), static_cast<double>(view_to_));
    ZoomTo(at - (at - static_cast<double>(view_from_)) * share, at + (static_cast<double>(view_to_) - at) * share);
  });
  chart_view_->setObjectName(QStringLiteral("曲线图"));
  chart_view_->setRubberBand(QChartView::HorizontalRubberBand);
  chart_view_->setRenderHint(QPainter::Antialiasing);

  pause_button_ = new QPushButton(this);
  pause_button_->setObjectName(names.pause);
  auto* span_label = new QLabel(QStringLiteral("跨度"), this);
  span_box_ = new QComboBox(this);
  span_box_->setObjectName(names.span_box);
  for (const SpanChoice& choice : spans) span_box_->addItem(choice.text, choice.seconds);
  span_label->setBuddy(span_box_);
  reset_zoom_button_ = new QPushButton(QStringLiteral("复位缩放"), this);
  reset_zoom_button_->setObjectName(QStringLiteral("按钮_复位缩放"));

  controls_ = new QHBoxLayout;
  controls_->setContentsMargins(4, 4, 4, 0);
  controls_->addWidget(pause_button_);
  controls_->addSpacing(8);
  controls_->addWidget(span_label);
  controls_->addWidget(span_box_);
  controls_->addSpacing(8);
  controls_->addWidget(reset_zoom_button_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(controls_);
  layout->addWidget(chart_view_, 1);

  connect(pause_button_, &QPushButton::clicked, this, [this] { SetPaused(!paused_); });
  connect(span_box_, &QComboBox::currentIndexChanged, this,
          [this] { SetSpanSeconds(span_box_->currentData().toInt()); });
  connect(reset_zoom_button_, &QPushButton::clicked, this, [this] { SetPaused(false); });
  connect(value_axis_, &QValueAxis::rangeChanged, this, [this] { axis_moved_ = true; });
  // A wider or narrower plot thins the points anew.
  connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
    if (chart_view_->isVisible() && ColumnsFor(static_cast<int>(area.width()), ShownCurves()) != columns_) {
      frame_.Request();
    }
  });

  FollowOrStay();
  SetKeyRange(view_from_, view_to_);
  ShowControls();
}

LiveChart::~LiveChart() = default;

void LiveChart::MakeKeyAxis() {
  // Attaching the series gives the new axis their old range, which is no
  // zoom of the user's.
  const QScopedValueRollback<bool> not_a_zoom(setting_range_, true);
  if (key_axis_ != nullptr) {
    chart_->removeAxis(key_axis_);
    delete key_axis_;
  }
  if (axis_ == KeyAxis::kTime) {
    auto* axis = new QDateTimeAxis(chart_);
    axis->setFormat(QStringLiteral("HH:mm:ss"));
    axis->setTickCount(6);
    // Only a zoom of the chart itself (the rubber band, the right button
    // that zooms out) moves the axis from outside.
    connect(axis, &QDateTimeAxis::rangeChanged, this, [this](const QDateTime& min, const QDateTime& max) {
      OnKeyRangeChanged(static_cast<double>(min.toMSecsSinceEpoch()), static_cast<double>(max.toMSecsSinceEpoch()));
    });
    key_axis_ = axis;
  } else {
    auto* axis = new QValueAxis(chart_);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setTickCount(6);
    connect(axis, &QValueAxis::rangeChanged, this, &LiveChart::OnKeyRangeChanged);
    key_axis_ = axis;
  }
  chart_->addAxis(key_axis_, Qt::AlignBottom);
  for (QLineSeries* series : series_) series->attachAxis(key_axis_);
}

void LiveChart::SetCurves(const QStringList& names) {
  chart_->removeAllSeries();
  series_.clear();
  series_.reserve(static_cast<std::size_t>(names.size()));
  for (const QString& name : names) AddCurve(name);
  frame_.Request();
}

void LiveChart::AddCurve(const QString& name) {
  const int curve = CurveCount();
  auto* series = new QLineSeries;
  series->setName(name);
  series->setColor(CurveColor(curve));
  chart_->addSeries(series);
  series->attachAxis(key_axis_);
  series->attachAxis(value_axis_);
  series_.push_back(series);
  for (QLegendMarker* marker : chart_->legend()->markers(series)) {
    connect(marker, &QLegendMarker::clicked, this, [this, curve] { SetCurveShown(curve, !CurveShown(curve)); });
  }
  frame_.Request();
}

int LiveChart::ShownCurves() const {
  return static_cast<int>(std::count_if(series_.begin(), series_.end(), [](QLineSeries* series) { return series->isVisible(); }));
}

bool LiveChart::CurveShown(int curve) const {
  return curve >= 0 && curve < CurveCount() && series_[static_cast<std::size_t>(curve)]->isVisible();
}

void LiveChart::SetCurveShown(int curve, bool shown) {
  if (curve < 0 || curve >= CurveCount() || shown == CurveShown(curve)) return;
  series_[static_cast<std::size_t>(curve)]->setVisible(shown);
  ShowCurveInLegend(curve);
  frame_.Request();
}

void LiveChart::ShowCurveInLegend(int curve) {
  QLineSeries* series = series_[static_cast<std::size_t>(curve)];
  const double alpha = series->isVisible() ? 1.0 : kHiddenAlpha;
  for (QLegendMarker* marker : chart_->legend()->markers(series)) {
    // A hidden series hides its name too; the name stays, to be clicked.
    marker->setVisible(true);
    QBrush label = marker->labelBrush();
    QColor colour = label.color();
    colour.setAlphaF(alpha);
    label.setColor(colour);
    marker->setLabelBrush(label);
    QBrush brush = marker->brush();
    colour = brush.color();
    colour.setAlphaF(alpha);
    brush.setColor(colour);
    marker->setBrush(brush);
  }
}

void LiveChart::PointsAdded(std::int64_t key) {
  if (!paused_ || key <= view_to_) frame_.Request();
}

void LiveChart::PointsChanged() { frame_.Request(); }

void LiveChart::SetAxis(KeyAxis axis) {
  if (axis == axis_) return;
  axis_ = axis;
  paused_ = false;
  MakeKeyAxis();
  FollowOrStay();
  SetKeyRange(view_from_, view_to_);
  ShowControls();
  frame_.Request();
}

void LiveChart::SetSpanSeconds(int seconds) {
  seconds = std::max(seconds, 1);
  const bool changed = seconds != span_seconds_;
  span_seconds_ = seconds;
  ShowControls();
  if (!changed) return;
  frame_.Request();
  emit spanChanged(seconds);
}

void LiveChart::SetPaused(bool paused) {
  if (paused == paused_) return;
  // Pausing keeps the keys last shown; resuming follows the newest.
  paused_ = paused;
  ShowControls();
  frame_.Request();
}

void LiveChart::Flush() { ShowPoints(); }

void LiveChart::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  frame_.Request();
}

void LiveChart::OnFrame() {
  // Hidden, the chart shows nothing; showEvent() shows the points.
  if (!isVisible()) return;
  if (shown_.isValid() && shown_.elapsed() < kShowEveryMs - kFrameMs / 2) {
    frame_.Request();  // runs a frame later
    return;
  }
  ShowPoints();
}

void LiveChart::ShowPoints() {
  shown_.start();
  FollowOrStay();

  const int width = static_cast<int>(chart_->plotArea().width());
  columns_ = chart_view_->isVisible() && width > 0 ? ColumnsFor(width, ShownCurves()) : kColumnsUnshown;
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  std::vector<QList<QPointF>> shown_points(series_.size());
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (!series_[i]->isVisible()) continue;
    const std::vector<PlotPoint> shown = source_.Shown(static_cast<int>(i), view_from_, view_to_, columns_);
    QList<QPointF>& points = shown_points[i];
    points.reserve(static_cast<qsizetype>(shown.size()));
    for (const PlotPoint& point : shown) {
      points.append(QPointF(static_cast<double>(point.msecs), point.value));
      if (point.msecs >= view_from_ && point.msecs <= view_to_) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
      }
    }
  }
  ValueRange values{value_axis_->min(), value_axis_->max()};
  if (low <= high) values = FitValues(values, low, high);

  // Qt Charts lays a line out anew (its outline is the costly part) when
  // its points are replaced, and again, from the points the series holds by
  // then, when an axis moves; following the stream, the key axis moves each
  // frame. So the points are replaced quietly and the axes set; only where
  // neither axis moved are the lines told of their new points. A hidden
  // curve keeps its old points until it is shown.
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (!series_[i]->isVisible()) continue;
    const QSignalBlocker quiet(series_[i]);
    series_[i]->replace(shown_points[i]);
  }
  axis_moved_ = false;
  SetKeyRange(view_from_, view_to_);
  value_axis_->setRange(values.min, values.max);
  if (!axis_moved_) {
    for (std::size_t i = 0; i < series_.size(); ++i) {
      if (series_[i]->isVisible()) series_[i]->replace(shown_points[i]);
    }
  }
}

void LiveChart::FollowOrStay() {
  if (paused_) return;
  const std::optional<KeyRange> kept = source_.Kept();
  if (axis_ == KeyAxis::kTime) {
    const std::int64_t span_ms = span_seconds_ * std::int64_t{1000};
    view_to_ = kept ? kept->to : QDateTime::currentMSecsSinceEpoch();
    view_from_ = view_to_ - span_ms;
  } else {
    view_from_ = kept ? kept->from : 0;
    view_to_ = std::max(kept ? kept->to : kCountBeforePoints, view_from_ + kNarrowestCount);
  }
}

void LiveChart::ZoomTo(double from, double to) {
  const double narrowest = static_cast<double>(axis_ == KeyAxis::kTime ? kNarrowestTimeMs : kNarrowestCount);
  if (to - from < narrowest) {
    from = from + (to - from) / 2 - narrowest / 2;
    to = from + narrowest;
  }
  view_from_ = static_cast<std::int64_t>(from);
  view_to_ = static_cast<std::int64_t>(to);
  paused_ = true;
  ShowControls();
  frame_.Request();
}

void LiveChart::OnKeyRangeChanged(double from, double to) {
  axis_moved_ = true;
  if (setting_range_) return;
  ZoomTo(from, to);
}

void LiveChart::SetKeyRange(std::int64_t from, std::int64_t to) {
  setting_range_ = true;
  if (auto* time_axis = qobject_cast<QDateTimeAxis*>(key_axis_)) {
    time_axis->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
  } else {
    static_cast<QValueAxis*>(key_axis_)->setRange(static_cast<double>(from), static_cast<double>(to));
  }
  setting_range_ = false;
}

void LiveChart::ShowControls() {
  pause_button_->setText(paused_ ? QStringLiteral("继续") : QStringLiteral("暂停"));
  const QSignalBlocker blocker(span_box_);
  span_box_->setCurrentIndex(span_box_->findData(span_seconds_));
}

}  // namespace quorvel
