#include <QtTest>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "gbk_literal.h"
#include "plotter/plot_csv.h"
#include "plotter/plot_line_parser.h"
#include "plotter/plot_store.h"

using quorvel::KeyRange;
using quorvel::PlotKey;
using quorvel::PlotLine;
using quorvel::PlotLineParser;
using quorvel::PlotPoint;
using quorvel::PlotStore;

Q_DECLARE_METATYPE(PlotKey)

namespace {

constexpr std::int64_t kStart = 1'700'000'000'000;  // 2023-11-14, msecs since the epoch

// A line of the given number with a value per series: {series, value}.
PlotLine Line(std::int64_t number, std::vector<quorvel::PlotValue> values) { return {number, std::move(values)}; }

std::string Number(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The kept lines as "time number value value ...", "-" for no value.
std::string Rows(const PlotStore& store) {
  std::string rows;
  store.ForEachLine([&](std::int64_t msecs, std::int64_t number, const std::vector<std::optional<double>>& values) {
    rows += std::to_string(msecs - kStart) + " " + std::to_string(number);
    for (const std::optional<double>& value : values) rows += " " + (value ? Number(*value) : std::string("-"));
    rows += "\n";
  });
  return rows;
}

std::vector<PlotPoint> Points(const PlotStore& store, int series) {
  const auto& kept = store.Curve(series).KeptPoints();
  return {kept.begin(), kept.end()};
}

}  // namespace

class TestPlotStore : public QObject {
  Q_OBJECT

 private slots:
  void keepsTheSpanBeforeTheNewestLine_data();
  void keepsTheSpanBeforeTheNewestLine();
  void rowsHoldEachLinesValues();
  void aDayOfLinesKeepsOnlyTheSpan_data();
  void aDayOfLinesKeepsOnlyTheSpan();
  void switchingTheKeyKeepsTheValues();
  void shorterSpanDropsAtOnce();
  void clearStartsAnew();
  void pointsPastTheBoundCutTheSpanShort();
  void csv_data();
  void csv();
};

void TestPlotStore::keepsTheSpanBeforeTheNewestLine_data() {
  QTest::addColumn<int>("span_ms");
  QTest::addColumn<QList<int>>("times");  // of the lines, ms after kStart
  QTest::addColumn<std::string>("rows");
  QTest::addRow("all within") << 1000 << QList<int>{0, 500, 1000} << std::string("0 1 1\n500 2 2\n1000 3 3\n");
  QTest::addRow("one a millisecond too old") << 1000 << QList<int>{0, 500, 1001}
                                             << std::string("500 2 2\n1001 3 3\n");
  QTest::addRow("a clock set back gives the newest time")
      << 1000 << QList<int>{0, 2000, 1500} << std::string("2000 2 2\n2000 3 3\n");
}

void TestPlotStore::keepsTheSpanBeforeTheNewestLine() {
  QFETCH(int, span_ms);
  QFETCH(QList<int>, times);
  QFETCH(std::string, rows);
  PlotStore store(span_ms);
  for (int i = 0; i < times.size(); ++i) store.Add(Line(i + 1, {{0, i + 1.0}}), kStart + times[i]);
  QCOMPARE(Rows(store), rows);
  QCOMPARE(store.KeptPoints(), store.KeptLines());
}

void TestPlotStore::rowsHoldEachLinesValues() {
  PlotStore store;
  store.Add(Line(1, {{1, 10}}), kStart);
  store.Add(Line(3, {{0, 1}, {2, 30}}), kStart);
  store.Add(Line(4, {{2, 31}, {0, 2}, {1, 11}}), kStart + 5);
  store.Add(Line(4, {{0, 99}}), kStart + 6);  // no newer line: ignored
  QCOMPARE(store.SeriesCount(), 3);
  QCOMPARE(Rows(store), std::string("0 1 - 10 -\n0 3 1 - 30\n5 4 2 11 31\n"));
}

void TestPlotStore::aDayOfLinesKeepsOnlyTheSpan_data() {
  QTest::addColumn<PlotKey>("key");
  QTest::addRow("keyed by time") << PlotKey::kTime;
  QTest::addRow("keyed by line number") << PlotKey::kLineNumber;
}

// Ten lines a second of two series for a day, over an hour's span: the
// lines kept stay an hour's, and showing them stays a column's worth of
// points however many lines came.
void TestPlotStore::aDayOfLinesKeepsOnlyTheSpan() {
  QFETCH(PlotKey, key);
  constexpr std::int64_t kStepMs = 100;
  constexpr std::int64_t kDayMs = 24 * 3600 * 1000LL;
  constexpr std::int64_t kSpanMs = 3'600'000;
  constexpr std::size_t kSpanLines = kSpanMs / kStepMs + 1;  // both ends within the span
  PlotStore store(kSpanMs, key);
  std::size_t most_kept = 0;
  std::int64_t number = 0;
  for (std::int64_t t = 0; t <= kDayMs; t += kStepMs) {
    ++number;
    store.Add(Line(number, {{0, static_cast<double>(t % 1000)}, {1, static_cast<double>(number % 7)}}), kStart + t);
    most_kept = std::max(most_kept, store.KeptLines());
  }
  QCOMPARE(most_kept, kSpanLines);
  QCOMPARE(store.KeptPoints(), 2 * kSpanLines);
  const KeyRange kept = *store.Kept();
  QCOMPARE(kept.to, key == PlotKey::kTime ? kStart + kDayMs : number);
  // Each column of keys a curve keeps holds its extremes, so a wide view
  // reads columns rather than points: at most 2 a pixel column, plus ends.
  const std::vector<PlotPoint> shown = store.Curve(0).Shown(kept.from, kept.to, 50);
  QVERIFY(shown.size() <= 102);
  QVERIFY(shown.size() >= 100);  // every column has both its 0 and its 900
  QVERIFY(store.Curve(0).ColumnMs() * 8192 >= kept.to - kept.from);
}

void TestPlotStore::switchingTheKeyKeepsTheValues() {
  PlotStore store;
  store.Add(Line(2, {{0, 1.5}}), kStart);
  store.Add(Line(5, {{1, 7}, {0, 2.5}}), kStart);
  store.Add(Line(9, {{0, 3.5}}), kStart + 40);
  const std::vector<PlotPoint> by_time = Points(store, 0);
  QCOMPARE(by_time, (std::vector<PlotPoint>{{kStart, 1.5}, {kStart, 2.5}, {kStart + 40, 3.5}}));

  store.SetKey(PlotKey::kLineNumber);
  QCOMPARE(Points(store, 0), (std::vector<PlotPoint>{{2, 1.5}, {5, 2.5}, {9, 3.5}}));
  QCOMPARE(Points(store, 1), (std::vector<PlotPoint>{{5, 7}}));
  QCOMPARE(store.Kept(), (KeyRange{2, 9}));

  store.Add(Line(10, {{1, 8}}), kStart + 50);
  store.SetKey(PlotKey::kTime);
  QCOMPARE(Points(store, 0), by_time);
  QCOMPARE(Points(store, 1), (std::vector<PlotPoint>{{kStart, 7}, {kStart + 50, 8}}));
}

void TestPlotStore::shorterSpanDropsAtOnce() {
  PlotStore store(3'600'000, PlotKey::kLineNumber);
  for (int s = 0; s <= 60; ++s) store.Add(Line(s + 1, {{0, 1.0 * s}}), kStart + s * 1000);
  QCOMPARE(store.KeptLines(), 61u);
  store.SetSpanMs(10'000);
  QCOMPARE(store.KeptLines(), 11u);
  QCOMPARE(store.Curve(0).size(), 11u);
  QCOMPARE(store.Kept(), (KeyRange{51, 61}));
}

void TestPlotStore::clearStartsAnew() {
  PlotStore store;
  store.Add(Line(7, {{3, 1}}), kStart + 100);
  store.Clear();
  QCOMPARE(store.SeriesCount(), 0);
  QCOMPARE(store.Kept(), std::nullopt);
  // Numbers and times start again below the old ones.
  store.Add(Line(1, {{0, 2}}), kStart);
  QCOMPARE(Rows(store), std::string("0 1 2\n"));
}

void TestPlotStore::csv_data() {
  QTest::addColumn<std::string>("bytes");  // received, all at kStart
  QTest::addColumn<std::string>("csv");    // without its byte order mark
  QTest::addRow("a row per line, empty where a series has no value")
      << std::string("a:1,b:2\nb:3\nnothing\na:4\n") << std::string("t,a,b\r\n0,1,2\r\n0,,3\r\n0,4,\r\n");
  QTest::addRow("values in their shortest exact form")
      << std::string("0.1 1e300 -2.50 +7 1e-7\n") << std::string("t,1,2,3,4,5\r\n0,0.1,1e+300,-2.5,7,1e-07\r\n");
  QTest::addRow("a name with quotes is quoted") << std::string("say\"x\"=1\n")
                                                << std::string("t,\"say\"\"x\"\"\"\r\n0,1\r\n");
  QTest::addRow("nothing kept") << std::string("no numbers\n") << std::string("t\r\n");
}

// The head's names come from the parser here; the window gives them as
// UTF-8.
void TestPlotStore::csv() {
  QFETCH(std::string, bytes);
  QFETCH(std::string, csv);
  PlotLineParser parser;
  PlotStore store;
  parser.Feed(bytes, [&](const PlotLine& line) { store.Add(line, kStart); });
  std::vector<std::string> head{"t"};
  for (int series = 0; series < parser.SeriesCount(); ++series) head.push_back(parser.SeriesName(series));
  const std::string text =
      quorvel::PlotCsv(store, head, [](std::int64_t msecs) { return std::to_string(msecs - kStart); });
  QCOMPARE(text, "\xEF\xBB\xBF" + csv);
}

// Past the bound on the points, the oldest lines go though the span would
// keep them: the newest stay whole, each line with all its values, and the
// points kept stay under the bound.
void TestPlotStore::pointsPastTheBoundCutTheSpanShort() {
  PlotStore store(3'600'000, PlotKey::kTime, 100);
  for (int n = 1; n <= 1000; ++n) {
    store.Add(Line(n, {{0, double(n)}, {1, -double(n)}, {2, 0.5}}), kStart + n);
    QVERIFY(store.KeptPoints() <= 100);
  }
  QVERIFY(store.CutShort());
  QCOMPARE(store.KeptPoints(), store.KeptLines() * 3);
  QCOMPARE(Points(store, 0).back(), (PlotPoint{kStart + 1000, 1000}));
  QCOMPARE(Points(store, 1).size(), store.KeptLines());
  const std::string rows = Rows(store);
  QVERIFY(rows.ends_with("1000 1000 1000 -1000 0.5\n"));
  store.Clear();
  QVERIFY(!store.CutShort());
  QCOMPARE(store.KeptPoints(), std::size_t{0});
}

QTEST_APPLESS_MAIN(TestPlotStore)
#include "tst_plot_store.moc"
