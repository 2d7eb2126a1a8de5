/*
 * Tests how SerialPort's line control drives and reads a device's modem lines, using a
 * pseudo-terminal pinned as COM1. Each test builds a Com1, which links the pty slave as ports/COM1
 * under a temporary settings folder and sets 9600 8N1. It then sets ControlLines before or after
 * PortOpen and checks the result through the pty_modem helpers (Dtr, Rts, Events, SetStatus) or
 * through the slave's termios. Order matters: Com1 turns the modem answers on or off before any
 * open, and ClearEvents runs after the open so that only the pulse under test is recorded. Timed
 * checks allow 20 ms either way.
 */
#include <sys/ioctl.h>
#include <termios.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "pty_modem_lines.h"
#include "pty_pair.h"
#include "serial/serial_port.h"

using quorvel::ControlLines;
using quorvel::FlowControl;
using quorvel::LineSettings;
using quorvel::Parity;
using quorvel::ResetLine;
using quorvel::SerialPort;
using quorvel::StopBits;
using quorvel::test::PtyPair;
namespace modem = quorvel::test::pty_modem;

// Declared so that addColumn and QFETCH can carry these enums as test data.
Q_DECLARE_METATYPE(FlowControl)
Q_DECLARE_METATYPE(ResetLine)

namespace {

// A pseudo-terminal pinned as COM1 of a port set to 9600 8N1, the modem
// lines answered by pty_modem_lines.cpp unless `with_lines` is false.
struct Com1 {
  // Runs before the port can see the device, so every test starts with no status bits set and with
  // the modem answers on or off as asked.
  explicit Com1(bool with_lines = true) {
    modem::Enable(with_lines);
    modem::SetStatus(0);
    QDir(dir.path()).mkdir(QStringLiteral("ports"));
    // pinned stays false when openpty failed or the link could not be made, and every test checks
    // it first; port number 1 in the settings below names this link.
    pinned = pty.IsValid() && QFile::link(pty.SlavePath(), dir.filePath(QStringLiteral("ports/COM1")));
    port.SetSettingsFolder(dir.path());
    port.SetLineSettings(LineSettings{1, 9600, 8, StopBits::kOne, Parity::kNone});
  }
  // Leaves the modem answers off after each test, whatever with_lines was.
  ~Com1() { modem::Enable(false); }

  // The flags of the device's termios that flow control sets.
  tcflag_t FlowFlags() const {
    termios tio{};
    // A separate descriptor on the slave reads the termios as the port left it; O_NOCTTY keeps the
    // pty from becoming the test's controlling terminal.
    const int fd = ::open(QFile::encodeName(pty.SlavePath()).constData(), O_RDWR | O_NOCTTY);
    ::tcgetattr(fd, &tio);
    ::close(fd);
    // All other bits are masked off, so the result is CRTSCTS, IXON|IXOFF or 0, matching the flags
    // column of flowControlReachesTheTermios_data.
    return (tio.c_cflag & CRTSCTS) | (tio.c_iflag & (IXON | IXOFF));
  }

  QTemporaryDir dir;
  PtyPair pty;
  bool pinned = false;
  SerialPort port;
};

// Only dtr, rts and flow are set; the reset and break fields keep their defaults.
ControlLines Lines(bool dtr, bool rts, FlowControl flow = FlowControl::kNone) {
  ControlLines lines;
  lines.dtr = dtr;
  lines.rts = rts;
  lines.flow = flow;
  return lines;
}

}  // namespace

class TestControlLines : public QObject {
  Q_OBJECT

 private slots:
  void levelsAfterEveryOpen_data();
  void levelsAfterEveryOpen();
  void levelsFollowAChangeWhileOpen();
  void resetPulsesTheLineForItsLength_data();
  void resetPulsesTheLineForItsLength();
  void breakLastsItsLength();
  void flowControlReachesTheTermios_data();
  void flowControlReachesTheTermios();
  void statusLinesAreReadAsTheyChange();
  void aDeviceWithoutModemLinesStillCarriesData();
};

void TestControlLines::levelsAfterEveryOpen_data() {
  QTest::addColumn<bool>("dtr");
  QTest::addColumn<bool>("rts");
  QTest::addColumn<FlowControl>("flow");
  // In every row rts_seen equals rts; the RTS/CTS row checks that RTS stays down when the port
  // leaves it to the driver.
  QTest::addColumn<bool>("rts_seen");  // what the device's RTS shows
  QTest::addRow("both on, as an open does by default") << true << true << FlowControl::kNone << true;
  QTest::addRow("both off: a board that resets on DTR is not held") << false << false << FlowControl::kNone << false;
  QTest::addRow("DTR only") << true << false << FlowControl::kNone << false;
  QTest::addRow("RTS only") << false << true << FlowControl::kXonXoff << true;
  QTest::addRow("RTS/CTS: RTS left to the driver") << false << false << FlowControl::kRtsCts << false;
}

// After PortOpen, and again after PortReopen (the reopen after a loss).
void TestControlLines::levelsAfterEveryOpen() {
  QFETCH(bool, dtr);
  QFETCH(bool, rts);
  QFETCH(FlowControl, flow);
  QFETCH(bool, rts_seen);
  Com1 com;
  QVERIFY(com.pinned);
  com.port.Control().SetControlLines(Lines(dtr, rts, flow));
  QVERIFY(com.port.PortOpen());
  QVERIFY(com.port.Control().Supported());
  QCOMPARE(modem::Dtr(), dtr);
  QCOMPARE(modem::Rts(), rts_seen);
  // The device comes back with the lines down, as a replugged adapter does.
  com.port.PortClose();
  // Clearing DTR and RTS with TIOCMBIC makes the reopen start from lowered lines, so the second
  // check passes only if PortReopen raises them again itself.
  int down = TIOCM_DTR | TIOCM_RTS;
  const int fd = ::open(QFile::encodeName(com.pty.SlavePath()).constData(), O_RDWR | O_NOCTTY);
  ::ioctl(fd, TIOCMBIC, &down);
  ::close(fd);
  QVERIFY(com.port.PortReopen());
  QCOMPARE(modem::Dtr(), dtr);
  QCOMPARE(modem::Rts(), rts_seen);
}

void TestControlLines::levelsFollowAChangeWhileOpen() {
  Com1 com;
  QVERIFY(com.pinned);
  QVERIFY(com.port.PortOpen());
  // No SetControlLines call was made, so this is the default: both lines raised at open.
  QVERIFY(modem::Dtr() && modem::Rts());
  // A change while open takes effect at once: the checks follow with no wait and no event
  // processing.
  com.port.Control().SetControlLines(Lines(false, true));
  QVERIFY(!modem::Dtr());
  QVERIFY(modem::Rts());
  com.port.Control().SetControlLines(Lines(false, false));
  QVERIFY(!modem::Rts());
}

void TestControlLines::resetPulsesTheLineForItsLength_data() {
  QTest::addColumn<ResetLine>("line");
  QTest::addColumn<bool>("set_level");
  QTest::addColumn<int>("ms");
  QTest::addRow("DTR, 100 ms") << ResetLine::kDtr << true << 100;
  QTest::addRow("RTS, 50 ms") << ResetLine::kRts << true << 50;
  QTest::addRow("DTR, 300 ms") << ResetLine::kDtr << true << 300;
  QTest::addRow("DTR set off: pulsed on") << ResetLine::kDtr << false << 100;
}

// The line goes to the other level, stays there for the length set and
// comes back; the other line does not move; the window's loop runs
// meanwhile.
void TestControlLines::resetPulsesTheLineForItsLength() {
  QFETCH(ResetLine, line);
  QFETCH(bool, set_level);
  QFETCH(int, ms);
  Com1 com;
  QVERIFY(com.pinned);
  // The line under test starts at set_level and the other line is held raised, so that its staying
  // up can be checked in both events; e.g. kRts with set_level true gives Lines(true, true).
  ControlLines lines = Lines(line == ResetLine::kDtr ? set_level : true, line == ResetLine::kRts ? set_level : true);
  lines.reset_line = line;
  lines.reset_ms = ms;
  com.port.Control().SetControlLines(lines);
  QVERIFY(com.port.PortOpen());
  // Drops the events the open recorded, so only the pulse's two edges remain.
  modem::ClearEvents();
  QSignalSpy ended(&com.port.Control(), &quorvel::LineControl::pulseEnded);
  QVERIFY(com.port.Control().PulseReset());
  // A second PulseReset while the first pulse runs is refused.
  QVERIFY(!com.port.Control().PulseReset());  // one at a time
  // QSignalSpy::wait runs the event loop, so the pulse's timer can fire; the limit is the pulse
  // length plus 2 s.
  QVERIFY(ended.wait(ms + 2000));
  const std::vector<modem::Event> events = modem::Events();
  QCOMPARE(events.size(), std::size_t{2});
  auto level = [&](const modem::Event& e) { return line == ResetLine::kDtr ? e.dtr : e.rts; };
  auto other = [&](const modem::Event& e) { return line == ResetLine::kDtr ? e.rts : e.dtr; };
  QCOMPARE(level(events[0]), !set_level);
  QCOMPARE(level(events[1]), set_level);
  QVERIFY(other(events[0]) && other(events[1]));
  // For the 100 ms row the edges may be 80 to 120 ms apart.
  const double length = events[1].ms - events[0].ms;
  QVERIFY2(std::abs(length - ms) <= 20, qPrintable(QStringLiteral("%1 ms").arg(length)));
}

void TestControlLines::breakLastsItsLength() {
  Com1 com;
  QVERIFY(com.pinned);
  ControlLines lines;
  // Only break_ms is set; every other field keeps its default.
  lines.break_ms = 250;
  com.port.Control().SetControlLines(lines);
  QVERIFY(com.port.PortOpen());
  modem::ClearEvents();
  QSignalSpy ended(&com.port.Control(), &quorvel::LineControl::pulseEnded);
  QVERIFY(com.port.Control().SendBreak());
  QVERIFY(ended.wait(3000));
  const std::vector<modem::Event> events = modem::Events();
  QCOMPARE(events.size(), std::size_t{2});
  QCOMPARE(events[0].kind, modem::Event::kBreakOn);
  QCOMPARE(events[1].kind, modem::Event::kBreakOff);
  const double length = events[1].ms - events[0].ms;
  QVERIFY2(std::abs(length - 250) <= 20, qPrintable(QStringLiteral("%1 ms").arg(length)));
}

void TestControlLines::flowControlReachesTheTermios_data() {
  QTest::addColumn<FlowControl>("flow");
  QTest::addColumn<uint>("flags");
  // Flags travel as uint and are compared with uint(FlowFlags()).
  QTest::addRow("无") << FlowControl::kNone << 0u;
  QTest::addRow("RTS/CTS") << FlowControl::kRtsCts << uint(CRTSCTS);
  QTest::addRow("XON/XOFF") << FlowControl::kXonXoff << uint(IXON | IXOFF);
}

// At open, and at once when chosen while open.
void TestControlLines::flowControlReachesTheTermios() {
  QFETCH(FlowControl, flow);
  QFETCH(uint, flags);
  Com1 com;
  QVERIFY(com.pinned);
  com.port.Control().SetControlLines(Lines(true, true, flow));
  QVERIFY(com.port.PortOpen());
  QCOMPARE(uint(com.FlowFlags()), flags);
  com.port.PortClose();

  // The second half opens with no flow control and chooses flow while open, so the termios must
  // change without a reopen.
  com.port.Control().SetControlLines(Lines(true, true, FlowControl::kNone));
  QVERIFY(com.port.PortOpen());
  QCOMPARE(uint(com.FlowFlags()), 0u);
  com.port.Control().SetControlLines(Lines(true, true, flow));
  QCOMPARE(uint(com.FlowFlags()), flags);
}

void TestControlLines::statusLinesAreReadAsTheyChange() {
  Com1 com;
  QVERIFY(com.pinned);
  QVERIFY(com.port.PortOpen());
  QSignalSpy changed(&com.port.Control(), &quorvel::LineControl::linesChanged);
  // Each value replaces the last, ending with 0, so every status line is seen both rising and
  // falling.
  for (const int bits : {TIOCM_CTS, TIOCM_CTS | TIOCM_DSR, TIOCM_CD | TIOCM_RI, 0}) {
    changed.clear();
    modem::SetStatus(bits);
    // Looked at every kPollMs; a change not seen in many times that is lost.
    QVERIFY(changed.wait(25 * quorvel::LineControl::kPollMs));
    // linesChanged carries ModemLines as its first argument; last() takes the newest emission.
    const auto lines = changed.last().at(0).value<quorvel::ModemLines>();
    QCOMPARE(lines.cts, (bits & TIOCM_CTS) != 0);
    QCOMPARE(lines.dsr, (bits & TIOCM_DSR) != 0);
    QCOMPARE(lines.dcd, (bits & TIOCM_CD) != 0);
    QCOMPARE(lines.ri, (bits & TIOCM_RI) != 0);
  }
}

// A plain pseudo-terminal: the open tells of no modem lines, the reset is
// refused, and bytes go both ways as before.
void TestControlLines::aDeviceWithoutModemLinesStillCarriesData() {
  // With false, the pty gives no modem answers and behaves as a plain pseudo-terminal.
  Com1 com(false);
  QVERIFY(com.pinned);
  QSignalSpy opened(&com.port, &SerialPort::opened);
  QSignalSpy received(&com.port, &SerialPort::bytesReceived);
  QVERIFY(com.port.PortOpen());
  QCOMPARE(opened.count(), 1);
  // opened's argument is false: the open reported no modem lines.
  QCOMPARE(opened.first().at(0).toBool(), false);
  QVERIFY(!com.port.Control().PulseReset());
  QVERIFY(com.port.PortSendBytes("\x01\x03"));
  QCOMPARE(com.pty.ReadMaster(2, 5000), std::string("\x01\x03"));
  QVERIFY(com.pty.WriteMaster("ok"));
  QVERIFY(received.wait(5000));
  QVERIFY(com.port.IsOpen());
  // Three poll periods let the status poll run on a device without modem lines; the port must
  // still be open afterwards.
  QTest::qWait(3 * quorvel::LineControl::kPollMs);
  QVERIFY(com.port.IsOpen());
}

QTEST_MAIN(TestControlLines)
#include "tst_control_lines.moc"
