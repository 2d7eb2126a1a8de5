// The port on another machine, against the real ser2net started here: its
// device is a pseudo-terminal whose master side the test plays, with the
// modem lines of pty_modem_preload.cpp loaded into ser2net.

#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pty_pair.h"
#include "ser2net_server.h"
#include "serial/line_control.h"
#include "serial/network_port.h"
#include "serial/serial_port.h"

using quorvel::ConnectFailure;
using quorvel::ControlLines;
using quorvel::LineControl;
using quorvel::LineSettings;
using quorvel::ModemLines;
using quorvel::NetworkAddress;
using quorvel::NetworkPort;
using quorvel::Parity;
using quorvel::ResetLine;
using quorvel::SerialPort;
using quorvel::StopBits;
using quorvel::test::BytePattern;
using quorvel::test::FreePort;
using quorvel::test::PtyPair;
using quorvel::test::Ser2netServer;
using quorvel::test::SilentListener;
using quorvel::test::WaitFor;

Q_DECLARE_METATYPE(NetworkAddress::Kind)
Q_DECLARE_METATYPE(Parity)
Q_DECLARE_METATYPE(ResetLine)

namespace {

// Opens `port` to `address` and waits for the result: true when opened.
bool OpenAndWait(NetworkPort& port, const NetworkAddress& address, const LineSettings& settings = {}) {
  QSignalSpy opened(&port, &NetworkPort::opened);
  QSignalSpy failed(&port, &NetworkPort::openFailed);
  if (!port.Open(address, settings)) return false;
  WaitFor([&] { return opened.count() + failed.count() > 0; }, 10000);
  return opened.count() == 1 && failed.count() == 0;
}

// The control lines are the serial port's (LineControl), also on another
// machine: `port` opens `address` as its first port on another machine,
// with `lines`, and waits for the result: true when open.
bool OpenAsSerialPort(SerialPort& port, const NetworkAddress& address, const ControlLines& lines = {}) {
  port.SetNetworkPorts({quorvel::NetworkAddressText(address)});
  port.SetLineSettings(LineSettings{quorvel::kLocalPortCount + 1, 9600, 8, StopBits::kOne, Parity::kNone});
  port.Control().SetControlLines(lines);
  if (!port.PortOpen()) return false;
  WaitFor([&] { return !port.IsConnecting(); }, 10000);
  return port.IsOpen();
}

QString LogText(const Ser2netServer& server) { return server.Log().join(QLatin1Char('|')); }

// Collects what the port receives.
struct Received {
  explicit Received(NetworkPort& port) {
    QObject::connect(&port, &NetworkPort::bytesReceived, &port,
                     [this](const QByteArray& bytes) { data.append(bytes.constData(), bytes.size()); });
  }
  std::string data;
};

}  // namespace

class TestNetworkPort : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void carriesBytesBothWays_data();
  void carriesBytesBothWays();
  void busyWindowThreadLosesNothing();
  void lineSettingsReachTheDevice_data();
  void lineSettingsReachTheDevice();
  void controlLinesReachTheDevice_data();
  void controlLinesReachTheDevice();
  void resetPulseReachesTheDevice_data();
  void resetPulseReachesTheDevice();
  void breakReachesTheDevice();
  void modemStatusReachesThePort();
  void rawTcpCarriesNoControlLines();
  void reopensAfterTheServerRestarts_data();
  void reopensAfterTheServerRestarts();
  void refusedConnectFailsAtOnce_data();
  void refusedConnectFailsAtOnce();
  void silentServerFailsWithinTimeoutWhileEventsRun_data();
  void silentServerFailsWithinTimeoutWhileEventsRun();
  void survivesGarbageTelnet();
};

void TestNetworkPort::initTestCase() {
  if (QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty()) QSKIP("ser2net is not installed");
}

void TestNetworkPort::carriesBytesBothWays_data() {
  QTest::addColumn<NetworkAddress::Kind>("kind");
  QTest::addRow("rfc2217") << NetworkAddress::kRfc2217;
  QTest::addRow("raw tcp") << NetworkAddress::kTcp;
}

void TestNetworkPort::carriesBytesBothWays() {
  QFETCH(NetworkAddress::Kind, kind);
  Ser2netServer server(kind);
  QVERIFY(server.Start());
  NetworkPort port;
  Received received(port);
  QVERIFY(OpenAndWait(port, server.Address()));

  // Every byte value, IAC included, 2 MB each way.
  constexpr std::size_t kSize = 2 * 1024 * 1024;
  const std::string to_device = BytePattern(kSize, 1);
  for (std::size_t at = 0; at < kSize; at += 65536) QVERIFY(port.Send(std::string_view(to_device).substr(at, 65536)));
  const std::string at_device = server.Pty().ReadMaster(kSize, 60000);
  QCOMPARE(at_device.size(), kSize);
  QVERIFY(at_device == to_device);

  const std::string from_device = BytePattern(kSize, 3);
  std::size_t written = 0;
  QVERIFY(WaitFor(
      [&] {
        if (written < kSize) {
          const ssize_t n = server.Pty().WriteSomeToMaster(std::string_view(from_device).substr(written, 65536));
          if (n > 0) written += static_cast<std::size_t>(n);
        }
        return received.data.size() >= kSize;
      },
      60000));
  QCOMPARE(received.data.size(), kSize);
  QVERIFY(received.data == from_device);
}

// The window's thread busy for seconds while the device floods: reading
// stops at its bound and resumes, and every byte arrives once, in order.
void TestNetworkPort::busyWindowThreadLosesNothing() {
  Ser2netServer server(NetworkAddress::kTcp, {}, QStringLiteral("9600n81"), QStringLiteral("    dev-to-net-bufsize: 65536\n"));
  QVERIFY(server.Start());
  NetworkPort port;
  Received received(port);
  QVERIFY(OpenAndWait(port, server.Address()));

  constexpr std::size_t kSize = 12 * 1024 * 1024;
  const std::string from_device = BytePattern(kSize, 9);
  std::thread device([&] {
    std::size_t written = 0;
    while (written < kSize) {
      const ssize_t n = server.Pty().WriteSomeToMaster(std::string_view(from_device).substr(written, 65536));
      if (n > 0) written += static_cast<std::size_t>(n);
    }
  });
  for (int i = 0; i < 3; ++i) {
    QThread::msleep(700);  // no events handled meanwhile
    QCoreApplication::processEvents();
  }
  const bool all = WaitFor([&] { return received.data.size() >= kSize; }, 60000);
  device.join();
  QVERIFY(all);
  QCOMPARE(received.data.size(), kSize);
  QVERIFY(received.data == from_device);
}

void TestNetworkPort::lineSettingsReachTheDevice_data() {
  QTest::addColumn<int>("baud");
  QTest::addColumn<int>("data_bits");
  QTest::addColumn<Parity>("parity");
  QTest::addColumn<speed_t>("speed");
  QTest::addColumn<QString>("line");

  QTest::addRow("115200 8N") << 115200 << 8 << Parity::kNone << speed_t(B115200) << "line 8N";
  QTest::addRow("9600 7E") << 9600 << 7 << Parity::kEven << speed_t(B9600) << "line 7E";
  QTest::addRow("57600 7O") << 57600 << 7 << Parity::kOdd << speed_t(B57600) << "line 7O";
  QTest::addRow("1200 8E") << 1200 << 8 << Parity::kEven << speed_t(B1200) << "line 8E";
  QTest::addRow("4800 6M") << 4800 << 6 << Parity::kMark << speed_t(B4800) << "line 6M";
}

// The baud rate is read from the device itself (a pty keeps it). A pty keeps
// no character size or parity: pty_modem_preload.cpp, loaded into ser2net,
// keeps them the way a UART would and logs what ser2net set. What ser2net
// reports back is checked too.
void TestNetworkPort::lineSettingsReachTheDevice() {
  QFETCH(int, baud);
  QFETCH(int, data_bits);
  QFETCH(Parity, parity);
  QFETCH(speed_t, speed);
  QFETCH(QString, line);

  Ser2netServer server(NetworkAddress::kRfc2217);
  QVERIFY(server.Start());
  NetworkPort port;
  QSignalSpy reported(&port, &NetworkPort::lineSettingsReported);
  QVERIFY(OpenAndWait(port, server.Address(), LineSettings{1, 19200, 8, StopBits::kOne, Parity::kNone}));
  QVERIFY(WaitFor([&] { return reported.count() > 0; }, 5000));  // the open's

  reported.clear();
  port.SetLineSettings(LineSettings{1, baud, data_bits, StopBits::kOne, parity});
  QVERIFY(WaitFor([&] { return reported.count() > 0; }, 5000));
  const auto settings = reported.last().at(0).value<LineSettings>();
  QCOMPARE(settings.baud_rate, baud);
  QCOMPARE(settings.data_bits, data_bits);
  QCOMPARE(settings.parity, parity);

  termios tio{};
  QCOMPARE(::tcgetattr(server.Pty().Slave(), &tio), 0);
  QCOMPARE(cfgetospeed(&tio), speed);
  QStringList lines = server.Log().filter(QStringLiteral("line "));
  QCOMPARE(lines.value(lines.size() - 1), line);
}

void TestNetworkPort::controlLinesReachTheDevice_data() {
  QTest::addColumn<bool>("dtr");
  QTest::addColumn<bool>("rts");
  QTest::addRow("DTR on, RTS off") << true << false;
  QTest::addRow("DTR off, RTS on") << false << true;
  QTest::addRow("both off") << false << false;
  QTest::addRow("both on") << true << true;
}

void TestNetworkPort::controlLinesReachTheDevice() {
  QFETCH(bool, dtr);
  QFETCH(bool, rts);
  const QString expected = QStringLiteral("%1 %2").arg(int(dtr)).arg(int(rts));

  Ser2netServer server(NetworkAddress::kRfc2217);
  QVERIFY(server.Start());
  SerialPort port;
  ControlLines lines;
  lines.dtr = dtr;
  lines.rts = rts;
  // At the open...
  QVERIFY(OpenAsSerialPort(port, server.Address(), lines));
  QVERIFY2(WaitFor([&] { return server.Levels() == expected; }, 5000), qPrintable(LogText(server)));
  QVERIFY(port.Control().Current());
  QCOMPARE(port.Control().Current()->dtr, dtr);
  QCOMPARE(port.Control().Current()->rts, rts);
  // ...and at once on a change.
  lines.dtr = !dtr;
  lines.rts = !rts;
  port.Control().SetControlLines(lines);
  const QString changed = QStringLiteral("%1 %2").arg(int(!dtr)).arg(int(!rts));
  QVERIFY2(WaitFor([&] { return server.Levels() == changed; }, 5000), qPrintable(LogText(server)));
}

void TestNetworkPort::resetPulseReachesTheDevice_data() {
  QTest::addColumn<ResetLine>("line");
  QTest::addColumn<QString>("pulsed");  // DTR and RTS during the pulse
  QTest::addRow("DTR") << ResetLine::kDtr << "0 1";
  QTest::addRow("RTS") << ResetLine::kRts << "1 0";
}

// Both lines set, the reset line goes off for the pulse and back on.
void TestNetworkPort::resetPulseReachesTheDevice() {
  QFETCH(ResetLine, line);
  QFETCH(QString, pulsed);
  Ser2netServer server(NetworkAddress::kRfc2217);
  QVERIFY(server.Start());
  SerialPort port;
  ControlLines lines;
  lines.reset_line = line;
  lines.reset_ms = 100;
  QVERIFY(OpenAsSerialPort(port, server.Address(), lines));
  QVERIFY2(WaitFor([&] { return server.Levels() == QStringLiteral("1 1"); }, 5000), qPrintable(LogText(server)));
  QSignalSpy ended(&port.Control(), &LineControl::pulseEnded);
  QVERIFY(port.Control().PulseReset());
  QVERIFY(!port.Control().PulseReset());  // one at a time
  QVERIFY(ended.wait(5000));
  auto pulsed_then_back = [&] {
    const QStringList log = server.Log();
    const qsizetype off = log.lastIndexOf(pulsed);
    return off >= 0 && log.lastIndexOf(QStringLiteral("1 1")) > off;
  };
  QVERIFY2(WaitFor(pulsed_then_back, 5000), qPrintable(LogText(server)));
}

void TestNetworkPort::breakReachesTheDevice() {
  Ser2netServer server(NetworkAddress::kRfc2217);
  QVERIFY(server.Start());
  SerialPort port;
  ControlLines lines;
  lines.break_ms = 100;
  QVERIFY(OpenAsSerialPort(port, server.Address(), lines));
  QSignalSpy ended(&port.Control(), &LineControl::pulseEnded);
  QVERIFY(port.Control().SendBreak());
  QVERIFY(!port.Control().SendBreak());  // one at a time
  QVERIFY(ended.wait(5000));
  // ser2net clears BREAK when it opens the device; this one is set, then
  // cleared.
  auto set_then_cleared = [&server] {
    const QStringList log = server.Log();
    const qsizetype on = log.lastIndexOf(QStringLiteral("break on"));
    return on >= 0 && log.lastIndexOf(QStringLiteral("break off")) > on;
  };
  QVERIFY2(WaitFor(set_then_cleared, 5000), qPrintable(LogText(server)));
}

void TestNetworkPort::modemStatusReachesThePort() {
  Ser2netServer server(NetworkAddress::kRfc2217);
  QVERIFY(server.Start());
  NetworkPort port;
  ModemLines last;
  connect(&port, &NetworkPort::statusLinesReported, this, [&last](const ModemLines& lines) { last = lines; });
  QVERIFY(OpenAndWait(port, server.Address()));
  server.SetStatus(TIOCM_CTS | TIOCM_CD);
  QVERIFY(WaitFor([&] { return last.cts && last.dcd && !last.dsr && !last.ri; }, 5000));
  server.SetStatus(TIOCM_DSR);
  QVERIFY(WaitFor([&] { return !last.cts && !last.dcd && last.dsr && !last.ri; }, 5000));
}

void TestNetworkPort::rawTcpCarriesNoControlLines() {
  Ser2netServer server(NetworkAddress::kTcp);
  QVERIFY(server.Start());
  SerialPort port;
  QVERIFY(OpenAsSerialPort(port, server.Address()));
  QVERIFY(!port.Control().Supported());
  QVERIFY(!port.Control().SendBreak());
  QVERIFY(!port.Control().PulseReset());
}

void TestNetworkPort::reopensAfterTheServerRestarts_data() { carriesBytesBothWays_data(); }

void TestNetworkPort::reopensAfterTheServerRestarts() {
  QFETCH(NetworkAddress::Kind, kind);
  Ser2netServer server(kind);
  QVERIFY(server.Start());
  NetworkPort port;
  Received received(port);
  QSignalSpy lost(&port, &NetworkPort::lost);
  QVERIFY(OpenAndWait(port, server.Address()));

  server.Kill();
  QVERIFY(lost.wait(5000));
  QVERIFY(!port.IsOpen());
  QVERIFY(!port.Send("x"));

  QVERIFY(server.Start());
  QVERIFY(OpenAndWait(port, server.Address()));
  // Whatever the device still held from before is not this test's: from
  // here on every byte comes once, in order.
  server.Pty().ReadMaster(1 << 20, 200);
  received.data.clear();
  const std::string to_device = BytePattern(100000, 5);
  QVERIFY(port.Send(to_device));
  QVERIFY(server.Pty().ReadMaster(to_device.size() + 1, 3000) == to_device);
  const std::string from_device = BytePattern(100000, 9);
  QVERIFY(server.Pty().WriteMaster(from_device));
  WaitFor([&] { return received.data.size() >= from_device.size(); }, 10000);
  QTest::qWait(200);  // nothing doubled after the end
  QVERIFY(received.data == from_device);
  QCOMPARE(lost.count(), 1);
}

void TestNetworkPort::refusedConnectFailsAtOnce_data() { carriesBytesBothWays_data(); }

void TestNetworkPort::refusedConnectFailsAtOnce() {
  QFETCH(NetworkAddress::Kind, kind);
  NetworkPort port;
  QSignalSpy failed(&port, &NetworkPort::openFailed);
  QSignalSpy opened(&port, &NetworkPort::opened);
  QVERIFY(port.Open(NetworkAddress{kind, "127.0.0.1", FreePort()}, {}));
  QVERIFY(failed.wait(3 * NetworkPort::kConnectTimeoutMs));
  // Refused, not given up after the timeout.
  QCOMPARE(failed.first().first().value<ConnectFailure>().kind, ConnectFailure::Kind::kRefused);
  QCOMPARE(opened.count(), 0);
  QVERIFY(!port.IsOpen() && !port.IsOpening());
}

void TestNetworkPort::silentServerFailsWithinTimeoutWhileEventsRun_data() { carriesBytesBothWays_data(); }

// A host that does not answer.
void TestNetworkPort::silentServerFailsWithinTimeoutWhileEventsRun() {
  QFETCH(NetworkAddress::Kind, kind);
  SilentListener listener;
  const int port_number = listener.Port();
  QVERIFY(port_number != 0);

  NetworkPort port;
  QSignalSpy failed(&port, &NetworkPort::openFailed);
  QSignalSpy opened(&port, &NetworkPort::opened);
  QElapsedTimer clock;
  clock.start();
  QVERIFY(port.Open(NetworkAddress{kind, "127.0.0.1", port_number}, {}));
  // Open returned without waiting for the network: the connect still runs.
  QVERIFY(port.IsOpening());
  QVERIFY(WaitFor([&] { return failed.count() + opened.count() > 0; }, 3 * NetworkPort::kConnectTimeoutMs));
  QCOMPARE(opened.count(), 0);
  QCOMPARE(failed.first().first().value<ConnectFailure>().kind, ConnectFailure::Kind::kNoAnswer);
  // Not before the timeout (a coarse timer may fire up to 5 % early).
  QVERIFY2(clock.elapsed() >= NetworkPort::kConnectTimeoutMs * 9 / 10, qPrintable(QString::number(clock.elapsed())));
}

// A server that answers with broken telnet: options without end, unknown
// RFC 2217 replies, IACs at the end of a read, and noise.
void TestNetworkPort::survivesGarbageTelnet() {
  QTcpServer server;
  QVERIFY(server.listen(QHostAddress::LocalHost, 0));
  QByteArray garbage;
  garbage += QByteArray::fromHex("fffa2c");              // SB COM-PORT-OPTION, never ended
  garbage += QByteArray::fromHex("fffb2cfffd2c");        // WILL and DO COM-PORT-OPTION
  garbage += QByteArray::fromHex("fffa2c6500ff");        // a reply to nothing
  garbage += QByteArray::fromHex("fffa2c0b");            // modem state, cut short
  garbage += QByteArray::fromHex("fffaff");              // SB IAC
  garbage += QByteArray::fromHex("fff0fff0fffe00fffc");  // SE without SB, DONT, WONT
  quint32 seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage += static_cast<char>((seed >> 16) & 0xFF);
  }
  garbage += QByteArray::fromHex("ff");  // IAC at the very end
  connect(&server, &QTcpServer::newConnection, this, [&] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      for (int at = 0; at < garbage.size(); at += 97) socket->write(garbage.mid(at, 97));
    }
  });

  for (const NetworkAddress::Kind kind : {NetworkAddress::kRfc2217, NetworkAddress::kTcp}) {
    NetworkPort port;
    QSignalSpy opened(&port, &NetworkPort::opened);
    QSignalSpy failed(&port, &NetworkPort::openFailed);
    QVERIFY(port.Open(NetworkAddress{kind, "127.0.0.1", server.serverPort()}, {}));
    QVERIFY(WaitFor([&] { return opened.count() + failed.count() > 0; }, 8000));
    if (port.IsOpen()) {
      port.SetLineSettings(LineSettings{1, 9600, 7, StopBits::kOne, Parity::kEven});
      port.Send("hello");
    }
    QTest::qWait(300);
    port.Close();
  }
}

QTEST_MAIN(TestNetworkPort)
#include "tst_network_port.moc"
