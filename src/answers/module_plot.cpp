#include "answers/module_plot.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalBlocker>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "plot/value_range.h"
#include "platform/frame_period.h"

namespace quorvel {
namespace {

constexpr int kColumnsUnshown = 1000;  // thinning before the chart has a plot area
// Two points (a column's least and greatest) every two pixels: the lines
// look the same as with every pixel, and Qt Charts lays out half the points.
constexpr int kPixelsPerColumn = 2;
// Each curve keeps the extremes of this many columns of time over the span:
// finer than the pixel columns of any screen, few enough to read each frame.
constexpr qint64 kTimeColumnsPerSpan = 4096;
constexpr qint64 kNarrowestZoomMs = 1000;  // the time axis shows whole seconds
constexpr double kWheelStepZoom = 0.8;  // one wheel notch shows 80 % of the time
// Qt Charts takes about half a microsecond a shown point to lay out and
// paint a line, milliseconds for a few curves: the chart shows at most every
// other frame, which a trend over minutes does not miss.
constexpr qint64 kShowEveryMs = 2 * kFrameMs;

struct SpanChoice {
  const char16_t* text;
  int seconds;
};
constexpr SpanChoice kSpanChoices[] = {{u"1分钟", 60}, {u"10分钟", 600}, {u"1小时", 3600}};

// Colours told apart at a glance for the first curves, which are the usual
// ones; hues spread round the wheel beyond them.
QColor CurveColor(int curve) {
  static constexpr QRgb kFirst[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                    0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};
  constexpr int kFirstCount = static_cast<int>(std::size(kFirst));
  if (curve < kFirstCount) return QColor(kFirst[curve]);
  return QColor::fromHsv((curve - kFirstCount) * 137 % 360, 230, 190);
}

// A chart view that zooms the time with the mouse wheel, about the time
// under the mouse; `zoom` gets that time and the share of the shown time to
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

ModulePlot::ModulePlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("模块曲线"));

  chart_ = new QChart;
  chart_->legend()->setAlignment(Qt::AlignBottom);
  chart_->setBackgroundRoundness(0);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  time_axis_ = new QDateTimeAxis(chart_);
  time_axis_->setFormat(QStringLiteral("HH:mm:ss"));
  time_axis_->setTickCount(6);
  chart_->addAxis(time_axis_, Qt::AlignBottom);
  value_axis_ = new QValueAxis(chart_);
  value_axis_->setRange(0, 1);
  chart_->addAxis(value_axis_, Qt::AlignLeft);

  chart_view_ = new WheelZoomChartView(chart_, this, [this](double at, double share) {
    at = std::clamp(at, static_cast<double>(view_from_), static_cast<double>(view_to_));
    ZoomTo(static_cast<qint64>(at - (at - view_from_) * share), static_cast<qint64>(at + (view_to_ - at) * share));
  });
  chart_view_->setObjectName(QStringLiteral("曲线图"));
  chart_view_->setRubberBand(QChartView::HorizontalRubberBand);
  chart_view_->setRenderHint(QPainter::Antialiasing);

  pause_button_ = new QPushButton(this);
  pause_button_->setObjectName(QStringLiteral("按钮_暂停"));
  auto* span_label = new QLabel(QStringLiteral("跨度"), this);
  span_box_ = new QComboBox(this);
  span_box_->setObjectName(QStringLiteral("组合框_跨度"));
  for (const SpanChoice& choice : kSpanChoices) span_box_->addItem(QString::fromUtf16(choice.text), choice.seconds);
  span_label->setBuddy(span_box_);
  reset_zoom_button_ = new QPushButton(QStringLiteral("复位缩放"), this);
  reset_zoom_button_->setObjectName(QStringLiteral("按钮_复位缩放"));

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(4, 4, 4, 0);
  controls->addWidget(pause_button_);
  controls->addSpacing(8);
  controls->addWidget(span_label);
  controls->addWidget(span_box_);
  controls->addSpacing(8);
  controls->addWidget(reset_zoom_button_);
  controls->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(controls);
  layout->addWidget(chart_view_, 1);

  connect(pause_button_, &QPushButton::clicked, this, [this] { SetPaused(!paused_); });
  connect(span_box_, &QComboBox::currentIndexChanged, this,
          [this] { SetSpanSeconds(span_box_->currentData().toInt()); });
  connect(reset_zoom_button_, &QPushButton::clicked, this, [this] { SetPaused(false); });
  connect(time_axis_, &QDateTimeAxis::rangeChanged, this, &ModulePlot::OnTimeRangeChanged);
  connect(value_axis_, &QValueAxis::rangeChanged, this, [this] { axis_moved_ = true; });
  // A wider or narrower plot thins the points anew.
  connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
    if (chart_view_->isVisible() && static_cast<int>(area.width()) / kPixelsPerColumn != columns_) frame_.Request();
  });

  FollowOrStay();
  SetTimeRange(view_from_, view_to_);
  ShowControls();
}

ModulePlot::~ModulePlot() = default;

bool ModulePlot::SetCurves(const QStringList& names) {
  if (names.size() > kMaxCurves) return false;
  chart_->removeAllSeries();
  curves_.clear();
  has_points_ = false;
  curves_.reserve(names.size());
  for (const QString& name : names) {
    auto* series = new QLineSeries;
    series->setName(name);
    series->setColor(CurveColor(static_cast<int>(curves_.size())));
    chart_->addSeries(series);
    series->attachAxis(time_axis_);
    series->attachAxis(value_axis_);
    curves_.push_back({CurveHistory(TimeColumnMs()), series});
  }
  frame_.Request();
  return true;
}

void ModulePlot::Append(int curve, qint64 msecs_since_epoch, double value) {
  if (curve < 0 || curve >= CurveCount()) return;
  CurveHistory& history = curves_[curve].history;
  if (!history.Append(msecs_since_epoch, value)) return;
  if (!has_points_ || msecs_since_epoch > newest_) newest_ = msecs_since_epoch;
  has_points_ = true;
  history.DropBefore(newest_ - SpanMs());
  // Paused, the chart stands still unless the point lands in the shown
  // time; points it shows that the span has dropped since go at the next
  // change.
  if (!paused_ || msecs_since_epoch <= view_to_) frame_.Request();
}

int ModulePlot::KeptPoints(int curve) const {
  return curve < 0 || curve >= CurveCount() ? 0 : static_cast<int>(curves_[curve].history.size());
}

void ModulePlot::SetSpanSeconds(int seconds) {
  seconds = std::max(seconds, 1);
  if (seconds != span_seconds_) {
    span_seconds_ = seconds;
    for (Curve& curve : curves_) {
      if (has_points_) curve.history.DropBefore(newest_ - SpanMs());
      curve.history.SetColumnMs(TimeColumnMs());
    }
    frame_.Request();
  }
  ShowControls();
}

void ModulePlot::SetPaused(bool paused) {
  if (paused == paused_) return;
  // Pausing keeps the time last shown; resuming follows the newest span.
  paused_ = paused;
  ShowControls();
  frame_.Request();
}

void ModulePlot::Flush() { ShowPoints(); }

void ModulePlot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  frame_.Request();
}

qint64 ModulePlot::SpanMs() const { return span_seconds_ * qint64{1000}; }

qint64 ModulePlot::TimeColumnMs() const { return std::max<qint64>(1, SpanMs() / kTimeColumnsPerSpan); }

void ModulePlot::OnFrame() {
  // Hidden, the plot only keeps the points; showEvent() shows them.
  if (!isVisible()) return;
  if (shown_.isValid() && shown_.elapsed() < kShowEveryMs - kFrameMs / 2) {
    frame_.Request();  // runs a frame later
    return;
  }
  ShowPoints();
}

void ModulePlot::ShowPoints() {
  shown_.start();
  if (has_points_) {
    for (Curve& curve : curves_) curve.history.DropBefore(newest_ - SpanMs());
  }
  FollowOrStay();

  const int width = static_cast<int>(chart_->plotArea().width());
  columns_ = chart_view_->isVisible() && width > 0 ? std::max(1, width / kPixelsPerColumn) : kColumnsUnshown;
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  std::vector<QList<QPointF>> shown_points(curves_.size());
  for (std::size_t i = 0; i < curves_.size(); ++i) {
    const std::vector<PlotPoint> shown = curves_[i].history.Shown(view_from_, view_to_, columns_);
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
  // then, when an axis moves; following the stream, the time axis moves
  // each frame. So the points are replaced quietly and the axes set; only
  // where neither axis moved are the lines told of their new points.
  for (std::size_t i = 0; i < curves_.size(); ++i) {
    const QSignalBlocker quiet(curves_[i].series);
    curves_[i].series->replace(shown_points[i]);
  }
  axis_moved_ = false;
  SetTimeRange(view_from_, view_to_);
  value_axis_->setRange(values.min, values.max);
  if (!axis_moved_) {
    for (std::size_t i = 0; i < curves_.size(); ++i) curves_[i].series->replace(shown_points[i]);
  }
}

void ModulePlot::FollowOrStay() {
  if (paused_) return;
  view_to_ = has_points_ ? newest_ : QDateTime::currentMSecsSinceEpoch();
  view_from_ = view_to_ - SpanMs();
}

void ModulePlot::ZoomTo(qint64 from, qint64 to) {
  if (to - from < kNarrowestZoomMs) {
    const qint64 middle = from + (to - from) / 2;
    from = middle - kNarrowestZoomMs / 2;
    to = from + kNarrowestZoomMs;
  }
  view_from_ = from;
  view_to_ = to;
  paused_ = true;
  ShowControls();
  frame_.Request();
}

void ModulePlot::OnTimeRangeChanged(const QDateTime& min, const QDateTime& max) {
  axis_moved_ = true;
  // Only a zoom of the chart itself (the rubber band, the right button that
  // zooms out) moves the axis from outside.
  if (setting_range_) return;
  ZoomTo(min.toMSecsSinceEpoch(), max.toMSecsSinceEpoch());
}

void ModulePlot::SetTimeRange(qint64 from, qint64 to) {
  setting_range_ = true;
  time_axis_->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
  setting_range_ = false;
}

void ModulePlot::ShowControls() {
  pause_button_->setText(paused_ ? QStringLiteral("继续") : QStringLiteral("暂停"));
  const QSignalBlocker blocker(span_box_);
  span_box_->setCurrentIndex(span_box_->findData(span_seconds_));
}

}  // namespace quorvel
