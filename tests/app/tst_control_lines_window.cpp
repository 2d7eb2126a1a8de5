/*
 * Drives the main window over a pseudo-terminal whose modem lines the pty_modem helpers set, read
 * and record. It checks that the line actions, the lamps and the stored settings stay in step for
 * DTR, RTS, flow control, reset and BREAK. Each test builds a SerialWindow and opens the port
 * through its open button. It then compares modem::Dtr and modem::Rts, the recorded line events
 * and the values read back from the settings store. init switches the line emulation on before
 * every test and cleanup switches it off after.
 */
#include <sys/ioctl.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "app/control_lines_panel.h"
#include "app/main_window.h"
#include "modal_helpers.h"
#include "platform/click_label.h"
#include "platform/gbk_codec.h"
#include "pty_modem_lines.h"
#include "serial_window.h"
#include "settings/settings_store.h"

using quorvel::ControlLines;
using quorvel::test::MessageBoxCatcher;
using quorvel::test::SerialWindow;
namespace modem = quorvel::test::pty_modem;

namespace {

// Reads one key from the port section of the window's live settings, with section and key
// converted to GBK. "-" comes back for a key that was never written, which lets the tests tell
// "unwritten" from any stored value.
std::string PortSetting(quorvel::MainWindow& window, const char* key) {
  return window.State().Settings.ReadSetting(quorvel::ToGbk(QStringLiteral("端口")), quorvel::ToGbk(QString::fromUtf8(key)),
                                             "-");
}

// The same button closes an open port (see the close near the end of the lamps test), so each call
// toggles the port and reports the state it ends in.
bool Open(SerialWindow& w) {
  w.Find<QPushButton>("按钮_打开串口")->click();
  return w.Window().Port().PortIsOpen();
}

// A lamp counts as lit only while its style sheet contains this colour value; any other style, an
// empty one included, reads as unlit.
bool Lit(const QLabel* lamp) { return lamp->styleSheet().contains(QStringLiteral("#30B030")); }

}  // namespace

// The control lines through the main window: its menu actions, its lamps
// and its settings, over a pseudo-terminal pinned as COM1 whose modem lines
// pty_modem_lines.cpp answers.
class TestControlLinesWindow : public QObject {
  Q_OBJECT

 private slots:
  void init() { modem::Enable(true); }
  void cleanup() { modem::Enable(false); }
  void theLevelsChosenAreKeptAndAppliedAtTheNextStart();
  void lampsFollowTheLinesAndDtrAndRtsToggle();
  void resetAndBreakRunFromTheirActions();
  void rtsIsTheDriversUnderRtsCts();
  void aPortWithoutModemLinesSaysSoInTheStatusBar();
};

void TestControlLinesWindow::theLevelsChosenAreKeptAndAppliedAtTheNextStart() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  QVERIFY(Open(w));
  QVERIFY(modem::Dtr() && modem::Rts());
  // Opening with the defaults raises DTR and RTS but writes none of these keys.
  for (const char* key : {"流控", "DTR", "RTS", "复位线", "复位毫秒", "BREAK毫秒"}) {
    QCOMPARE(PortSetting(w.Window(), key), std::string("-"));  // nothing written unasked
  }
  // Toggling DTR drops only that line and stores "0" under DTR alone; RTS stays unwritten.
  w.Find<QAction>("动作_DTR")->trigger();
  QVERIFY(!modem::Dtr());
  QVERIFY(modem::Rts());
  QCOMPARE(PortSetting(w.Window(), "DTR"), std::string("0"));
  QCOMPARE(PortSetting(w.Window(), "RTS"), std::string("-"));
  w.Find<QAction>("动作_流控XONXOFF")->trigger();
  QCOMPARE(PortSetting(w.Window(), "流控"), std::string("2"));

  w.Restart();
  // Emulation is switched on again after the restart, before the reopen, so the stored levels have
  // modem lines to be applied to.
  modem::Enable(true);
  QVERIFY(Open(w));
  QVERIFY(!modem::Dtr());
  QVERIFY(modem::Rts());
  QVERIFY(!w.Find<QAction>("动作_DTR")->isChecked());
  QVERIFY(w.Find<QAction>("动作_流控XONXOFF")->isChecked());
}

void TestControlLinesWindow::lampsFollowTheLinesAndDtrAndRtsToggle() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  w.Window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&w.Window()));
  auto* cts = w.Find<QLabel>("灯_CTS");
  auto* dtr = w.Find<quorvel::ClickLabel>("灯_DTR");
  QVERIFY(!cts->isVisible());  // only while the port is open
  QVERIFY(Open(w));
  QTRY_VERIFY(cts->isVisible());
  QTRY_VERIFY(Lit(dtr));
  QVERIFY(!Lit(cts));
  modem::SetStatus(TIOCM_CTS | TIOCM_RI);
  // The lamp change is awaited for up to 1000 ms. After that, RI must be lit as well, while DSR,
  // which is not in the status mask, stays unlit.
  QTRY_VERIFY_WITH_TIMEOUT(Lit(cts), 1000);
  QVERIFY(Lit(w.Find<QLabel>("灯_RI")));
  QVERIFY(!Lit(w.Find<QLabel>("灯_DSR")));
  // The click moves the line at once, so DTR is checked without waiting; only the lamp's colour is
  // awaited.
  QTest::mouseClick(dtr, Qt::LeftButton);
  QVERIFY(!modem::Dtr());
  QTRY_VERIFY(!Lit(dtr));
  QCOMPARE(PortSetting(w.Window(), "DTR"), std::string("0"));
  w.Find<QPushButton>("按钮_打开串口")->click();  // closes
  QVERIFY(!cts->isVisible());
}

void TestControlLinesWindow::resetAndBreakRunFromTheirActions() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  auto* reset = w.Find<QAction>("动作_复位");
  auto* send_break = w.Find<QAction>("动作_BREAK");
  QVERIFY(!reset->isEnabled());
  QVERIFY(!send_break->isEnabled());
  // Replaces the dialog with an asker that copies the current lines and changes only reset_ms to
  // 60. The settings action then writes the reset length and leaves the BREAK length unwritten.
  auto* panel = w.Window().findChild<quorvel::ControlLinesPanel*>(QStringLiteral("controlLinesPanel"));
  panel->SetLengthsAsker([](const ControlLines& lines, QWidget*) {
    ControlLines chosen = lines;
    chosen.reset_ms = 60;
    return std::optional<ControlLines>(chosen);
  });
  w.Find<QAction>("动作_控制线设置")->trigger();
  QCOMPARE(PortSetting(w.Window(), "复位毫秒"), std::string("60"));
  QCOMPARE(PortSetting(w.Window(), "BREAK毫秒"), std::string("-"));
  QVERIFY(Open(w));
  QVERIFY(reset->isEnabled());
  modem::ClearEvents();
  reset->trigger();
  send_break->trigger();
  // Four events are expected: DTR dropped, BREAK on, DTR raised again, BREAK off. The reset's
  // raise lands inside the BREAK.
  QTRY_COMPARE(modem::Events().size(), std::size_t{4});
  const std::vector<modem::Event> events = modem::Events();
  QVERIFY(!events[0].dtr && events[0].kind == modem::Event::kLines);
  QCOMPARE(events[1].kind, modem::Event::kBreakOn);
  QVERIFY(events[2].dtr && events[2].kind == modem::Event::kLines);  // 60 ms, before the BREAK's end
  QCOMPARE(events[3].kind, modem::Event::kBreakOff);
  // The reset pulse may be 40 to 80 ms long; for example, drop at 100 ms and raise at 158 ms gives
  // |58-60| = 2.
  QVERIFY(std::abs(events[2].ms - events[0].ms - 60) <= 20);
}

void TestControlLinesWindow::rtsIsTheDriversUnderRtsCts() {
  SerialWindow w;
  QVERIFY(w.IsValid());
  // With RTS/CTS chosen before the open, the RTS action is disabled and the port opens with RTS
  // low. Switching to no flow control enables the action again and raises RTS.
  w.Find<QAction>("动作_流控RTSCTS")->trigger();
  QVERIFY(!w.Find<QAction>("动作_RTS")->isEnabled());
  QVERIFY(Open(w));
  QVERIFY(modem::Dtr());
  QVERIFY(!modem::Rts());  // not set by the program
  w.Find<QAction>("动作_流控无")->trigger();
  QVERIFY(w.Find<QAction>("动作_RTS")->isEnabled());
  QVERIFY(modem::Rts());
}

// No message box, no closed port: the third panel says it, the data goes.
void TestControlLinesWindow::aPortWithoutModemLinesSaysSoInTheStatusBar() {
  // init switched emulation on; it is switched off so the port opens without modem lines.
  modem::Enable(false);
  SerialWindow w;
  QVERIFY(w.IsValid());
  MessageBoxCatcher boxes;
  QVERIFY(Open(w));
  QCOMPARE(w.Find<QLabel>("panel2")->text(), QStringLiteral("此端口没有控制线（DTR、RTS、CTS等），数据照常收发"));
  QVERIFY(!w.Find<QAction>("动作_复位")->isEnabled());
  // Sending must still deliver 8 bytes to the master end within 5000 ms, and two bytes written
  // back must raise the RX count to 2.
  w.Find<QPushButton>("按钮_发送")->click();
  QCOMPARE(w.Device().ReadMaster(8, 5000).size(), std::size_t{8});
  QVERIFY(w.Device().WriteMaster("\x01\x02"));
  QTRY_COMPARE(w.RxPanel(), QStringLiteral("RX:2"));
  QVERIFY(w.Window().Port().PortIsOpen());
  QCOMPARE(boxes.Seen(), QStringList());
}

QTEST_MAIN(TestControlLinesWindow)
#include "tst_control_lines_window.moc"
