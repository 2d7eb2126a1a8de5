#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <string>

#include "modal_helpers.h"
#include "platform/shape_indicator.h"
#include "serial/port_switch.h"
#include "serial/serial_port.h"
#include "serial_window.h"

using quorvel::PortSwitch;
using quorvel::test::MessageBoxCatcher;
using quorvel::test::PtyPair;
using quorvel::test::SerialWindow;

namespace {

const QString kWaitingText = QStringLiteral("串口已断开，等待设备重新连接…");
const QString kReconnectedText = QStringLiteral("串口已重新连接");
const QString kWelcomeText = QStringLiteral("欢迎使用Quorvel串口调试v2.31");

// How long a test watches a port that must stay closed: several checks for
// the device.
constexpr int kWatchMs = 4 * PortSwitch::kReopenCheckMs;

bool LooksOpen(const SerialWindow& w) {
  return w.Find<quorvel::ShapeIndicator>("串口状态外形框")->FillColour() == quorvel::kPortOpenFill &&
         w.Find<QPushButton>("按钮_打开串口")->text() == QStringLiteral("关闭串口") &&
         !w.Find<QComboBox>("组合框_端口")->isEnabled() && !w.Find<QComboBox>("组合框_校验位")->isEnabled();
}

bool LooksClosed(const SerialWindow& w) {
  return w.Find<quorvel::ShapeIndicator>("串口状态外形框")->FillColour() == quorvel::kNoFill &&
         w.Find<QPushButton>("按钮_打开串口")->text() == QStringLiteral("打开串口") &&
         w.Find<QComboBox>("组合框_端口")->isEnabled() && w.Find<QComboBox>("组合框_校验位")->isEnabled();
}

QString StatusText(const SerialWindow& w) { return w.Find<QLabel>("panel2")->text(); }

// Opens COM1 with the button and pulls its device out: the far end goes and
// its node with it. The loss message is answered at once.
bool OpenAndLose(SerialWindow& w, MessageBoxCatcher& boxes) {
  w.Find<QPushButton>("按钮_打开串口")->click();
  if (!LooksOpen(w)) return false;
  w.Device().CloseMaster();
  w.Device().CloseSlave();
  QDeadlineTimer deadline(10000);
  while (boxes.Seen().isEmpty() && !deadline.hasExpired()) QTest::qWait(10);
  return boxes.Seen() == QStringList{QStringLiteral("错误|串口已断开！")};
}

}  // namespace

// A device that goes away while open is opened again when it comes back:
// over pseudo-terminals, COM1's pin is pointed at a new one, as a USB adapter
// comes back under its name.
class TestPortReconnect : public QObject {
  Q_OBJECT

 private slots:
  void lostPortIsReopenedWhenItsDeviceReturns_data();
  void lostPortIsReopenedWhenItsDeviceReturns();
  void portNotLostIsNeverReopened_data();
  void portNotLostIsNeverReopened();
  void deviceHeldByAnotherIsNotTaken();
  void choosingAnotherPortEndsTheWaiting();
  void failedOpenWhileWaitingKeepsWaiting();
};

void TestPortReconnect::lostPortIsReopenedWhenItsDeviceReturns_data() {
  QTest::addColumn<bool>("box_left_up");
  QTest::addRow("loss message answered") << false;
  QTest::addRow("loss message still up") << true;
}

void TestPortReconnect::lostPortIsReopenedWhenItsDeviceReturns() {
  QFETCH(bool, box_left_up);
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Find<QComboBox>("组合框_波特率")->setCurrentIndex(9);  // 115200
  PtyPair returned;
  QVERIFY(returned.IsValid());
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(LooksOpen(w));
  QCOMPARE(StatusText(w), kWelcomeText);

  // The message box runs its own event loop: the device comes back from in
  // there, and the box is answered once the port is open again (or after
  // 5 s, so that a port that never opens fails the test below).
  QStringList seen;
  bool waiting_shown_under_box = false;
  bool open_while_box_up = false;
  QElapsedTimer box_up;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->isHidden()) return;
    if (seen.isEmpty()) {
      seen << box->text();
      box_up.start();
      waiting_shown_under_box = StatusText(w) == kWaitingText && LooksClosed(w);
      if (box_left_up) w.Pin(1, returned.SlavePath());
    }
    if (!box_left_up || LooksOpen(w) || box_up.elapsed() > 5000) {
      open_while_box_up = LooksOpen(w);
      box->accept();
    }
  });
  watcher.start(5);
  w.Device().CloseMaster();
  w.Device().CloseSlave();
  QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 10000);
  QCOMPARE(seen.front(), QStringLiteral("串口已断开！"));
  QVERIFY(waiting_shown_under_box);
  QElapsedTimer since_return;
  since_return.start();
  if (!box_left_up) {
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(StatusText(w), kWaitingText);
    QVERIFY(LooksClosed(w));
    QVERIFY(!w.Window().PortLink().PortIsOpen());
    QVERIFY(w.Pin(1, returned.SlavePath()));
    since_return.start();
  }
  QTRY_VERIFY_WITH_TIMEOUT(LooksOpen(w), 5000);
  QVERIFY2(since_return.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(since_return.elapsed())));
  QCOMPARE(open_while_box_up, box_left_up);
  QVERIFY(w.Window().PortLink().PortIsOpen());
  QCOMPARE(StatusText(w), kReconnectedText);
  QCOMPARE(w.Find<quorvel::SerialPort>("端口1")->CurrentLineSettings().baud_rate, 115200);

  // Both ways: the device's bytes reach the log, a send reaches the device.
  QVERIFY(returned.WriteMaster("\x01\x03\x02"));
  QTRY_VERIFY(w.Log().find("01 03 02 ") != std::string::npos);
  w.Find<QLineEdit>("编辑框_发送")->setText(QStringLiteral("0A 0B"));
  w.Find<QPushButton>("按钮_发送")->click();
  QCOMPARE(returned.ReadMaster(4, 5000).substr(0, 2), std::string("\x0A\x0B"));
  // The log holds only the traffic, nothing of the loss and the return.
  QVERIFY(w.Log().find("串口") == std::string::npos);
  // The return is told for a while, then the usual text comes back.
  QTRY_COMPARE_WITH_TIMEOUT(StatusText(w), kWelcomeText, 10000);
}

void TestPortReconnect::portNotLostIsNeverReopened_data() {
  QTest::addColumn<bool>("closed_by_user");
  QTest::addRow("closed by the user") << true;
  QTest::addRow("open failed") << false;
}

void TestPortReconnect::portNotLostIsNeverReopened() {
  QFETCH(bool, closed_by_user);
  SerialWindow w;
  QVERIFY(w.IsValid());
  MessageBoxCatcher boxes;
  auto* button = w.Find<QPushButton>("按钮_打开串口");
  if (closed_by_user) {
    button->click();
    QVERIFY(LooksOpen(w));
    button->click();
  } else {
    QVERIFY(w.Pin(1, w.Nowhere()));
    button->click();
    QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("错误|端口打开失败！")});
    QVERIFY(w.Pin(1, w.Device().SlavePath()));
  }
  QVERIFY(LooksClosed(w));
  QTest::qWait(kWatchMs);
  QVERIFY(LooksClosed(w));
  QVERIFY(!w.Find<quorvel::SerialPort>("端口1")->IsOpen());
  QCOMPARE(StatusText(w), kWelcomeText);
}

void TestPortReconnect::deviceHeldByAnotherIsNotTaken() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  MessageBoxCatcher boxes;
  QVERIFY(OpenAndLose(w, boxes));
  PtyPair returned;
  QVERIFY(returned.IsValid());
  // Another program took the device as it came back.
  auto holder = std::make_unique<QSerialPort>(returned.SlavePath());
  QVERIFY(holder->open(QIODevice::ReadWrite));
  QVERIFY(w.Pin(1, returned.SlavePath()));
  QTest::qWait(kWatchMs);
  QVERIFY(LooksClosed(w));
  QCOMPARE(StatusText(w), kWaitingText);

  // Let go, it is taken at the next look.
  holder.reset();
  QTRY_VERIFY_WITH_TIMEOUT(LooksOpen(w), 5000);
  QCOMPARE(boxes.Seen().size(), 1);
}

void TestPortReconnect::choosingAnotherPortEndsTheWaiting() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  MessageBoxCatcher boxes;
  QVERIFY(OpenAndLose(w, boxes));
  QCOMPARE(StatusText(w), kWaitingText);

  auto* list = w.Find<QComboBox>("组合框_端口");
  list->setCurrentIndex(1);
  emit list->activated(1);
  QCOMPARE(StatusText(w), kWelcomeText);
  // Back on COM1, with its device present again: the waiting has ended.
  list->setCurrentIndex(0);
  emit list->activated(0);
  PtyPair returned;
  QVERIFY(returned.IsValid());
  QVERIFY(w.Pin(1, returned.SlavePath()));
  QTest::qWait(kWatchMs);
  QVERIFY(LooksClosed(w));
  QCOMPARE(StatusText(w), kWelcomeText);
  QCOMPARE(boxes.Seen().size(), 1);
}

// The user tries to open by hand before the device is back: the open fails
// as any open does, and the device is still taken when it comes.
void TestPortReconnect::failedOpenWhileWaitingKeepsWaiting() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  MessageBoxCatcher boxes;
  QVERIFY(OpenAndLose(w, boxes));
  w.Find<QPushButton>("按钮_打开串口")->click();
  QCOMPARE(boxes.Seen().size(), 2);
  QCOMPARE(boxes.Seen().back(), QStringLiteral("错误|端口打开失败！"));
  QCOMPARE(StatusText(w), kWaitingText);

  PtyPair returned;
  QVERIFY(returned.IsValid());
  QVERIFY(w.Pin(1, returned.SlavePath()));
  QTRY_VERIFY_WITH_TIMEOUT(LooksOpen(w), 5000);
  QCOMPARE(StatusText(w), kReconnectedText);
}

QTEST_MAIN(TestPortReconnect)
#include "tst_port_reconnect.moc"
