#include <termios.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <string>

#include "gbk_literal.h"
#include "modal_helpers.h"
#include "log/log_view.h"
#include "platform/balloon_tip.h"
#include "platform/period_timer.h"
#include "platform/shape_indicator.h"
#include "serial/port_list.h"
#include "serial/serial_port.h"
#include "serial_window.h"

using quorvel::kNoFill;
using quorvel::LineSettings;
using quorvel::Parity;
using quorvel::StopBits;
using quorvel::test::G;
using quorvel::test::MessageBoxCatcher;
using quorvel::test::SerialWindow;

Q_DECLARE_METATYPE(LineSettings)

namespace {

constexpr std::uint32_t kGreen = 65280;

const char* const kLists[] = {"组合框_端口", "组合框_波特率", "组合框_数据位", "组合框_停止位", "组合框_校验位"};

// The state the port group shows: the indicator's fill, the caption and
// whether the five lists are enabled.
void VerifyPortGroup(const SerialWindow& w, bool open) {
  QCOMPARE(w.Find<quorvel::ShapeIndicator>("串口状态外形框")->FillColour(), open ? kGreen : kNoFill);
  QCOMPARE(w.Find<QPushButton>("按钮_打开串口")->text(), open ? QStringLiteral("关闭串口") : QStringLiteral("打开串口"));
  for (const char* list : kLists) QVERIFY2(w.Find<QComboBox>(list)->isEnabled() == !open, list);
}

}  // namespace

// The serial link through the main window: the open/close button with the
// five lists, the port list's tips, a device that goes away, and received
// bytes in the log. Every COMn is pinned in a temporary settings folder.
class TestSerialLink : public QObject {
  Q_OBJECT

 private slots:
  void toggleOpensWithTheListsAndCloses_data();
  void toggleOpensWithTheListsAndCloses();
  void failedOpenLeavesThePortClosed();
  void portListTipsFollowThePins();
  void lostDeviceClosesOnceWithOneMessage();
  void closingMidSendCountsOnlyWhatWentOut();
  void bytesWrittenBeforeTheOpenAreShown();

  void receivedBytesInHexDisplay();
  void eachKindOfTextHasItsStyle();
  void textDisplayJoinsACharacterSplitAcrossWrites();
  void lineWrapStartsANewLineAfterAPause();
  void textWrapAddsNoEmptyLines();
  void receivedDataGoesAtTheEnd();
  void wrapIntervalHintPointsAtTheBox();
};

void TestSerialLink::toggleOpensWithTheListsAndCloses_data() {
  QTest::addColumn<int>("port");
  QTest::addColumn<int>("baud");
  QTest::addColumn<int>("data_bits");
  QTest::addColumn<int>("stop_bits");
  QTest::addColumn<int>("parity");
  QTest::addColumn<LineSettings>("settings");
  QTest::addColumn<speed_t>("speed");
  QTest::addColumn<tcflag_t>("cflag");  // character size, stop bits and parity

  // List indices: baud "300".."115200", data bits "8" "7" "6", stop bits
  // "1" "1.5" "2", parity "N 无" "O 奇" "E 偶" "M 标志" "S 空白".
  QTest::addRow("stored defaults: COM1 9600 8N1") << 0 << 5 << 0 << 0 << 0 << LineSettings{1, 9600, 8, StopBits::kOne, Parity::kNone}
                                                  << speed_t(B9600) << tcflag_t(CS8);
  QTest::addRow("COM7 115200 7E2") << 6 << 9 << 1 << 2 << 2 << LineSettings{7, 115200, 7, StopBits::kTwo, Parity::kEven}
                                   << speed_t(B115200) << tcflag_t(CS7 | CSTOPB | PARENB);
  QTest::addRow("COM30 300 6O1") << 29 << 0 << 2 << 0 << 1 << LineSettings{30, 300, 6, StopBits::kOne, Parity::kOdd} << speed_t(B300)
                                 << tcflag_t(CS6 | PARENB | PARODD);
}

void TestSerialLink::toggleOpensWithTheListsAndCloses() {
  QFETCH(int, port);
  QFETCH(int, baud);
  QFETCH(int, data_bits);
  QFETCH(int, stop_bits);
  QFETCH(int, parity);
  QFETCH(LineSettings, settings);
  QFETCH(speed_t, speed);
  QFETCH(tcflag_t, cflag);
  SerialWindow w;
  QVERIFY(w.IsValid());
  QVERIFY(w.Pin(port + 1, w.Device().SlavePath()));
  const int indices[] = {port, baud, data_bits, stop_bits, parity};
  for (int i = 0; i < 5; ++i) w.Find<QComboBox>(kLists[i])->setCurrentIndex(indices[i]);
  auto* button = w.Find<QPushButton>("按钮_打开串口");
  auto* serial = w.Find<quorvel::SerialPort>("端口1");

  button->click();
  VerifyPortGroup(w, true);
  QVERIFY(w.Window().Port().PortIsOpen());
  QVERIFY(serial->IsOpen());
  QCOMPARE(serial->CurrentLineSettings(), settings);
  // What reached the device (data bits and parity kept for the pty by
  // pty_keeps_line_bits.cpp, linked into this test).
  termios tio{};
  QCOMPARE(tcgetattr(w.Device().Slave(), &tio), 0);
  QCOMPARE(cfgetospeed(&tio), speed);
  QCOMPARE(tio.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR), cflag);

  button->click();
  VerifyPortGroup(w, false);
  QVERIFY(!w.Window().Port().PortIsOpen());
  QVERIFY(!serial->IsOpen());
  // The lists still show what the port was opened with.
  for (int i = 0; i < 5; ++i) QCOMPARE(w.Find<QComboBox>(kLists[i])->currentIndex(), indices[i]);
}

void TestSerialLink::failedOpenLeavesThePortClosed() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  QVERIFY(w.Pin(1, w.Nowhere()));
  MessageBoxCatcher boxes;
  w.Find<QPushButton>("按钮_打开串口")->click();
  QCOMPARE(boxes.Seen(), QStringList{QStringLiteral("错误|端口打开失败！")});
  VerifyPortGroup(w, false);
  QVERIFY(!w.Find<quorvel::SerialPort>("端口1")->IsOpen());
  // The lists were copied all the same.
  QCOMPARE(w.Find<quorvel::SerialPort>("端口1")->CurrentLineSettings(), (LineSettings{1, 9600, 8, StopBits::kOne, Parity::kNone}));
}

void TestSerialLink::portListTipsFollowThePins() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  auto* list = w.Find<quorvel::PortList>("组合框_端口");
  QVERIFY(list != nullptr);
  QCOMPARE(list->count(), 30);
  const QString device = QFileInfo(w.Device().SlavePath()).canonicalFilePath();

  list->showPopup();
  QCOMPARE(list->itemData(0, Qt::ToolTipRole).toString(), device);
  QCOMPARE(list->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("无设备"));
  QCOMPARE(list->itemData(29, Qt::ToolTipRole).toString(), QStringLiteral("无设备"));
  list->hidePopup();

  // Looked up afresh at every opening.
  QVERIFY(w.Pin(1, w.Nowhere()));
  QVERIFY(w.Pin(30, w.Device().SlavePath()));
  list->showPopup();
  QCOMPARE(list->itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("无设备"));
  QCOMPARE(list->itemData(29, Qt::ToolTipRole).toString(), device);
  list->hidePopup();
}

void TestSerialLink::lostDeviceClosesOnceWithOneMessage() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Find<QPushButton>("按钮_打开串口")->click();
  VerifyPortGroup(w, true);

  MessageBoxCatcher boxes;
  w.Device().CloseMaster();
  QTRY_COMPARE_WITH_TIMEOUT(boxes.Seen().size(), 1, 10000);
  QCOMPARE(boxes.Seen().front(), QStringLiteral("错误|串口已断开！"));
  VerifyPortGroup(w, false);
  QVERIFY(!w.Window().Port().PortIsOpen());
  QTest::qWait(500);
  QCOMPARE(boxes.Seen().size(), 1);
}

// A long send is still queued when the port is closed; the far end never
// reads. The window shows the port closed and goes on for the 2 s the close
// waits; TX counted the whole send, and comes down to what went out.
void TestSerialLink::closingMidSendCountsOnlyWhatWentOut() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Find<QRadioButton>("单选框_ASCII发送")->click();
  QString text(200000, QLatin1Char('A'));
  for (int i = 0; i < text.size(); ++i) text[i] = QLatin1Char(static_cast<char>('A' + i % 26));
  w.Find<QLineEdit>("编辑框_发送")->setText(text);
  w.Find<QPushButton>("按钮_发送")->click();  // opens COM1 first
  QVERIFY(w.Window().Port().PortIsOpen());
  QCOMPARE(w.TxPanel(), QStringLiteral("TX:200000"));
  QTest::qWait(300);

  // The close waits up to 2 s for the queue; the window goes on meanwhile:
  // what was posted before the click runs before the click returns.
  bool closing = false;
  int ran_while_closing = 0;
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] { ran_while_closing += closing ? 1 : 0; });
  ticks.start(5);
  QElapsedTimer clock;
  clock.start();
  closing = true;
  w.Find<QPushButton>("按钮_打开串口")->click();
  closing = false;
  const qint64 close_ms = clock.elapsed();
  ticks.stop();
  QVERIFY2(close_ms >= 1500, qPrintable(QStringLiteral("the close took %1 ms").arg(close_ms)));
  QVERIFY(ran_while_closing > 0);
  VerifyPortGroup(w, false);
  const std::int64_t tx = w.Window().State().Counters.TxCount();
  QCOMPARE(w.TxPanel(), QStringLiteral("TX:%1").arg(tx));
  const std::string arrived = w.Device().ReadMaster(200000, 1000);
  QVERIFY(!arrived.empty());
  QVERIFY(arrived.size() < 200000);
  QCOMPARE(tx, static_cast<std::int64_t>(arrived.size()));
  QVERIFY(arrived == text.left(static_cast<qsizetype>(arrived.size())).toStdString());
}

// The device sent before the port was opened: what the driver held is shown
// first, nothing of it discarded by the open.
void TestSerialLink::bytesWrittenBeforeTheOpenAreShown() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  QVERIFY(w.Device().MakeRaw());
  QVERIFY(w.Device().WriteMaster("\x11\x22\x33\x44"));
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(w.Window().Port().PortIsOpen());
  QVERIFY(w.Device().WriteMaster("\xAA\xBB"));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:6"), 10000);
  QCOMPARE(w.Log(), std::string("11 22 33 44 AA BB "));
}

void TestSerialLink::receivedBytesInHexDisplay() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(w.Window().Port().PortIsOpen());

  QVERIFY(w.Device().WriteMaster("\x01\x03\x10"));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:3"), 10000);
  QCOMPARE(w.Log(), std::string("01 03 10 "));
  const auto* log = w.Find<quorvel::LogView>("超级编辑框1");
  QCOMPARE(log->StyleAt(0), w.Window().State().RxStyle);
  QCOMPARE(log->StyleAt(8), w.Window().State().RxStyle);
  QCOMPARE(w.Window().State().Counters.RxCount(), 3);
}

void TestSerialLink::eachKindOfTextHasItsStyle() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(w.Window().Port().PortIsOpen());
  w.Find<QLineEdit>("编辑框_发送")->setText(QStringLiteral("0A"));
  w.Find<QPushButton>("按钮_发送")->click();
  QVERIFY(w.Device().WriteMaster("\x0B"));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:1"), 10000);
  w.Find<QPlainTextEdit>("编辑框_循环")->setPlainText(QStringLiteral("0C"));
  auto* copy = w.Find<QWidget>("透明标签1");
  QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());

  // Every kind in 宋体, 11 points, no effects: sent text green, received
  // blue, the copied list grey.
  auto style = [](std::uint32_t colour) {
    quorvel::TextStyle expected;
    expected.font_name = G(u8"宋体");
    expected.size_pt = 11;
    expected.colour = colour;
    return expected;
  };
  const std::string log = w.Log();
  const auto* view = w.Find<quorvel::LogView>("超级编辑框1");
  QVERIFY2(log.find("0A") != std::string::npos && log.find("0B ") != std::string::npos &&
               log.find("0C") != std::string::npos,
           log.c_str());
  QCOMPARE(view->StyleAt(static_cast<qint64>(log.find("0A"))), style(0x008000));
  QCOMPARE(view->StyleAt(static_cast<qint64>(log.find("0B "))), style(0xFF0000));
  QCOMPARE(view->StyleAt(static_cast<qint64>(log.find("0C"))), style(0x808080));
}

void TestSerialLink::textDisplayJoinsACharacterSplitAcrossWrites() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Find<QRadioButton>("单选框_ASCII显示")->click();
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(w.Window().Port().PortIsOpen());

  const std::string character = G(u8"读");
  QVERIFY(w.Device().WriteMaster("A" + character.substr(0, 1)));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:2"), 10000);
  QCOMPARE(w.Log(), std::string("A"));
  QVERIFY(w.Device().WriteMaster(character.substr(1) + "B"));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:4"), 10000);
  QCOMPARE(w.Log(), "A" + character + "B");
  QCOMPARE(w.Find<quorvel::LogView>("超级编辑框1")->StyleAt(1), w.Window().State().RxStyle);
}

void TestSerialLink::lineWrapStartsANewLineAfterAPause() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  QCOMPARE(w.Window().State().WrapIntervalMs, 50);
  w.Find<QCheckBox>("选择框_自动换行")->click();
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(w.Window().Port().PortIsOpen());

  QVERIFY(w.Device().WriteMaster("\x01\x02"));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:2"), 10000);
  // The tick, 50 ms after the first byte, stops the timer.
  auto* timer = w.Find<quorvel::PeriodTimer>("时钟_换行");
  QTRY_COMPARE_WITH_TIMEOUT(timer->Period(), 0, 10000);
  QVERIFY(w.Device().WriteMaster("\x03\x04"));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:4"), 10000);
  QCOMPARE(w.Log(), std::string("01 02 \r\n03 04 "));
}

// In text display the timed wrap starts a line only where one is open:
// lines the device ends itself get no empty line after them, a CR and its
// LF split around a pause make one break, and after a clear the log does
// not start with an empty line.
void TestSerialLink::textWrapAddsNoEmptyLines() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Find<QRadioButton>("单选框_ASCII显示")->click();
  w.Find<QCheckBox>("选择框_自动换行")->click();
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(w.Window().Port().PortIsOpen());
  auto* timer = w.Find<quorvel::PeriodTimer>("时钟_换行");
  long long received = 0;
  auto device_sends = [&](const std::string& bytes) {
    QVERIFY(w.Device().WriteMaster(bytes));
    received += static_cast<long long>(bytes.size());
    QTRY_COMPARE_WITH_TIMEOUT(w.Window().State().Counters.RxCount(), received, 10000);
    // Past the interval: the wrap is due before the next bytes.
    QTRY_COMPARE_WITH_TIMEOUT(timer->Period(), 0, 10000);
  };
  for (const char* piece : {"aa\r\n", "bb\r\n", "cc\r", "\n", "dd", "ee"}) device_sends(piece);
  QCOMPARE(w.Log(), std::string("aa\r\nbb\r\ncc\r\ndd\r\nee"));

  QTest::mouseClick(w.Find<QPushButton>("清除显示按钮"), Qt::LeftButton);
  received = 0;
  device_sends("ff");
  QCOMPARE(w.Log(), std::string("ff"));

  // Hexadecimal display breaks the line as it always did.
  w.Find<QRadioButton>("单选框_16显示")->click();
  device_sends("\x01");
  device_sends("\x02");
  QCOMPARE(w.Log(), std::string("ff\r\n01 \r\n02 "));
}

// Received data always goes at the end of the log: a selection made while
// the device talks stays selected and whole, and a caret put at the top
// does not put newer data before older.
void TestSerialLink::receivedDataGoesAtTheEnd() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Find<QPushButton>("按钮_打开串口")->click();
  QVERIFY(w.Window().Port().PortIsOpen());
  auto* log = w.Find<quorvel::LogView>("超级编辑框1");
  QVERIFY(w.Device().WriteMaster("0123456789"));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:10"), 10000);
  log->Select(0, 14);
  QCOMPARE(log->SelectedText(), std::string("30 31 32 33 34"));
  QVERIFY(w.Device().WriteMaster("ZZ"));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:12"), 10000);
  QCOMPARE(w.Log(), std::string("30 31 32 33 34 35 36 37 38 39 5A 5A "));
  QCOMPARE(log->SelectedText(), std::string("30 31 32 33 34"));

  log->setFocus();
  QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
  QVERIFY(w.Device().WriteMaster("BBBB"));
  QTRY_COMPARE_WITH_TIMEOUT(w.RxPanel(), QStringLiteral("RX:16"), 10000);
  QCOMPARE(w.Log(), std::string("30 31 32 33 34 35 36 37 38 39 5A 5A 42 42 42 42 "));
  QCOMPARE(log->CaretPosition(), 0);
}

void TestSerialLink::wrapIntervalHintPointsAtTheBox() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.Window()));
  auto* box = w.Find<QLineEdit>("编辑框1");
  auto* group = w.Find<QGroupBox>("分组框3");
  auto* tip = w.Find<quorvel::BalloonTip>("气球提示框1");
  const QPoint frame = w.Window().frameGeometry().topLeft();
  const QPoint expected(frame.x() + group->x() + box->x() + 15, frame.y() + group->y() + box->y() + 30);

  QTest::mousePress(box, Qt::LeftButton);
  QVERIFY(tip->IsShown());
  QCOMPARE(tip->Text(), QStringLiteral("换行间隔：毫秒"));
  QCOMPARE(tip->PointedAt(), expected);
  QTest::mouseRelease(box, Qt::LeftButton);

  // A second press shows the same hint again and restarts its 3000 ms,
  // also when it comes quickly as a double click; it goes by itself.
  const std::pair<const char*, int> presses[] = {{"press", 1000}, {"double click", 2000}};
  for (const auto& [press, after_ms] : presses) {
    QTest::qWait(after_ms);
    if (qstrcmp(press, "press") == 0) {
      QTest::mousePress(box, Qt::LeftButton);
    } else {
      QTest::mouseDClick(box, Qt::LeftButton);
    }
    QTest::mouseRelease(box, Qt::LeftButton);
    QVERIFY2(tip->IsShown(), press);
    QCOMPARE(tip->Text(), QStringLiteral("换行间隔：毫秒"));
  }
  // Past 3000 ms after the press before the double click.
  QTest::qWait(1500);
  QVERIFY(tip->IsShown());
  QTRY_VERIFY_WITH_TIMEOUT(!tip->IsShown(), 10000);
}

QTEST_MAIN(TestSerialLink)
#include "tst_serial_link.moc"
