#include <termios.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "gbk_literal.h"
#include "pty_pair.h"
#include "serial/serial_port.h"

using quorvel::LineSettings;
using quorvel::Parity;
using quorvel::SerialPort;
using quorvel::StopBits;
using quorvel::test::BytePattern;
using quorvel::test::PtyPair;
Q_DECLARE_METATYPE(LineSettings)

namespace {

constexpr LineSettings k9600{1, 9600, 8, StopBits::kOne, Parity::kNone};

// A settings folder whose ports/ pins names to devices.
class PortsFolder {
 public:
  PortsFolder() { QDir(dir_.path()).mkdir(QStringLiteral("ports")); }
  QString Path() const { return dir_.path(); }
  bool Pin(int n, const QString& target) const {
    return QFile::link(target, dir_.filePath(QStringLiteral("ports/COM%1").arg(n)));
  }

 private:
  QTemporaryDir dir_;
};

// A pseudo-terminal whose slave side is pinned as COM1, and a port set to
// open it at 9600 8N1.
struct Com1OnPty {
  Com1OnPty() { port.SetLineSettings(k9600); }
  bool IsReady() const { return pinned; }

  PtyPair pty;
  PortsFolder folder;
  bool pinned = pty.IsValid() && folder.Pin(1, pty.SlavePath());
  SerialPort port{folder.Path()};
};

// Joins the concatenation of all batches a spy has seen.
std::string Received(const QSignalSpy& spy) {
  std::string all;
  for (const QList<QVariant>& batch : spy) all += batch.at(0).toByteArray().toStdString();
  return all;
}

// Reads what the master side of `pty` holds until nothing more comes for a
// while. No events are handled meanwhile, so the port hands the driver
// nothing more: what is read is what the driver had taken.
std::string ReadWhatTheDriverTook(const PtyPair& pty) {
  std::string out;
  char buffer[65536];
  for (;;) {
    pollfd fd{pty.Master(), POLLIN, 0};
    if (::poll(&fd, 1, 300) <= 0) return out;
    const ssize_t got = ::read(pty.Master(), buffer, sizeof buffer);
    if (got <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
  }
}

qint64 DroppedBytes(const QSignalSpy& spy) {
  qint64 all = 0;
  for (const QList<QVariant>& report : spy) all += report.at(0).toLongLong();
  return all;
}

// A thread that is told to stop and joined when the test leaves, also when a
// check fails half way.
class ScopedThread {
 public:
  template <typename Body>
  explicit ScopedThread(Body body) : thread_([this, body] { body(stop_); }) {}
  ~ScopedThread() { Join(); }
  void Join() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

class TestSerialPort : public QObject {
  Q_OBJECT

 private slots:
  void settingsReachDevice_data();
  void settingsReachDevice();
  void openPortIsNotReconfigured();
  void failedOpenReleasesDevice_data();
  void failedOpenReleasesDevice();
  void heldDeviceCannotBeOpenedAgain();
  void deviceHeldByAnotherProcess();
  void bytesArriveInOrderAcrossBatches();
  void receivedBytesSurviveWrites();
  void closeStopsDelivery();
  void sendResults_data();
  void sendResults();
  void sendsReturnAtOnceAndArriveInOrder();
  void farEndClosedIsLoss();
  void pinnedDeviceRemovedIsLoss();
  void reopenFindsTheDeviceByItsStableName_data();
  void reopenFindsTheDeviceByItsStableName();
  void drainTime_data();
  void drainTime();
  void closeLetsTheQueueDrainThenDropsTheRest_data();
  void closeLetsTheQueueDrainThenDropsTheRest();
  void lossDropsAllThatIsQueued();
};

void TestSerialPort::settingsReachDevice_data() {
  QTest::addColumn<LineSettings>("settings");
  QTest::addColumn<int>("pin");  // the COM number the pty is pinned to
  QTest::addColumn<speed_t>("speed");
  QTest::addColumn<tcflag_t>("size");
  QTest::addColumn<bool>("two_stop");
  QTest::addColumn<tcflag_t>("parity");  // PARENB, PARODD and CMSPAR as set

  QTest::addRow("COM7 115200 7E2") << LineSettings{7, 115200, 7, StopBits::kTwo, Parity::kEven} << 7 << speed_t(B115200) << tcflag_t(CS7)
                                   << true << tcflag_t(PARENB);
  QTest::addRow("9600 8N1") << LineSettings{3, 9600, 8, StopBits::kOne, Parity::kNone} << 3 << speed_t(B9600) << tcflag_t(CS8) << false
                            << tcflag_t(0);
  QTest::addRow("300 6O1") << LineSettings{1, 300, 6, StopBits::kOne, Parity::kOdd} << 1 << speed_t(B300) << tcflag_t(CS6) << false
                           << tcflag_t(PARENB | PARODD);
  QTest::addRow("mark parity") << LineSettings{2, 19200, 8, StopBits::kOne, Parity::kMark} << 2 << speed_t(B19200) << tcflag_t(CS8) << false
                               << tcflag_t(PARENB | PARODD | CMSPAR);
  QTest::addRow("space parity, 5 bits") << LineSettings{2, 38400, 5, StopBits::kOne, Parity::kSpace} << 2 << speed_t(B38400) << tcflag_t(CS5)
                                        << false << tcflag_t(PARENB | CMSPAR);
  // No port selected is stored as -5 and opens COM1.
  QTest::addRow("port out of range opens COM1") << LineSettings{-5, 57600, 8, StopBits::kTwo, Parity::kSpace} << 1
                                                << speed_t(B57600) << tcflag_t(CS8) << true
                                                << tcflag_t(PARENB | CMSPAR);
}

void TestSerialPort::settingsReachDevice() {
  QFETCH(LineSettings, settings);
  QFETCH(int, pin);
  QFETCH(speed_t, speed);
  QFETCH(tcflag_t, size);
  QFETCH(bool, two_stop);
  QFETCH(tcflag_t, parity);
  PtyPair pty;
  QVERIFY(pty.IsValid());
  PortsFolder folder;
  QVERIFY(folder.Pin(pin, pty.SlavePath()));

  SerialPort port(folder.Path());
  port.SetLineSettings(settings);
  QVERIFY(port.PortOpen());
  QVERIFY(port.IsOpen());

  // Pseudo-terminals keep data bits and parity only with the help of
  // pty_keeps_line_bits.cpp, linked into this test.
  termios tio{};
  QCOMPARE(tcgetattr(pty.Slave(), &tio), 0);
  QCOMPARE(cfgetospeed(&tio), speed);
  QCOMPARE(cfgetispeed(&tio), speed);
  QCOMPARE(tio.c_cflag & CSIZE, size);
  QCOMPARE((tio.c_cflag & CSTOPB) != 0, two_stop);
  QCOMPARE(tio.c_cflag & (PARENB | PARODD | CMSPAR), parity);
  // The fixed settings: raw, receiver on, no flow control of either kind.
  QCOMPARE(tio.c_cflag & (CREAD | CLOCAL | CRTSCTS), tcflag_t(CREAD | CLOCAL));
  QCOMPARE(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), tcflag_t(0));
  QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
  QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
}

void TestSerialPort::openPortIsNotReconfigured() {
  Com1OnPty com1;
  QVERIFY(com1.IsReady());
  PtyPair& pty = com1.pty;
  SerialPort& port = com1.port;
  QVERIFY(port.PortOpen());

  port.SetLineSettings(LineSettings{1, 115200, 7, StopBits::kTwo, Parity::kNone});
  termios tio{};
  QCOMPARE(tcgetattr(pty.Slave(), &tio), 0);
  QCOMPARE(cfgetospeed(&tio), speed_t(B9600));
  QCOMPARE(tio.c_cflag & (CSIZE | CSTOPB), tcflag_t(CS8));

  // Opening an open port closes it and opens it again with the new settings.
  QVERIFY(port.PortOpen());
  QCOMPARE(tcgetattr(pty.Slave(), &tio), 0);
  QCOMPARE(cfgetospeed(&tio), speed_t(B115200));
  QCOMPARE(tio.c_cflag & (CSIZE | CSTOPB), tcflag_t(CS7 | CSTOPB));
}

void TestSerialPort::failedOpenReleasesDevice_data() {
  QTest::addColumn<LineSettings>("settings");
  QTest::addColumn<bool>("device_present");
  QTest::addRow("pinned device missing") << k9600 << false;
  QTest::addRow("no device with that number") << LineSettings{1000, 9600, 8, StopBits::kOne, Parity::kNone} << false;
  QTest::addRow("1.5 stop bits refused") << LineSettings{1, 9600, 8, StopBits::kOneAndHalf, Parity::kNone} << true;
  QTest::addRow("9 data bits refused") << LineSettings{1, 9600, 9, StopBits::kOne, Parity::kNone} << true;
  QTest::addRow("4 data bits refused") << LineSettings{1, 9600, 4, StopBits::kOne, Parity::kNone} << true;
  QTest::addRow("baud rate 0") << LineSettings{1, -3, 8, StopBits::kOne, Parity::kNone} << true;
}

void TestSerialPort::failedOpenReleasesDevice() {
  QFETCH(LineSettings, settings);
  QFETCH(bool, device_present);
  PtyPair pty;
  QVERIFY(pty.IsValid());
  PortsFolder folder;
  QVERIFY(folder.Pin(1, device_present ? pty.SlavePath() : folder.Path() + QStringLiteral("/unplugged")));

  SerialPort port(folder.Path());
  port.SetLineSettings(settings);
  QVERIFY(!port.PortOpen());
  QVERIFY(!port.IsOpen());
  QVERIFY(!port.PortSendBytes("x"));

  if (device_present) {
    // Released: another port object, and this one with good settings, can
    // take the device now.
    SerialPort other(folder.Path());
    other.SetLineSettings(k9600);
    QVERIFY(other.PortOpen());
    other.PortClose();
    port.SetLineSettings(k9600);
    QVERIFY(port.PortOpen());
  }
}

void TestSerialPort::heldDeviceCannotBeOpenedAgain() {
  PtyPair pty;
  QVERIFY(pty.IsValid());
  PortsFolder folder;
  QVERIFY(folder.Pin(1, pty.SlavePath()));
  // The same device under a second name is still the same device.
  QVERIFY(folder.Pin(2, pty.SlavePath()));
  SerialPort first(folder.Path());
  SerialPort second(folder.Path());
  first.SetLineSettings(k9600);
  second.SetLineSettings(LineSettings{2, 9600, 8, StopBits::kOne, Parity::kNone});

  QVERIFY(first.PortOpen());
  QVERIFY(!second.PortOpen());
  QVERIFY(first.IsOpen());
  QVERIFY(!second.IsOpen());
  first.PortClose();
  QVERIFY(second.PortOpen());
}

void TestSerialPort::deviceHeldByAnotherProcess() {
  PtyPair pty;
  QVERIFY(pty.IsValid());
  PortsFolder folder;
  QVERIFY(folder.Pin(1, pty.SlavePath()));

  // This test program run with --hold opens COM1 and keeps it until its
  // standard input closes (see main below).
  QProcess holder;
  holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), folder.Path()});
  QVERIFY(holder.waitForStarted(10000));
  QVERIFY(holder.waitForReadyRead(10000));
  QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

  SerialPort port(folder.Path());
  port.SetLineSettings(k9600);
  QVERIFY(!port.PortOpen());

  holder.closeWriteChannel();
  QVERIFY(holder.waitForFinished(10000));
  QCOMPARE(holder.exitCode(), 0);
  QVERIFY(port.PortOpen());
}

void TestSerialPort::bytesArriveInOrderAcrossBatches() {
  Com1OnPty com1;
  QVERIFY(com1.IsReady());
  PtyPair& pty = com1.pty;
  SerialPort& port = com1.port;
  QSignalSpy batches(&port, &SerialPort::bytesReceived);
  QVERIFY(port.PortOpen());

  // The device writes from its own thread, as fast as the terminal takes it,
  // while this thread delivers.
  const std::string sent = BytePattern(1 << 20);
  ScopedThread device([&](const std::atomic<bool>& stop) {
    std::string_view rest = sent;
    while (!rest.empty() && !stop) {
      const ssize_t written = ::write(pty.Master(), rest.data(), std::min<std::size_t>(rest.size(), 4096));
      if (written > 0) {
        rest.remove_prefix(static_cast<std::size_t>(written));
      } else {
        pollfd fd{pty.Master(), POLLOUT, 0};
        ::poll(&fd, 1, 50);
      }
    }
  });

  QTRY_COMPARE_WITH_TIMEOUT(Received(batches).size(), sent.size(), 60000);
  QVERIFY(Received(batches) == sent);
  QVERIFY(batches.count() > 1);
}

void TestSerialPort::receivedBytesSurviveWrites() {
  // Bytes waiting in the driver when a write is made are delivered, not
  // discarded to make way for the answer.
  Com1OnPty com1;
  QVERIFY(com1.IsReady());
  PtyPair& pty = com1.pty;
  SerialPort& port = com1.port;
  QSignalSpy batches(&port, &SerialPort::bytesReceived);
  QVERIFY(port.PortOpen());

  QVERIFY(pty.WriteMaster("\x01\x03\x02"));
  pollfd waiting{pty.Slave(), POLLIN, 0};
  QCOMPARE(::poll(&waiting, 1, 5000), 1);  // in the driver, not yet read
  QVERIFY(port.PortSendBytes("\x01\x06"));
  QVERIFY(port.PortSendBytes("\x07"));
  QTRY_COMPARE(Received(batches), std::string("\x01\x03\x02"));
  QCOMPARE(pty.ReadMaster(3, 5000), std::string("\x01\x06\x07"));
}

void TestSerialPort::closeStopsDelivery() {
  Com1OnPty com1;
  QVERIFY(com1.IsReady());
  PtyPair& pty = com1.pty;
  SerialPort& port = com1.port;
  QSignalSpy batches(&port, &SerialPort::bytesReceived);
  QVERIFY(port.PortOpen());

  QVERIFY(pty.WriteMaster("first"));
  QTRY_COMPARE(Received(batches), std::string("first"));
  QVERIFY(pty.WriteMaster("late"));
  pollfd waiting{pty.Slave(), POLLIN, 0};
  QCOMPARE(::poll(&waiting, 1, 5000), 1);
  port.PortClose();
  QVERIFY(!port.IsOpen());
  QTest::qWait(200);
  QCOMPARE(Received(batches), std::string("first"));
  QVERIFY(!port.PortSendBytes("x"));
}

void TestSerialPort::sendResults_data() {
  QTest::addColumn<bool>("open");
  QTest::addColumn<bool>("as_text");
  QTest::addColumn<std::string>("bytes");
  QTest::addColumn<bool>("result");
  QTest::addRow("bytes on open port") << true << false << std::string("\x01\x00\xFF", 3) << true;
  QTest::addRow("text on open port") << true << true << quorvel::test::G(u8"中文ok") << true;
  QTest::addRow("empty bytes") << true << false << std::string() << true;
  QTest::addRow("empty text") << true << true << std::string() << true;
  QTest::addRow("bytes on closed port") << false << false << std::string("\x01") << false;
  QTest::addRow("text on closed port") << false << true << std::string("a") << false;
}

void TestSerialPort::sendResults() {
  QFETCH(bool, open);
  QFETCH(bool, as_text);
  QFETCH(std::string, bytes);
  QFETCH(bool, result);
  Com1OnPty com1;
  QVERIFY(com1.IsReady());
  PtyPair& pty = com1.pty;
  SerialPort& port = com1.port;
  if (open) QVERIFY(port.PortOpen());

  QCOMPARE(as_text ? port.PortSendText(bytes) : port.PortSendBytes(bytes), result);
  // A marker after the payload shows that exactly the payload went out
  // before it, nothing else and nothing more.
  const std::string expected = open ? bytes + "#" : std::string();
  if (open) QVERIFY(port.PortSendBytes("#"));
  QCOMPARE(pty.ReadMaster(open ? expected.size() : 1, open ? 5000 : 200), expected);
}

void TestSerialPort::sendsReturnAtOnceAndArriveInOrder() {
  PtyPair pty;
  QVERIFY(pty.IsValid());
  PortsFolder folder;
  QVERIFY(folder.Pin(1, pty.SlavePath()));
  SerialPort port(folder.Path());
  port.SetLineSettings(LineSettings{1, 300, 8, StopBits::kOne, Parity::kNone});
  QVERIFY(port.PortOpen());

  // Far more than the terminal holds: a send that waited for the line would
  // wait for a reader that only starts once every send has returned. The
  // reader gives up waiting after a while, so such a fault fails the test
  // instead of hanging it.
  const std::string payload = BytePattern(1 << 20);
  std::atomic<bool> sends_returned{false};
  std::atomic<bool> reader_gave_up{false};
  std::atomic<std::size_t> arrived_size{0};
  std::string arrived;  // the reader's until it is joined
  ScopedThread reader([&](const std::atomic<bool>& stop) {
    QDeadlineTimer patience(20000);
    while (!sends_returned && !patience.hasExpired() && !stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader_gave_up = !sends_returned;
    char buffer[65536];
    while (arrived.size() < payload.size() && !stop) {
      pollfd fd{pty.Master(), POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0) continue;
      const ssize_t got = ::read(pty.Master(), buffer, sizeof buffer);
      if (got > 0) arrived.append(buffer, static_cast<std::size_t>(got));
      arrived_size = arrived.size();
    }
  });

  const std::size_t frame = 16 * 1024;
  for (std::size_t at = 0; at < payload.size(); at += frame) {
    const std::string_view piece = std::string_view(payload).substr(at, frame);
    QVERIFY((at / frame) % 2 ? port.PortSendText(piece) : port.PortSendBytes(piece));
  }
  sends_returned = true;

  QTRY_COMPARE_WITH_TIMEOUT(arrived_size.load(), payload.size(), 60000);
  reader.Join();
  QVERIFY2(!reader_gave_up, "the sends waited for the line");
  QVERIFY(arrived == payload);
}

// The lost device comes back under another node, and COM1 now reaches
// another device: a device that had a stable name is found by it; one that
// had none is COM1 again.
void TestSerialPort::reopenFindsTheDeviceByItsStableName_data() {
  QTest::addColumn<bool>("had_stable_name");
  QTest::addRow("stable name") << true;
  QTest::addRow("no stable name") << false;
}

void TestSerialPort::reopenFindsTheDeviceByItsStableName() {
  QFETCH(bool, had_stable_name);
  PtyPair first, returned, other;
  QVERIFY(first.IsValid() && returned.IsValid() && other.IsValid());
  first.CloseSlave();
  PortsFolder folder;
  QTemporaryDir by_id;
  const QString stable = by_id.filePath(QStringLiteral("usb-Maker_Adapter_A1-if00-port0"));
  if (had_stable_name) QVERIFY(QFile::link(first.SlavePath(), stable));
  QVERIFY(folder.Pin(1, first.SlavePath()));
  SerialPort port(folder.Path());
  port.SetStableNamesFolder(by_id.path());
  port.SetLineSettings(k9600);
  QSignalSpy lost(&port, &SerialPort::lost);
  QVERIFY(port.PortOpen());
  first.CloseMaster();
  QTRY_COMPARE(lost.count(), 1);
  // Whether a reopen fails now is not asked: the kernel hands the freed
  // terminal number to the next pseudo-terminal, maybe another test's.

  QFile::remove(folder.Path() + QStringLiteral("/ports/COM1"));
  QVERIFY(folder.Pin(1, other.SlavePath()));
  if (had_stable_name) {
    QFile::remove(stable);
    QVERIFY(QFile::link(returned.SlavePath(), stable));
  }
  QVERIFY(port.PortReopen());
  QVERIFY(port.PortSendBytes("hi"));
  PtyPair& reached = had_stable_name ? returned : other;
  PtyPair& passed_by = had_stable_name ? other : returned;
  QCOMPARE(reached.ReadMaster(2, 5000), std::string("hi"));
  QCOMPARE(passed_by.ReadMaster(1, 200), std::string());
}

void TestSerialPort::farEndClosedIsLoss() {
  PtyPair pty;
  QVERIFY(pty.IsValid());
  pty.CloseSlave();  // the adapter's descriptor is the only one on that side
  PortsFolder folder;
  QVERIFY(folder.Pin(1, pty.SlavePath()));
  SerialPort port(folder.Path());
  port.SetLineSettings(k9600);
  QSignalSpy batches(&port, &SerialPort::bytesReceived);
  QSignalSpy lost(&port, &SerialPort::lost);
  QVERIFY(port.PortOpen());
  QVERIFY(pty.WriteMaster("ab"));
  QTRY_COMPARE(Received(batches), std::string("ab"));

  pty.CloseMaster();
  QTRY_COMPARE(lost.count(), 1);
  QVERIFY(!port.IsOpen());
  QVERIFY(!port.PortSendBytes("x"));
  QTest::qWait(300);
  QCOMPARE(lost.count(), 1);
  QCOMPARE(batches.count(), 1);
  // Whether opening again fails is not asked here: the kernel hands the
  // freed terminal number to the next pseudo-terminal, which a test running
  // alongside may own by now.
}

void TestSerialPort::pinnedDeviceRemovedIsLoss() {
  // COM2 is pinned to a name that socat keeps for its terminal, as udev
  // keeps /dev/serial/by-id names; ending socat removes device and name.
  PortsFolder folder;
  const QString device = folder.Path() + QStringLiteral("/usb-adapter");
  const QString far_end = folder.Path() + QStringLiteral("/far-end");
  quorvel::test::SocatPair socat(far_end, device);
  QVERIFY2(socat.IsRunning(), "socat did not start");
  QVERIFY(folder.Pin(2, device));
  SerialPort port(folder.Path());
  port.SetLineSettings(LineSettings{2, 9600, 8, StopBits::kOne, Parity::kNone});
  QSignalSpy batches(&port, &SerialPort::bytesReceived);
  QSignalSpy lost(&port, &SerialPort::lost);
  QVERIFY(port.PortOpen());

  socat.Stop();
  QTRY_COMPARE(lost.count(), 1);
  QVERIFY(!port.IsOpen());
  QVERIFY(!port.PortSendText("x"));
  QTest::qWait(300);
  QCOMPARE(lost.count(), 1);
  QCOMPARE(batches.count(), 0);
  QVERIFY(!QFile::exists(device));
  QVERIFY(!port.PortOpen());
}

void TestSerialPort::drainTime_data() {
  QTest::addColumn<LineSettings>("settings");
  QTest::addColumn<qint64>("bytes");
  QTest::addColumn<int>("ms");
  QTest::addRow("960 bytes at 9600 8N1: ten bits each") << k9600 << qint64(960) << 1000;
  QTest::addRow("a parity bit and two stop bits") << LineSettings{1, 1200, 7, StopBits::kTwo, Parity::kEven} << qint64(120) << 1100;
  QTest::addRow("one and a half stop bits") << LineSettings{1, 1200, 6, StopBits::kOneAndHalf, Parity::kOdd} << qint64(48) << 380;
  QTest::addRow("a part of a millisecond rounds up") << LineSettings{1, 115200, 8, StopBits::kOne, Parity::kNone} << qint64(1) << 1;
  QTest::addRow("nothing queued") << k9600 << qint64(0) << 0;
  QTest::addRow("at most two seconds") << k9600 << qint64(200000) << 2000;
  QTest::addRow("baud rate 0") << LineSettings{1, 0, 8, StopBits::kOne, Parity::kNone} << qint64(1) << 2000;
}

void TestSerialPort::drainTime() {
  QFETCH(LineSettings, settings);
  QFETCH(qint64, bytes);
  QFETCH(int, ms);
  QCOMPARE(SerialPort::DrainTimeMs(settings, bytes), ms);
}

// Closing right after a long send: the queue gets the time the line needs
// (here far more than 2 s, so 2 s); what the far end does not take by then
// is dropped and reported, so that sent and dropped bytes add up to the send.
void TestSerialPort::closeLetsTheQueueDrainThenDropsTheRest_data() {
  QTest::addColumn<bool>("far_end_reads");
  QTest::addRow("far end reads: everything goes out first") << true;
  QTest::addRow("far end never reads: the driver's share goes out") << false;
}

void TestSerialPort::closeLetsTheQueueDrainThenDropsTheRest() {
  QFETCH(bool, far_end_reads);
  Com1OnPty com1;
  QVERIFY(com1.IsReady());
  PtyPair& pty = com1.pty;
  SerialPort& port = com1.port;
  port.SetLineSettings(LineSettings{1, 115200, 8, StopBits::kOne, Parity::kNone});
  QSignalSpy dropped(&port, &SerialPort::sendsDropped);
  QVERIFY(port.PortOpen());
  const std::string payload = BytePattern(200000);

  std::string arrived;  // the reader's until it is joined
  std::atomic<std::size_t> arrived_size{0};
  std::optional<ScopedThread> reader;
  if (far_end_reads) {
    reader.emplace([&](const std::atomic<bool>& stop) {
      char buffer[65536];
      while (arrived.size() < payload.size() && !stop) {
        pollfd fd{pty.Master(), POLLIN, 0};
        if (::poll(&fd, 1, 50) <= 0) continue;
        const ssize_t got = ::read(pty.Master(), buffer, sizeof buffer);
        if (got > 0) arrived.append(buffer, static_cast<std::size_t>(got));
        arrived_size = arrived.size();
      }
    });
  }
  QVERIFY(port.PortSendBytes(payload));
  port.PortClose();
  QVERIFY(!port.IsOpen());

  if (far_end_reads) {
    QTRY_COMPARE_WITH_TIMEOUT(arrived_size.load(), payload.size(), 20000);
    reader->Join();
    QCOMPARE(dropped.count(), 0);
  } else {
    arrived = ReadWhatTheDriverTook(pty);
    QCOMPARE(dropped.count(), 1);
    QVERIFY(!arrived.empty());
  }
  QCOMPARE(static_cast<qint64>(arrived.size()) + DroppedBytes(dropped), static_cast<qint64>(payload.size()));
  QVERIFY(arrived == payload.substr(0, arrived.size()));
}

// Nothing drains to a device that is gone: all that the driver had not
// taken is reported dropped, before the loss itself.
void TestSerialPort::lossDropsAllThatIsQueued() {
  PtyPair pty;
  QVERIFY(pty.IsValid());
  pty.CloseSlave();  // the adapter's descriptor is the only one on that side
  PortsFolder folder;
  QVERIFY(folder.Pin(1, pty.SlavePath()));
  SerialPort port(folder.Path());
  port.SetLineSettings(LineSettings{1, 115200, 8, StopBits::kOne, Parity::kNone});
  QStringList order;
  QSignalSpy dropped(&port, &SerialPort::sendsDropped);
  QObject::connect(&port, &SerialPort::sendsDropped, [&] { order << QStringLiteral("dropped"); });
  QObject::connect(&port, &SerialPort::lost, [&] { order << QStringLiteral("lost"); });
  QVERIFY(port.PortOpen());
  const std::string payload = BytePattern(200000);
  QVERIFY(port.PortSendBytes(payload));
  QTest::qWait(300);  // the port hands the driver what it takes

  const std::string taken = ReadWhatTheDriverTook(pty);
  pty.CloseMaster();
  QTRY_COMPARE(order.size(), 2);
  QCOMPARE(order, (QStringList{QStringLiteral("dropped"), QStringLiteral("lost")}));
  QVERIFY(!taken.empty());
  QVERIFY(taken == payload.substr(0, taken.size()));
  QCOMPARE(DroppedBytes(dropped), static_cast<qint64>(payload.size() - taken.size()));
}

// --hold FOLDER: open COM1 pinned in FOLDER, print "held" and keep the port
// until standard input closes.
static int HoldPort(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  SerialPort port(QString::fromLocal8Bit(argv[2]));
  port.SetLineSettings(k9600);
  if (port.PortOpen() != 1) {
    std::puts("failed");
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) return HoldPort(argc, argv);
  QCoreApplication app(argc, argv);
  TestSerialPort test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_serial_port.moc"
