/*
 * Tests ModulePlot by reading the QChart inside it. The tests cover trimming points to the time
 * span, a single series update for many appends in one event, deferred drawing while hidden, and
 * pausing. They also cover how wheel and chart zoom pause the following of new points, the legend
 * names, the curve limit and the span combo box. Plot wraps a sized widget and finds the chart,
 * its series, its date-time axis and named buttons among its children. Tests call Flush to update
 * the chart at once instead of waiting for the event loop.
 */
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "answers/module_plot.h"

using quorvel::ModulePlot;

namespace {

// Point times are this base plus offsets in milliseconds, so they sit on the epoch scale
// QDateTimeAxis reads.
constexpr qint64 kStart = 1'700'000'000'000;  // 2023-11-14, msecs since the epoch

// A plot of the given curves and span, with what a test reads of its chart.
struct Plot {
  // One curve and the widget's default span unless a test asks for more.
  explicit Plot(const QStringList& names = {"a"}, int span_seconds = ModulePlot::kDefaultSpanSeconds) {
    widget.resize(800, 500);
    widget.SetCurves(names);
    widget.SetSpanSeconds(span_seconds);
  }
  // Tests that need painting, mouse or wheel events verify this before acting.
  bool Show() {
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
  }

  QChart* Chart() { return widget.findChild<QChartView*>()->chart(); }
  // Series index and curve index are the same in these lookups, and the time axis is taken as the
  // first horizontal axis.
  QLineSeries* Series(int curve) { return qobject_cast<QLineSeries*>(Chart()->series().at(curve)); }
  QDateTimeAxis* TimeAxis() { return qobject_cast<QDateTimeAxis*>(Chart()->axes(Qt::Horizontal).first()); }
  QPair<qint64, qint64> TimeRange() {
    return {TimeAxis()->min().toMSecsSinceEpoch(), TimeAxis()->max().toMSecsSinceEpoch()};
  }
  QPushButton* Button(const char* name) { return widget.findChild<QPushButton*>(QString::fromUtf8(name)); }

  ModulePlot widget;
};

}  // namespace

class TestModulePlot : public QObject {
  Q_OBJECT

 private slots:
  void pointsOutsideTheSpanAreDropped_data();
  void pointsOutsideTheSpanAreDropped();
  void aDayOfAppendsKeepsOnlyTheSpan_data();
  void aDayOfAppendsKeepsOnlyTheSpan();
  void manyAppendsInOneEventUpdateTheSeriesOnce();
  void hiddenPlotShowsItsPointsOnceShown();
  void pausedKeepsPointsButTheTimeStays();
  void wheelZoomPausesAndResetZoomFollowsAgain();
  void chartZoomPausesFollowing();
  void namesReachTheLegend();
  void curvesBeyondTheMaximumAreRefused_data();
  void curvesBeyondTheMaximumAreRefused();
  void spanChoiceSetsTheSpan();
};

void TestModulePlot::pointsOutsideTheSpanAreDropped_data() {
  QTest::addColumn<int>("span_seconds");
  QTest::addColumn<QList<int>>("curves");     // of each point
  QTest::addColumn<QList<int>>("seconds");    // of each point after kStart
  QTest::addColumn<QList<int>>("kept");       // per curve
  QTest::addRow("all within") << 60 << QList<int>{0, 0, 0} << QList<int>{0, 30, 60} << QList<int>{3};
  // The newest point is at 61 s, so the point at 0 is more than 60 s older and is dropped, leaving
  // 2.
  QTest::addRow("one a second too old") << 60 << QList<int>{0, 0, 0} << QList<int>{0, 30, 61} << QList<int>{2};
  // Trimming goes by the newest time over all curves. Curve 1's point at 75 s puts the cutoff at
  // 15 s, leaving curve 0 only its point at 30 s.
  QTest::addRow("another curve's newer point drops old ones")
      << 60 << QList<int>{0, 0, 1} << QList<int>{0, 30, 75} << QList<int>{1, 1};
  QTest::addRow("a longer span keeps them") << 3600 << QList<int>{0, 0, 1} << QList<int>{0, 30, 75}
                                            << QList<int>{2, 1};
}

void TestModulePlot::pointsOutsideTheSpanAreDropped() {
  QFETCH(int, span_seconds);
  QFETCH(QList<int>, curves);
  QFETCH(QList<int>, seconds);
  QFETCH(QList<int>, kept);
  Plot plot({"a", "b"}, span_seconds);
  // The point's value is its index, which only matters where a test reads the series.
  for (int i = 0; i < curves.size(); ++i) plot.widget.Append(curves[i], kStart + seconds[i] * 1000LL, i);
  plot.widget.Flush();
  for (int curve = 0; curve < kept.size(); ++curve) QCOMPARE(plot.widget.KeptPoints(curve), kept[curve]);
}

void TestModulePlot::aDayOfAppendsKeepsOnlyTheSpan_data() {
  QTest::addColumn<int>("span_seconds");
  QTest::addRow("1 minute") << 60;
  QTest::addRow("10 minutes") << 600;
  QTest::addRow("1 hour") << 3600;
}

// 100 points a second for a day, as a module read every 10 ms sends them.
void TestModulePlot::aDayOfAppendsKeepsOnlyTheSpan() {
  QFETCH(int, span_seconds);
  constexpr qint64 kStepMs = 10;
  constexpr qint64 kDayMs = 24 * 3600 * 1000LL;
  Plot plot({"17号 通道3"}, span_seconds);
  // A 60 s span at 10 ms per point is 6000 intervals, so 6001 points fit.
  const int span_points = span_seconds * 1000 / kStepMs + 1;  // both ends within the span
  int most_kept = 0;
  for (qint64 t = 0; t <= kDayMs; t += kStepMs) {
    plot.widget.Append(0, kStart + t, static_cast<double>(t % 1000));
    // Sampled once an hour of plot time, the count must never exceed span_points during the day.
    if (t % 3'600'000 == 0) most_kept = std::max(most_kept, plot.widget.KeptPoints(0));
  }
  QCOMPARE(most_kept, span_points);
  QCOMPARE(plot.widget.KeptPoints(0), span_points);
}

void TestModulePlot::manyAppendsInOneEventUpdateTheSeriesOnce() {
  Plot plot;
  QVERIFY(plot.Show());
  plot.widget.Flush();
  // Following the newest points, each frame moves the time axis.
  QSignalSpy frames(plot.TimeAxis(), &QDateTimeAxis::rangeChanged);
  for (int i = 0; i < 500; ++i) plot.widget.Append(0, kStart + i * 10, i);
  // Right after the appends nothing is drawn yet; the update waits for the event loop.
  QCOMPARE(frames.count(), 0);
  // QTRY waits for exactly one update, and the pause that follows checks that no second one comes.
  QTRY_COMPARE(frames.count(), 1);
  QTest::qWait(100);
  QCOMPARE(frames.count(), 1);
  QCOMPARE(plot.Series(0)->count(), 500);
  QCOMPARE(plot.Series(0)->at(499), QPointF(kStart + 4990, 499));
  // With the default 600 s span, the range ends at the newest point, 4990 ms, and starts 600 000
  // ms before it.
  QCOMPARE(plot.TimeRange(), qMakePair(kStart + 4990 - 600'000, kStart + 4990));
}

void TestModulePlot::hiddenPlotShowsItsPointsOnceShown() {
  Plot plot;
  for (int i = 0; i < 10; ++i) plot.widget.Append(0, kStart + i * 10, i);
  QTest::qWait(100);
  // Hidden, the series stays empty while the widget still keeps all ten points.
  QCOMPARE(plot.Series(0)->count(), 0);
  QCOMPARE(plot.widget.KeptPoints(0), 10);
  plot.widget.show();
  QTRY_COMPARE(plot.Series(0)->count(), 10);
}

void TestModulePlot::pausedKeepsPointsButTheTimeStays() {
  Plot plot({"a"}, 60);
  plot.widget.Append(0, kStart, 1);
  plot.widget.Append(0, kStart + 10'000, 2);
  plot.widget.Flush();
  const QPair<qint64, qint64> before = plot.TimeRange();
  // The range is the span ending at the newest point: 10 s - 60 s to 10 s.
  QCOMPARE(before, qMakePair(kStart + 10'000 - 60'000, kStart + 10'000));

  plot.widget.SetPaused(true);
  QCOMPARE(plot.Button("按钮_暂停")->text(), QStringLiteral("继续"));
  plot.widget.Append(0, kStart + 20'000, 3);
  plot.widget.Append(0, kStart + 30'000, 4);
  plot.widget.Flush();
  // Paused, the range does not move while the new points are still kept: 4 in all.
  QCOMPARE(plot.TimeRange(), before);
  QCOMPARE(plot.widget.KeptPoints(0), 4);

  // The pause button toggles, so a click resumes as SetPaused(false) would.
  QTest::mouseClick(plot.Button("按钮_暂停"), Qt::LeftButton);
  QVERIFY(!plot.widget.Paused());
  QCOMPARE(plot.Button("按钮_暂停")->text(), QStringLiteral("暂停"));
  plot.widget.Flush();
  // Once resumed, the range jumps to the span ending at the newest point, 30 s.
  QCOMPARE(plot.TimeRange(), qMakePair(kStart + 30'000 - 60'000, kStart + 30'000));
  QCOMPARE(plot.Series(0)->count(), 4);
}

void TestModulePlot::wheelZoomPausesAndResetZoomFollowsAgain() {
  Plot plot({"a"}, 60);
  QVERIFY(plot.Show());
  for (int s = 0; s <= 60; ++s) plot.widget.Append(0, kStart + s * 1000LL, s);
  plot.widget.Flush();

  QChartView* view = plot.widget.findChild<QChartView*>();
  // Maps the plot area's centre from chart coordinates through the scene into view coordinates, so
  // the wheel lands inside the plot.
  const QPointF middle = view->mapFromScene(plot.Chart()->mapToScene(plot.Chart()->plotArea().center()));
  // An angle delta of (0, 120) is one notch of an ordinary wheel turned away from the user.
  QWheelEvent wheel(middle, view->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  QVERIFY(plot.widget.Paused());
  plot.widget.Flush();
  const auto [from, to] = plot.TimeRange();
  QVERIFY2(from > kStart && to < kStart + 60'000, qPrintable(QStringLiteral("%1 %2").arg(from - kStart).arg(to - kStart)));
  QCOMPARE(to - from, 48'000);  // one notch shows 80 % of the time

  // This point is added while paused. After the reset the range follows it: 61 s - 60 s to 61 s.
  plot.widget.Append(0, kStart + 61'000, 61);
  QTest::mouseClick(plot.Button("按钮_复位缩放"), Qt::LeftButton);
  QVERIFY(!plot.widget.Paused());
  plot.widget.Flush();
  QCOMPARE(plot.TimeRange(), qMakePair(kStart + 1000, kStart + 61'000));
}

// The rubber band and the right button zoom through the chart itself.
void TestModulePlot::chartZoomPausesFollowing() {
  Plot plot({"a"}, 60);
  QVERIFY(plot.Show());
  plot.widget.Append(0, kStart, 0);
  plot.widget.Append(0, kStart + 60'000, 1);
  plot.widget.Flush();
  QRectF left_half = plot.Chart()->plotArea();
  left_half.setWidth(left_half.width() / 2);
  // The plot spans 0 to 60 s, so zooming into its left half shows about 0 to 30 s. The newer point
  // at 70 s must not move it, and 100 ms is allowed for pixel rounding.
  plot.Chart()->zoomIn(left_half);
  QVERIFY(plot.widget.Paused());
  plot.widget.Append(0, kStart + 70'000, 2);
  plot.widget.Flush();
  const auto [from, to] = plot.TimeRange();
  QCOMPARE(from, kStart);
  QVERIFY2(qAbs(to - (kStart + 30'000)) <= 100, qPrintable(QString::number(to - kStart)));
}

void TestModulePlot::namesReachTheLegend() {
  Plot plot;
  const QStringList names{"17号 通道3", "17号 通道4", "18号 通道1"};
  QVERIFY(plot.widget.SetCurves(names));
  QStringList labels;
  for (QLegendMarker* marker : plot.Chart()->legend()->markers()) labels << marker->label();
  QCOMPARE(labels, names);
}

void TestModulePlot::curvesBeyondTheMaximumAreRefused_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<bool>("taken");
  QTest::addColumn<int>("shown");
  QTest::addRow("none") << 0 << true << 0;
  QTest::addRow("the maximum") << ModulePlot::kMaxCurves << true << ModulePlot::kMaxCurves;
  // One curve over the maximum is refused, and the earlier two curves stay with curve 1's point
  // kept.
  QTest::addRow("one more") << ModulePlot::kMaxCurves + 1 << false << 2;
}

void TestModulePlot::curvesBeyondTheMaximumAreRefused() {
  QFETCH(int, count);
  QFETCH(bool, taken);
  QFETCH(int, shown);
  Plot plot({"a", "b"});
  plot.widget.Append(1, kStart, 5);
  QStringList names;
  for (int i = 0; i < count; ++i) names << QStringLiteral("%1号 通道1").arg(i + 1);
  QCOMPARE(plot.widget.SetCurves(names), taken);
  QCOMPARE(plot.widget.CurveCount(), shown);
  QCOMPARE(plot.Chart()->series().size(), shown);
  // An accepted SetCurves drops every kept point, so curve 1's point is gone. A refused one keeps
  // it.
  QCOMPARE(plot.widget.KeptPoints(1), taken ? 0 : 1);
}

void TestModulePlot::spanChoiceSetsTheSpan() {
  Plot plot;
  // The default span of 600 s shows as "10分钟" in the box.
  QCOMPARE(plot.widget.SpanSeconds(), 600);
  auto* box = plot.widget.findChild<QComboBox*>(QStringLiteral("组合框_跨度"));
  QCOMPARE(box->currentText(), QStringLiteral("10分钟"));
  box->setCurrentIndex(box->findText(QStringLiteral("1小时")));
  QCOMPARE(plot.widget.SpanSeconds(), 3600);
  // Setting the span in code moves the box too, so box and span stay equal both ways.
  plot.widget.SetSpanSeconds(60);
  QCOMPARE(box->currentText(), QStringLiteral("1分钟"));
}

QTEST_MAIN(TestModulePlot)
#include "tst_module_plot.moc"
