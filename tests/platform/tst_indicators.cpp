/*
 * Checks the two small indicator widgets. ShapeIndicator paints its circle in a colour given as
 * 0x00BBGGRR, keeps a dark outline, and signals rightButtonReleased only for a right-button press
 * released over it. ClickLabel signals leftButtonReleased under the same rule for the left button.
 */
#include <QSignalSpy>
#include <QtTest>

#include "platform/click_label.h"
#include "platform/shape_indicator.h"

using quorvel::ClickLabel;
using quorvel::ShapeIndicator;

class TestIndicators : public QObject {
  Q_OBJECT

 private slots:
  void fillIsDrawnInItsColour_data();
  void fillIsDrawnInItsColour();
  void shapeSignalsRightRelease_data();
  void shapeSignalsRightRelease();
  void labelSignalsLeftRelease_data();
  void labelSignalsLeftRelease();
};

void TestIndicators::fillIsDrawnInItsColour_data() {
  QTest::addColumn<uint>("colour");  // 0x00BBGGRR
  QTest::addColumn<QColor>("shown");
  QTest::addRow("red") << 0x0000FFu << QColor(255, 0, 0);
  QTest::addRow("green, the open port") << 0x00FF00u << QColor(0, 255, 0);
  QTest::addRow("yellow, the automatic sender's blink") << 0x00FFFFu << QColor(255, 255, 0);
  QTest::addRow("blue") << 0xFF0000u << QColor(0, 0, 255);
  // Red is the low byte, so 0x123456 shows red 0x56, green 0x34 and blue 0x12.
  QTest::addRow("each byte in its place") << 0x123456u << QColor(0x56, 0x34, 0x12);
  // With the top byte set, as in 0xFF000000, nothing is filled and the white background shows
  // through.
  QTest::addRow("no fill: the background shows") << 0xFF000000u << QColor(Qt::white);
}

void TestIndicators::fillIsDrawnInItsColour() {
  QFETCH(uint, colour);
  QFETCH(QColor, shown);
  ShapeIndicator shape;
  shape.resize(20, 20);
  // A white, auto-filled background makes unfilled pixels read as white in the grabbed image.
  shape.setAutoFillBackground(true);
  shape.setPalette(QPalette(Qt::white));
  const QPoint centre(10, 10);
  QCOMPARE(shape.grab().toImage().pixelColor(centre), QColor(Qt::white));  // starts unfilled
  shape.SetFillColour(colour);
  QCOMPARE(shape.grab().toImage().pixelColor(centre), shown);
  // The outline stays black at the edge of the circle.
  const QColor edge = shape.grab().toImage().pixelColor(10, 0);
  QVERIFY2(edge.red() < 128 && edge.green() < 128 && edge.blue() < 128, qPrintable(edge.name()));
}

void TestIndicators::shapeSignalsRightRelease_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<QPoint>("release_at");
  QTest::addColumn<int>("expected");
  QTest::addRow("right button over it") << Qt::RightButton << QPoint(10, 10) << 1;
  QTest::addRow("left button") << Qt::LeftButton << QPoint(10, 10) << 0;
  // x = 40 lies outside the 20-pixel-wide widget, so the release is off it.
  QTest::addRow("right button dragged off") << Qt::RightButton << QPoint(40, 10) << 0;
}

void TestIndicators::shapeSignalsRightRelease() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(QPoint, release_at);
  QFETCH(int, expected);
  ShapeIndicator shape;
  shape.resize(20, 20);
  QSignalSpy released(&shape, &ShapeIndicator::rightButtonReleased);
  QTest::mousePress(&shape, button, {}, QPoint(10, 10));
  QTest::mouseRelease(&shape, button, {}, release_at);
  QCOMPARE(released.count(), expected);
}

void TestIndicators::labelSignalsLeftRelease_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<QPoint>("release_at");
  QTest::addColumn<int>("expected");
  QTest::addRow("left button over it") << Qt::LeftButton << QPoint(5, 5) << 1;
  QTest::addRow("right button") << Qt::RightButton << QPoint(5, 5) << 0;
  // y = 90 lies below the 43-pixel-tall label.
  QTest::addRow("left button dragged off") << Qt::LeftButton << QPoint(5, 90) << 0;
}

void TestIndicators::labelSignalsLeftRelease() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(QPoint, release_at);
  QFETCH(int, expected);
  ClickLabel label(QStringLiteral("↑"));
  label.resize(24, 43);
  QSignalSpy released(&label, &ClickLabel::leftButtonReleased);
  QTest::mousePress(&label, button, {}, QPoint(5, 5));
  QTest::mouseRelease(&label, button, {}, release_at);
  QCOMPARE(released.count(), expected);
}

QTEST_MAIN(TestIndicators)
#include "tst_indicators.moc"
