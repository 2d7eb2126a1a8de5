#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modal_helpers.h"
#include "platform/shape_indicator.h"
#include "app/port_switch.h"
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
const QString kNoModemLinesText = QStringLiteral("此端口没有控制线（DTR、RTS、CTS等），数据照常收发");

// How long a test watches a port that must stay closed: several checks for
// the device.
constexpr int kWatchMs = 4 * quorvel::PortLink::kReopenCheckMs;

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
  void deviceTalkingFromItsReturnLosesNothing();
  void quickFlapsLeaveAtMostOneBox();
  void onlyCharacterDevicesAreTried_data();
  void onlyCharacterDevicesAreTried();
};

void TestPortReconnect::lostPortIsReopenedWhenItsDeviceReturns_data() {
  QTest::addColumn<bool>("box_left_up");
  QTest::addRow("loss message answered") << false;
  QTest::addRow("loss message left up: it closes itself") << true;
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
  // A pseudo-terminal has no modem lines; the panel says so for a while.
  QCOMPARE(StatusText(w), kNoModemLinesText);

  // The message box runs its own event loop: the device comes back from in
  // there, and the box, left up, closes itself once the port is open again
  // (the test answers it after 5 s, so that a box that stays fails below).
  QStringList seen;
  bool waiting_shown_under_box = false;
  bool answered_by_test = false;
  bool open_when_box_closed = false;
  QElapsedTimer box_up;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->isHidden()) return;
    if (seen.isEmpty()) {
      seen << box->text();
      box_up.start();
      waiting_shown_under_box = StatusText(w) == kWaitingText && LooksClosed(w);
      QObject::connect(box, &QDialog::finished, [&] { open_when_box_closed = LooksOpen(w); });
      if (box_left_up) w.Pin(1, returned.SlavePath());
    }
    if (!box_left_up || box_up.elapsed() > 5000) {
      answered_by_test = true;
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
    QVERIFY(!w.Window().Port().PortIsOpen());
    QVERIFY(w.Pin(1, returned.SlavePath()));
    since_return.start();
  }
  QTRY_VERIFY_WITH_TIMEOUT(LooksOpen(w), 5000);
  QVERIFY2(since_return.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(since_return.elapsed())));
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  QCOMPARE(answered_by_test, !box_left_up);
  QCOMPARE(open_when_box_closed, box_left_up);
  QVERIFY(w.Window().Port().PortIsOpen());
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

// A device that writes a frame every 5 ms from the moment its port is back:
// every byte reaches the log, in order, counted once. The periodic look is
// made a minute long, so the device is found by the watch on its folder.
void TestPortReconnect::deviceTalkingFromItsReturnLosesNothing() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Window().findChild<PortSwitch*>(QStringLiteral("portSwitch"))->SetReopenCheckMs(60000);
  MessageBoxCatcher boxes;
  QVERIFY(OpenAndLose(w, boxes));
  PtyPair returned;
  QVERIFY(returned.IsValid());
  QVERIFY(returned.MakeRaw());

  constexpr int kFrames = 100;
  std::string expected_log;
  for (int k = 0; k < kFrames; ++k) {
    expected_log += QStringLiteral("AA %1 %2 03 0D 0A ")
                        .arg(k / 16 * 16, 2, 16, QLatin1Char('0'))
                        .arg(k, 2, 16, QLatin1Char('0'))
                        .toUpper()
                        .toStdString();
  }
  QElapsedTimer since_return;
  QVERIFY(w.Pin(1, returned.SlavePath()));
  since_return.start();
  std::atomic<bool> wrote_all{true};
  std::thread device([&] {
    for (int k = 0; k < kFrames; ++k) {
      const char frame[] = {'\xAA', static_cast<char>(k / 16 * 16), static_cast<char>(k), '\x03', '\x0D', '\x0A'};
      if (!returned.WriteMaster(std::string_view(frame, sizeof frame))) wrote_all = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  QTRY_VERIFY_WITH_TIMEOUT(LooksOpen(w), 5000);
  const qint64 reopen_ms = since_return.elapsed();
  device.join();
  QVERIFY(wrote_all);
  QVERIFY2(reopen_ms < 1000, qPrintable(QStringLiteral("reopened after %1 ms").arg(reopen_ms)));
  QTRY_COMPARE_WITH_TIMEOUT(w.Window().State().Counters.RxCount(), std::int64_t{6 * kFrames}, 10000);
  QCOMPARE(w.Log(), expected_log);
  QTest::qWait(100);
  QCOMPARE(w.Window().State().Counters.RxCount(), std::int64_t{6 * kFrames});
}

// The device comes and goes three times in a row, faster than anyone answers
// a box: never more than one box is up, and none once the port is back. The
// flaps are driven from a timer, because the box's own event loop holds the
// test's code until the box goes.
void TestPortReconnect::quickFlapsLeaveAtMostOneBox() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  constexpr int kFlaps = 3;
  int most_boxes_up = 0;
  int losses = 0;
  std::vector<std::unique_ptr<PtyPair>> devices;
  PtyPair* present = &w.Device();
  QTimer flapper;
  QObject::connect(&flapper, &QTimer::timeout, [&] {
    int up = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) ++up;
    }
    most_boxes_up = std::max(most_boxes_up, up);
    if (LooksOpen(w) && present != nullptr && losses < kFlaps) {
      present->CloseMaster();
      present->CloseSlave();
      present = nullptr;
      ++losses;
    } else if (present == nullptr && StatusText(w) == kWaitingText) {
      devices.push_back(std::make_unique<PtyPair>());
      present = devices.back().get();
      w.Pin(1, present->SlavePath());
    }
  });
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(LooksOpen(w));
  flapper.start(2);
  QTRY_VERIFY_WITH_TIMEOUT(losses == kFlaps && LooksOpen(w), 20000);
  QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  QTest::qWait(50);
  QCOMPARE(most_boxes_up, 1);
  QCOMPARE(StatusText(w), kReconnectedText);
}

void TestPortReconnect::onlyCharacterDevicesAreTried_data() {
  QTest::addColumn<bool>("fifo");
  QTest::addRow("a FIFO") << true;
  QTest::addRow("a regular file") << false;
}

// While the port waits, COM1's pin leads to a FIFO or a regular file: it is
// never opened (an open would make a lock file for it, and could block); a
// device pinned afterwards is taken.
void TestPortReconnect::onlyCharacterDevicesAreTried() {
  QFETCH(bool, fifo);
  SerialWindow w;
  QVERIFY(w.IsValid());
  MessageBoxCatcher boxes;
  QVERIFY(OpenAndLose(w, boxes));
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("not_a_device")));
  if (fifo) {
    QCOMPARE(::mkfifo(path.constData(), 0600), 0);
  } else {
    QFile file(QString::fromLocal8Bit(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  QVERIFY(watch >= 0);
  QVERIFY(::inotify_add_watch(watch, path.constData(), IN_OPEN) >= 0);
  QVERIFY(w.Pin(1, QString::fromLocal8Bit(path)));
  QTest::qWait(kWatchMs);
  char events[4096];
  const ssize_t got = ::read(watch, events, sizeof events);
  ::close(watch);
  QCOMPARE(got, ssize_t{-1});  // no open was reported
  QVERIFY(LooksClosed(w));
  QCOMPARE(StatusText(w), kWaitingText);

  PtyPair returned;
  QVERIFY(returned.IsValid());
  QVERIFY(w.Pin(1, returned.SlavePath()));
  QTRY_VERIFY_WITH_TIMEOUT(LooksOpen(w), 5000);
}

QTEST_MAIN(TestPortReconnect)
#include "tst_port_reconnect.moc"
