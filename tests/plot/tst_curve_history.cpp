/*
 * Checks CurveHistory, which keeps (msecs, value) points in time order. Append refuses a point
 * older than the last one but takes one at the same time. DropBefore removes every point strictly
 * older than the given time. Shown returns the points inside a window, plus the nearest point
 * beyond each edge, and thins them to each pixel column's least and greatest value. The
 * constructor's argument is the length of the columns of time it summarises.
 */
#include <QtTest>
#include <vector>

#include "plot/curve_history.h"

using quorvel::CurveHistory;
using quorvel::PlotPoint;
using Points = std::vector<PlotPoint>;

Q_DECLARE_METATYPE(Points)

namespace {

CurveHistory CurveOf(const Points& points) {
  CurveHistory curve;
  for (const PlotPoint& point : points) curve.Append(point.msecs, point.value);
  return curve;
}

// The window lies far beyond every test time and has 1 << 20 pixels, so Shown returns every stored
// point.
Points Kept(const CurveHistory& curve) {
  return curve.Shown(std::numeric_limits<std::int64_t>::min() / 2, std::numeric_limits<std::int64_t>::max() / 2,
                     1 << 20);
}

}  // namespace

class TestCurveHistory : public QObject {
  Q_OBJECT

 private slots:
  void dropBefore_data();
  void dropBefore();
  void olderPointIsRefused();
  void shown_data();
  void shown();
  void thinningKeepsEachColumnsExtremes_data();
  void thinningKeepsEachColumnsExtremes();
  void aDroppedExtremeIsNotShown();
};

void TestCurveHistory::dropBefore_data() {
  QTest::addColumn<Points>("points");
  QTest::addColumn<std::int64_t>("before");
  QTest::addColumn<Points>("kept");
  const Points three{{100, 1}, {200, 2}, {300, 3}};
  QTest::addRow("nothing older") << three << std::int64_t{100} << three;
  QTest::addRow("a point of that time stays") << three << std::int64_t{200} << Points{{200, 2}, {300, 3}};
  // 201 is a millisecond past 200, so the point at 200 goes too.
  QTest::addRow("a millisecond older goes") << three << std::int64_t{201} << Points{{300, 3}};
  QTest::addRow("all older") << three << std::int64_t{301} << Points{};
  QTest::addRow("same times go together") << Points{{100, 1}, {100, 2}, {200, 3}} << std::int64_t{101}
                                          << Points{{200, 3}};
}

void TestCurveHistory::dropBefore() {
  QFETCH(Points, points);
  QFETCH(std::int64_t, before);
  QFETCH(Points, kept);
  CurveHistory curve = CurveOf(points);
  curve.DropBefore(before);
  QCOMPARE(Kept(curve), kept);
  // size agrees with what Shown returns, so the dropped points are really gone, not just hidden.
  QCOMPARE(curve.size(), kept.size());
}

void TestCurveHistory::olderPointIsRefused() {
  CurveHistory curve = CurveOf({{100, 1}, {200, 2}});
  // 199 comes before the last time of 200 and is refused. Another point at 200 is taken and kept
  // after the first.
  QVERIFY(!curve.Append(199, 9));
  QVERIFY(curve.Append(200, 3));
  QCOMPARE(Kept(curve), (Points{{100, 1}, {200, 2}, {200, 3}}));
}

void TestCurveHistory::shown_data() {
  QTest::addColumn<Points>("points");
  QTest::addColumn<std::int64_t>("from");
  QTest::addColumn<std::int64_t>("to");
  QTest::addColumn<Points>("shown");
  const Points five{{0, 0}, {10, 1}, {20, 2}, {30, 3}, {40, 4}};
  QTest::addRow("all inside") << five << std::int64_t{0} << std::int64_t{40} << five;
  // Only 20 lies inside 15–25; 10 and 30 are added as the neighbours beyond its edges.
  QTest::addRow("one beyond each edge") << five << std::int64_t{15} << std::int64_t{25}
                                        << Points{{10, 1}, {20, 2}, {30, 3}};
  QTest::addRow("none inside, the two around") << five << std::int64_t{11} << std::int64_t{19}
                                               << Points{{10, 1}, {20, 2}};
  // The window is later than every point, so only the last point, the one before it, comes back.
  QTest::addRow("all before") << five << std::int64_t{50} << std::int64_t{60} << Points{{40, 4}};
  QTest::addRow("all after") << five << std::int64_t{-20} << std::int64_t{-10} << Points{{0, 0}};
  QTest::addRow("empty curve") << Points{} << std::int64_t{0} << std::int64_t{10} << Points{};
}

void TestCurveHistory::shown() {
  QFETCH(Points, points);
  QFETCH(std::int64_t, from);
  QFETCH(std::int64_t, to);
  QFETCH(Points, shown);
  QCOMPARE(CurveOf(points).Shown(from, to, 100), shown);
}

void TestCurveHistory::thinningKeepsEachColumnsExtremes_data() {
  QTest::addColumn<std::int64_t>("column_ms");
  // 10 pixels over a million milliseconds makes each pixel 100000 ms wide. 1000 ms columns divide
  // a pixel evenly; 30000 ms columns cross pixel boundaries.
  QTest::addRow("point by point") << std::int64_t{1'000'000};
  QTest::addRow("from columns of time within the pixels") << std::int64_t{1'000};
  QTest::addRow("from columns of time across the pixels") << std::int64_t{30'000};
}

// A spike of one sample among a million points still shows, and each pixel
// column keeps its least and greatest value in time order.
void TestCurveHistory::thinningKeepsEachColumnsExtremes() {
  QFETCH(std::int64_t, column_ms);
  CurveHistory curve(column_ms);
  curve.Append(-5, 100);  // before the shown time
  // Values cycle from 0 to 6, except for the one spike of 1000 at t = 123456.
  for (std::int64_t t = 0; t < 1'000'000; ++t) curve.Append(t, t == 123'456 ? 1000.0 : static_cast<double>(t % 7));
  curve.Append(1'000'005, -100);  // after it

  const Points shown = curve.Shown(0, 1'000'000, 10);
  // 22 is two extremes for each of the 10 pixels, plus the two neighbours outside the window.
  QCOMPARE(shown.size(), std::size_t{22});
  QCOMPARE(shown.front(), (PlotPoint{-5, 100}));
  QCOMPARE(shown.back(), (PlotPoint{1'000'005, -100}));
  // Index 0 is the neighbour, indices 1–2 are pixel 0, and indices 3–4 are pixel 1, which spans
  // 100000–199999. The spike must be the later point of that pair.
  QCOMPARE(shown[4], (PlotPoint{123'456, 1000}));
  for (std::size_t i = 1; i + 1 < shown.size(); i += 2) {
    // Dividing by the 100000 ms pixel width gives the pixel each point falls in.
    const std::int64_t column = shown[i].msecs / 100'000;
    QCOMPARE(shown[i + 1].msecs / 100'000, column);
    QVERIFY(shown[i].msecs < shown[i + 1].msecs);
    QCOMPARE(std::min(shown[i].value, shown[i + 1].value), 0.0);
    QCOMPARE(std::max(shown[i].value, shown[i + 1].value), column == 1 ? 1000.0 : 6.0);
  }
}

// The column of time that dropping cuts loses its dropped extreme too.
void TestCurveHistory::aDroppedExtremeIsNotShown() {
  CurveHistory curve(1000);
  for (std::int64_t t = 0; t < 3000; ++t) curve.Append(t, t == 100 ? 50.0 : 0.0);
  curve.DropBefore(500);
  // Dropping before 500 cuts the 0–999 column that held the spike at 100. The one pixel then holds
  // only zeros and shows the single point {500, 0}; the 50 must not come back.
  QCOMPARE(curve.Shown(-1000, 3000, 1), (Points{{500, 0}}));
}

QTEST_APPLESS_MAIN(TestCurveHistory)
#include "tst_curve_history.moc"
