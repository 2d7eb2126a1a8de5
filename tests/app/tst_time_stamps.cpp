#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "gbk_literal.h"
#include "log/log_view.h"
#include "serial_window.h"
#include "settings/settings_store.h"

using quorvel::test::G;
using quorvel::test::SerialWindow;

namespace {

// The clock the tests give the window: 10:00:00.001 at its first reading,
// one millisecond later at each further one, so each stamp tells which
// reading it came from.
struct FakeClock {
  std::int64_t readings = 0;
  std::int64_t operator()() { return 36'000'000 + ++readings; }
};

void UseFakeClock(quorvel::MainWindow& window, FakeClock& clock) {
  window.State().Stamps.ms_of_day = [&clock] { return clock(); };
}

QAction* StampsAction(const quorvel::MainWindow& window) {
  return window.findChild<QAction*>(QStringLiteral("动作_时间戳"));
}

// A window over a pseudo-terminal pinned as COM1, reading FakeClock, with
// time stamps turned on.
struct StampedWindow {
  SerialWindow w;
  FakeClock clock;

  StampedWindow() {
    UseFakeClock(w.Window(), clock);
    StampsAction(w.Window())->trigger();
  }
  bool Open() {
    w.Find<QPushButton>("按钮_打开串口")->click();
    return w.Window().Port().PortIsOpen();
  }
  // The far end writes `bytes`; true once the window has counted
  // `received` bytes in all.
  bool Receive(const std::string& bytes, qsizetype received) {
    if (!w.Device().WriteMaster(bytes)) return false;
    return QTest::qWaitFor([&] { return w.RxPanel() == QStringLiteral("RX:%1").arg(received); }, 10000);
  }
};

}  // namespace

// Time stamps at the start of each line of data in the log, over a
// pseudo-terminal pinned as COM1.
class TestTimeStamps : public QObject {
  Q_OBJECT

 private slots:
  void receivedLinesAreStamped_data();
  void receivedLinesAreStamped();
  void sentLinesAreStamped();
  void offWritesNoStamps();
  void stampsHaveAStyleOfTheirOwn();
  void theChoiceIsWrittenOnlyWhenChangedAndRestored();
};

void TestTimeStamps::receivedLinesAreStamped_data() {
  QTest::addColumn<bool>("text_display");
  QTest::addColumn<bool>("wrap");
  QTest::addColumn<QByteArrayList>("writes");  // each waited for, 300 ms apart
  QTest::addColumn<std::string>("expected");
  QTest::addRow("hex: the first byte of the log starts a line")
      << false << false << QByteArrayList{"\x01\x02"} << std::string("[10:00:00.001] 01 02 ");
  QTest::addRow("hex: data without a break keeps one stamp")
      << false << false << QByteArrayList{"\x01", "\x02"} << std::string("[10:00:00.001] 01 02 ");
  QTest::addRow("hex: the timed wrap starts a stamped line")
      << false << true << QByteArrayList{"\x01\x02", "\x03"} << std::string("[10:00:00.001] 01 02 \r\n[10:00:00.002] 03 ");
  QTest::addRow("text: a received CR LF starts a line")
      << true << false << QByteArrayList{"A\r\nB"} << std::string("[10:00:00.001] A\r\n[10:00:00.001] B");
  QTest::addRow("text: a break at the end waits for the next data")
      << true << false << QByteArrayList{"A\n", "B"} << std::string("[10:00:00.001] A\r\n[10:00:00.002] B");
  QTest::addRow("text: an empty line gets no stamp")
      << true << false << QByteArrayList{"A\r\n\r\nB"} << std::string("[10:00:00.001] A\r\n\r\n[10:00:00.001] B");
  QTest::addRow("text: GBK after a lone CR")
      << true << false << QByteArrayList{QByteArray::fromStdString(G(u8"读\r写"))}
      << G(u8"[10:00:00.001] 读\r\n[10:00:00.001] 写");
}

void TestTimeStamps::receivedLinesAreStamped() {
  QFETCH(bool, text_display);
  QFETCH(bool, wrap);
  QFETCH(QByteArrayList, writes);
  QFETCH(std::string, expected);
  StampedWindow s;
  QVERIFY(s.w.IsValid());
  if (text_display) s.w.Find<QRadioButton>("单选框_ASCII显示")->click();
  if (wrap) s.w.Find<QCheckBox>("选择框_自动换行")->click();
  QVERIFY(s.Open());

  qsizetype received = 0;
  for (const QByteArray& bytes : writes) {
    if (received > 0) QTest::qWait(300);  // well past the 50 ms wrap interval
    received += bytes.size();
    QVERIFY(s.Receive(bytes.toStdString(), received));
  }
  QCOMPARE(s.w.Log(), expected);
}

void TestTimeStamps::sentLinesAreStamped() {
  StampedWindow s;
  QVERIFY(s.w.IsValid());
  QVERIFY(s.Open());
  s.w.Find<QCheckBox>("CRC选择框")->click();  // no CRC: the frame is the text
  s.w.Find<QLineEdit>("编辑框_发送")->setText(QStringLiteral("0A 0B"));
  s.w.Find<QPushButton>("按钮_发送")->click();
  QCOMPARE(s.w.Log(), std::string("\r\n[10:00:00.001] 0A 0B\r\n"));
  // What comes back starts a line of its own after the sent one.
  QVERIFY(s.Receive("\x0C", 1));
  QCOMPARE(s.w.Log(), std::string("\r\n[10:00:00.001] 0A 0B\r\n[10:00:00.002] 0C "));
  // The device received the frame alone.
  QCOMPARE(s.w.Device().ReadMaster(2, 5000), std::string("\x0A\x0B"));
}

void TestTimeStamps::offWritesNoStamps() {
  StampedWindow s;
  QVERIFY(s.w.IsValid());
  QAction* stamps = StampsAction(s.w.Window());
  QVERIFY(stamps->isChecked());
  stamps->trigger();  // off again
  QVERIFY(!stamps->isChecked());
  QVERIFY(s.Open());
  QVERIFY(s.Receive("\x01", 1));
  s.w.Find<QPushButton>("按钮_发送")->click();
  QCOMPARE(s.w.Log(), std::string("01 \r\n01 03 10 00 00 25 D1 80\r\n"));
}

void TestTimeStamps::stampsHaveAStyleOfTheirOwn() {
  StampedWindow s;
  QVERIFY(s.w.IsValid());
  QVERIFY(s.Open());
  QVERIFY(s.Receive("\x01", 1));
  QCOMPARE(s.w.Log(), std::string("[10:00:00.001] 01 "));
  const auto* view = s.w.Find<quorvel::LogView>("超级编辑框1");
  // A light grey in 宋体 11 points, then the received byte in blue.
  quorvel::TextStyle stamp;
  stamp.font_name = G(u8"宋体");
  stamp.size_pt = 11;
  stamp.colour = 0xA0A0A0;
  QCOMPARE(view->StyleAt(0), stamp);
  QCOMPARE(view->StyleAt(14), stamp);
  QCOMPARE(view->StyleAt(15).colour, 0xFF0000u);
}

void TestTimeStamps::theChoiceIsWrittenOnlyWhenChangedAndRestored() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const std::string config = dir.filePath(QStringLiteral("peizhi.ini")).toStdString();
  auto read = [&] { return quorvel::SettingsStore(config).ReadSetting(G(u8"显示"), G(u8"时间戳"), "<absent>"); };
  {
    quorvel::MainWindow window(config);
    QVERIFY(!window.State().Stamps.on);
    QCOMPARE(read(), std::string("<absent>"));
    StampsAction(window)->trigger();
    QVERIFY(window.State().Stamps.on);
    QCOMPARE(read(), std::string("1"));
  }
  {
    quorvel::MainWindow window(config);
    QVERIFY(window.State().Stamps.on);
    QVERIFY(StampsAction(window)->isChecked());
    StampsAction(window)->trigger();
    QCOMPARE(read(), std::string("0"));
  }
  quorvel::MainWindow window(config);
  QVERIFY(!window.State().Stamps.on);
}

QTEST_MAIN(TestTimeStamps)
#include "tst_time_stamps.moc"
