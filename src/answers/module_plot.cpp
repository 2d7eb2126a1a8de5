/*
 * Keeps one CurveHistory per curve and feeds a LiveChart, which pulls the thinned points back
 * through Shown and Kept as its ChartSource. Append stores a point, advances the newest time
 * across all curves and trims every curve to the span before it; a span change in the chart trims
 * again and resets each curve's thinning column.
 */
#include "answers/module_plot.h"

#include <QVBoxLayout>
#include <algorithm>

namespace quorvel {

ModulePlot::ModulePlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("模块曲线"));
  // The chart gets the names for its pause button and span box, the three offered spans in
  // seconds, and the default of 600 seconds.
  chart_ = new LiveChart(*this, {QStringLiteral("按钮_暂停"), QStringLiteral("组合框_跨度")},
                         {{QStringLiteral("1分钟"), 60}, {QStringLiteral("10分钟"), 600}, {QStringLiteral("1小时"), 3600}},
                         kDefaultSpanSeconds, this);
  chart_->Controls()->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(chart_);
  connect(chart_, &LiveChart::spanChanged, this, &ModulePlot::OnSpanChanged);
}

ModulePlot::~ModulePlot() = default;

bool ModulePlot::SetCurves(const QStringList& names) {
  if (names.size() > kMaxCurves) return false;
  // Each new curve thins by a column width derived from the current span, which OnSpanChanged
  // resets when the span changes.
  curves_.assign(static_cast<std::size_t>(names.size()), CurveHistory(ColumnWidthFor(SpanMs())));
  has_points_ = false;
  chart_->SetCurves(names);
  return true;
}

void ModulePlot::Append(int curve, qint64 msecs_since_epoch, double value) {
  if (curve < 0 || curve >= CurveCount()) return;
  CurveHistory& history = curves_[static_cast<std::size_t>(curve)];
  // A point the curve refuses adds nothing and leaves newest_ untouched.
  if (!history.Append(msecs_since_epoch, value)) return;
  // Only a point newer than all before it moves the window, so trimming runs just then; e.g. with
  // a 60 s span, a point at 100000 ms drops every point before 40000 ms on each curve.
  if (!has_points_ || msecs_since_epoch > newest_) {
    newest_ = msecs_since_epoch;
    has_points_ = true;
    DropOld();
  }
  chart_->PointsAdded(msecs_since_epoch);
}

int ModulePlot::KeptPoints(int curve) const {
  return curve < 0 || curve >= CurveCount() ? 0 : static_cast<int>(curves_[static_cast<std::size_t>(curve)].size());
}

void ModulePlot::Flush() { chart_->Flush(); }

std::vector<PlotPoint> ModulePlot::Shown(int curve, std::int64_t from, std::int64_t to, int columns) const {
  return curves_[static_cast<std::size_t>(curve)].Shown(from, to, columns);
}

std::optional<KeyRange> ModulePlot::Kept() const {
  if (!has_points_) return std::nullopt;
  std::int64_t oldest = newest_;
  for (const CurveHistory& curve : curves_) {
    // The oldest kept time is the earliest first point of any non-empty curve, never later than
    // newest_.
    if (!curve.empty()) oldest = std::min(oldest, curve.KeptPoints().front().msecs);
  }
  return KeyRange{oldest, newest_};
}

qint64 ModulePlot::SpanMs() const { return SpanSeconds() * qint64{1000}; }

// Every curve, also one that takes no more points, keeps only the span
// before the newest point of all.
void ModulePlot::DropOld() {
  if (!has_points_) return;
  for (CurveHistory& curve : curves_) curve.DropBefore(newest_ - SpanMs());
}

void ModulePlot::OnSpanChanged() {
  DropOld();
  // The column width is reset after trimming, so each curve thins by the new span.
  for (CurveHistory& curve : curves_) curve.SetColumnMs(ColumnWidthFor(SpanMs()));
}

}  // namespace quorvel
