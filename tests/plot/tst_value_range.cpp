/*
 * Checks FitValues, which sets the value axis from the current range and the lowest and highest
 * values. The axis stays while the values lie within it and span at least half of it. Otherwise it
 * is refitted with a margin of a tenth of the values' span on each side; a single value gets one
 * unit on each side. For example, 2–11 spans 9, so the margin is 0.9 and the axis becomes
 * 1.1–11.9.
 */
#include <QtTest>

#include "plot/value_range.h"

using quorvel::FitValues;
using quorvel::ValueRange;

Q_DECLARE_METATYPE(ValueRange)

class TestValueRange : public QObject {
  Q_OBJECT

 private slots:
  void fitValues_data();
  void fitValues();
};

void TestValueRange::fitValues_data() {
  QTest::addColumn<ValueRange>("current");
  QTest::addColumn<double>("low");
  QTest::addColumn<double>("high");
  QTest::addColumn<ValueRange>("fitted");
  const ValueRange ten{0, 10};
  QTest::addRow("values move within the axis") << ten << 2.0 << 8.0 << ten;
  QTest::addRow("values fill exactly half") << ten << 5.0 << 10.0 << ten;
  QTest::addRow("a value above widens") << ten << 2.0 << 11.0 << ValueRange{1.1, 11.9};
  QTest::addRow("a value below widens") << ten << -1.0 << 9.0 << ValueRange{-2.0, 10.0};
  // 4–5 spans a tenth of 0–10, so the axis narrows to 3.9–5.1. On that axis the same values span 1
  // of 1.2, more than half, so the axis stays.
  QTest::addRow("values in a corner narrow") << ten << 4.0 << 5.0 << ValueRange{3.9, 5.1};
  QTest::addRow("one value stands in the middle") << ten << 3.0 << 3.0 << ValueRange{2, 4};
  QTest::addRow("a fitted axis stays") << ValueRange{3.9, 5.1} << 4.0 << 5.0 << ValueRange{3.9, 5.1};
}

void TestValueRange::fitValues() {
  QFETCH(ValueRange, current);
  QFETCH(double, low);
  QFETCH(double, high);
  QFETCH(ValueRange, fitted);
  const ValueRange got = FitValues(current, low, high);
  // QCOMPARE compares doubles fuzzily, so results such as 2 − 0.9 match 1.1 exactly as written.
  QCOMPARE(got.min, fitted.min);
  QCOMPARE(got.max, fitted.max);
}

QTEST_APPLESS_MAIN(TestValueRange)
#include "tst_value_range.moc"
