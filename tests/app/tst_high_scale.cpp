// The main window at twice the scale on a 1400 x 900 screen: 700 x 450
// logical pixels, less than the window's designed 727 x 536. Its whole frame,
// title bar first, must stay on the screen's available area.

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "app/main_window.h"

class TestHighScale : public QObject {
  Q_OBJECT

 private slots:
  void frameStaysOnTheScreen();
};

void TestHighScale::frameStaysOnTheScreen() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  quorvel::MainWindow w(dir.filePath(QStringLiteral("peizhi.ini")).toStdString());
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const QRect room = w.screen()->availableGeometry();
  QCOMPARE(room.size(), QSize(700, 450));
  QTRY_VERIFY2(room.contains(w.frameGeometry()),
               qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                              .arg(w.frameGeometry().x())
                              .arg(w.frameGeometry().y())
                              .arg(w.frameGeometry().width())
                              .arg(w.frameGeometry().height())));
  // The controls of the first row are reachable.
  auto* open = w.findChild<QWidget*>(QStringLiteral("按钮_打开串口"));
  QVERIFY(room.contains(open->mapToGlobal(open->rect().center())));
}

int main(int argc, char** argv) {
  // The screen and the scale must be set before the application starts.
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(R"({"windowFrameMargins": true,
    "screens": [{"name": "small", "x": 0, "y": 0, "width": 1400, "height": 900,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  TestHighScale test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_high_scale.moc"
