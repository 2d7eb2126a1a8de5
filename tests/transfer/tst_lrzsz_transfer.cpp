// The Qt-free sender and receiver against Debian's lrzsz on pseudo-terminals:
// 1 MB of random bytes each way, through a relay that damages blocks, and
// the cancels of either side. The test plays the window: it writes what the
// state machine hands out, feeds it what the line brings, and ticks it on
// the steady clock. Nothing here bounds how long a transfer takes; only the
// waits for lrzsz to end are bounded, by three times its 10 s timeout.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lrzsz_peer.h"
#include "memory_file.h"
#include "transfer/block_receiver.h"
#include "transfer/block_sender.h"

using namespace quorvel;
using quorvel::test::LrzszPeer;
using quorvel::test::MemorySink;
using quorvel::test::MemorySource;
using quorvel::test::RawPty;

// Needed so that TransferFailure can be a column in the data tables.
Q_DECLARE_METATYPE(TransferFailure)

namespace {

// lrzsz's own wait for the other side, times three.
constexpr int kPeerEndWaitMs = 3 * 10000;

// Milliseconds on the steady clock, which never goes back; the machines get these times in Start,
// Feed and Tick.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A fixed seed gives the same bytes on every run; each byte is the generator's low eight bits.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Moves what is ready from `from` to `to` through `pending`, without waiting.
void Pump(int from, int to, std::string& pending, const std::function<void(std::string&)>& change = {}) {
  // At most 8192 bytes come in per call; anything more waits for the next call.
  char buffer[8192];
  const ssize_t got = ::read(from, buffer, sizeof buffer);
  // Zero or an error from read adds nothing, but bytes already pending are still written.
  if (got > 0) {
    std::string bytes(buffer, static_cast<std::size_t>(got));
    // change sees the bytes before they are queued, so the damage counts them in the order they
    // were read.
    if (change) change(bytes);
    pending += bytes;
  }
  if (!pending.empty()) {
    // A partial write keeps the rest in pending, ahead of whatever later reads add, so the order
    // holds.
    const ssize_t written = ::write(to, pending.data(), pending.size());
    if (written > 0) pending.erase(0, static_cast<std::size_t>(written));
  }
}

// A relay between two pseudo-terminals that flips one byte in one block of
// every 50 of the data's direction (1029 bytes to a 1K block).
class DamagingRelay {
 public:
  // machine_sends picks the direction that carries the data and gets damaged; answers in the other
  // direction pass untouched.
  DamagingRelay(int machine_side, int peer_side, bool machine_sends)
      : machine_side_(machine_side), peer_side_(peer_side), machine_sends_(machine_sends) {}

  void Move() {
    auto damage = [this](std::string& bytes) {
      for (char& byte : bytes) {
        // passed_ counts every byte of the data direction from 1. The first flip is at byte 51967
        // (50 * 1029 + 517), then every 51450 bytes, so 1 MB of data with its headers gets about
        // twenty flips, and resent blocks add to the count.
        if (++passed_ == next_damage_) {
          byte = static_cast<char>(byte ^ 0x08);
          next_damage_ += 50 * 1029;
          ++damaged_;
        }
      }
    };
    // The damage lambda goes only to the pump that carries the data; the other pump gets an empty
    // function, which Pump skips.
    Pump(machine_side_, peer_side_, to_peer_, machine_sends_ ? damage : std::function<void(std::string&)>());
    Pump(peer_side_, machine_side_, to_machine_, machine_sends_ ? std::function<void(std::string&)>() : damage);
  }
  int Damaged() const { return damaged_; }

 private:
  int machine_side_;
  int peer_side_;
  bool machine_sends_;
  std::string to_peer_;
  std::string to_machine_;
  std::uint64_t passed_ = 0;
  // Position of the next byte to flip, counted the same way as passed_.
  std::uint64_t next_damage_ = 50 * 1029 + 517;
  int damaged_ = 0;
};

// Runs `machine` on the line `port` until it ends and its last bytes are
// written, as the program's runner does: a cancel's CANs go out again at
// kAbortAgainMs. `relay` (may be null) is moved on each round; `on_round`
// gets the machine after each.
void Drive(TransferMachine& machine, int port, DamagingRelay* relay,
           const std::function<void(TransferMachine&)>& on_round = {}) {
  // Bytes the machine handed out that the line has not taken yet.
  std::string to_line;
  machine.Start(NowMs());
  char buffer[8192];
  // After the machine stops and its bytes are written, 50 more rounds still read the port, move
  // the relay and tick.
  int rounds_after_end = 0;
  // Time the machine was first seen stopped; -1 while it runs.
  std::int64_t ended_at = -1;
  // How many entries of kAbortAgainMs have been sent so far.
  std::size_t aborts_again = 0;
  // Our cancel's CANs still to go out again.
  auto aborts_left = [&] {
    // Only our own cancel repeats its CANs; a peer's cancel or any other failure does not.
    return ended_at >= 0 && machine.Status().failure == TransferFailure::kCancelled &&
           aborts_again < std::size(quorvel::kAbortAgainMs);
  };
  while (rounds_after_end < 50 || aborts_left()) {
    const std::int64_t now = NowMs();
    to_line += machine.TakeOutput(std::numeric_limits<std::size_t>::max(), now);
    // Entry i of kAbortAgainMs is the delay after the end for the i-th repeat; each entry is used
    // once, in order, as a burst of kAbortCans CANs.
    if (aborts_left() && now - ended_at >= quorvel::kAbortAgainMs[aborts_again]) {
      to_line += std::string(BlockSender::kAbortCans, quorvel::kCan);
      ++aborts_again;
    }
    if (!to_line.empty()) {
      const ssize_t written = ::write(port, to_line.data(), to_line.size());
      if (written > 0) to_line.erase(0, static_cast<std::size_t>(written));
    }
    const bool running = machine.Status().state == TransferState::kRunning;
    if (!running && ended_at < 0) ended_at = NowMs();
    if (!running && to_line.empty()) ++rounds_after_end;
    // Whatever Deadline returns, the wait is 0 to 20 ms: 0 once the deadline has passed and at
    // most 20 otherwise, so the loop keeps turning.
    const std::int64_t wait = std::clamp<std::int64_t>(machine.Deadline() - now, 0, 20);
    // POLLOUT is asked for only while bytes wait to be written.
    pollfd fd{port, static_cast<short>(POLLIN | (to_line.empty() ? 0 : POLLOUT)), 0};
    ::poll(&fd, 1, relay != nullptr ? 1 : static_cast<int>(wait));
    // The port is read whether or not poll reported data; zero or an error adds nothing.
    const ssize_t got = ::read(port, buffer, sizeof buffer);
    // Bytes that arrive after the machine has stopped are read and dropped.
    if (got > 0 && running) machine.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), NowMs());
    if (relay != nullptr) relay->Move();
    // Ticked every round, with a fresh time, whether or not a deadline came.
    machine.Tick(NowMs());
    if (on_round) on_round(machine);
  }
}

// The last 2000 bytes of lrzsz's log, shown when a check fails; empty if the log cannot be opened.
QString ReadLog(const QString& path) {
  QFile log(path);
  return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(2000)) : QString();
}

}  // namespace

class TestLrzszTransfer : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void sendToLrzsz_data();
  void sendToLrzsz();
  void receiveFromLrzsz_data();
  void receiveFromLrzsz();
  void senderThatNeverStarts();
};

void TestLrzszTransfer::initTestCase() {
  // sx and sb send, rx and rb receive; if any of them is not found, the failed initTestCase stops
  // every row.
  for (const char* program : {"sx", "sb", "rx", "rb"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
      QFAIL(qPrintable(QStringLiteral("Debian's lrzsz is needed: %1 is missing").arg(QString::fromLatin1(program))));
    }
  }
}

void TestLrzszTransfer::sendToLrzsz_data() {
  QTest::addColumn<bool>("ymodem");
  QTest::addColumn<QStringList>("receiver");  // the lrzsz program and its options
  QTest::addColumn<bool>("relay");
  QTest::addColumn<int>("signal_at");          // kill the receiver after these bytes, -1 never
  QTest::addColumn<int>("cancel_at");          // cancel here after these bytes, -1 never
  QTest::addColumn<TransferFailure>("failure");
  // rx takes -c for CRC-16; the row without it has rx use checksums.
  const QStringList rx_crc{QStringLiteral("rx"), QStringLiteral("-c"), QStringLiteral("data.bin")};
  const QStringList rb{QStringLiteral("rb")};
  const auto done = TransferFailure::kNone;
  QTest::addRow("XMODEM-1K to rx") << false << rx_crc << false << -1 << -1 << done;
  QTest::addRow("XMODEM-1K to rx with checksums")
      << false << QStringList{QStringLiteral("rx"), QStringLiteral("data.bin")} << false << -1 << -1 << done;
  QTest::addRow("YMODEM to rb") << true << rb << false << -1 << -1 << done;
  QTest::addRow("XMODEM-1K to rx through a relay that damages blocks") << false << rx_crc << true << -1 << -1 << done;
  QTest::addRow("YMODEM to rb through a relay that damages blocks") << true << rb << true << -1 << -1 << done;
  // SIGTERM reaches rb once the sender's status shows 300000 bytes.
  QTest::addRow("rb ended half-way cancels") << true << rb << false << 300000 << -1 << TransferFailure::kPeerCancelled;
  QTest::addRow("a cancel here ends rb") << true << rb << false << -1 << 300000 << TransferFailure::kCancelled;
}

void TestLrzszTransfer::sendToLrzsz() {
  QFETCH(bool, ymodem);
  QFETCH(QStringList, receiver);
  QFETCH(bool, relay);
  QFETCH(int, signal_at);
  QFETCH(int, cancel_at);
  QFETCH(TransferFailure, failure);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString log_path = folder.filePath(QStringLiteral("lrzsz.log"));
  const QString into = folder.filePath(QStringLiteral("in"));
  QVERIFY(QDir().mkpath(into));
  std::vector<std::string> args;
  // The program's own options come first, then -vv for a verbose log.
  for (const QString& arg : receiver.mid(1)) args.push_back(arg.toStdString());
  args.push_back("-vv");
  LrzszPeer peer(receiver.front().toStdString(), args, into.toStdString(), log_path.toStdString(), PTY_LINE_DRAIN);
  QVERIFY(peer.IsValid());

  // 1 MiB made with seed 31; the receiving test uses seed 47.
  const std::string file = RandomBytes(1 << 20, 31);
  MemorySource source(file);
  BlockSendOptions options;
  options.batch = ymodem;
  options.block_size = kLongBlock;
  options.name = "data.bin";
  options.size = file.size();
  BlockSender sender(options, source);
  RawPty near;  // the machine's port: near's slave; the relay joins near's master to the peer's line
  QVERIFY(near.IsValid());
  // Built even without a relay, but it only acts when Drive is given it; its data direction is
  // machine to peer.
  DamagingRelay damaging(near.Master(), peer.Line(), true);
  bool signalled = false;
  // With a relay, the sender writes to near's slave and the relay carries the bytes to the peer;
  // without one, it writes to the peer's line directly.
  Drive(sender, relay ? near.Slave() : peer.Line(), relay ? &damaging : nullptr, [&](TransferMachine& machine) {
    const std::uint64_t bytes = machine.Status().bytes;
    // signalled makes SIGTERM go only once, on the first round past the threshold.
    if (signal_at >= 0 && bytes >= std::uint64_t(signal_at) && !signalled) {
      peer.Signal(SIGTERM);
      signalled = true;
    }
    // Cancel is called on every round from the threshold on, not just once.
    if (cancel_at >= 0 && bytes >= std::uint64_t(cancel_at)) machine.Cancel(NowMs());
  });

  // Up to 30 s for lrzsz to end after the sender has stopped.
  const int exit_code = peer.Wait(kPeerEndWaitMs);
  const QString log = ReadLog(log_path);
  QVERIFY2(sender.Status().failure == failure, qPrintable(log));
  // At least 10 flips show the relay damaged enough blocks to matter.
  if (relay) QVERIFY(damaging.Damaged() >= 10);
  if (failure != TransferFailure::kNone) {
    // A failed transfer must also end lrzsz, with a code other than 0 and -1.
    QVERIFY2(exit_code != 0 && exit_code != -1, qPrintable(log));
    return;
  }
  QVERIFY2(exit_code == 0, qPrintable(log));
  // rx and rb write into the in folder, under the name data.bin, which comes from rx's argument or
  // from YMODEM's block 0.
  QFile received(QDir(into).filePath(QStringLiteral("data.bin")));
  QVERIFY(received.open(QIODevice::ReadOnly));
  QVERIFY2(received.readAll().toStdString() == file, "the file differs");
}

void TestLrzszTransfer::receiveFromLrzsz_data() {
  QTest::addColumn<bool>("ymodem");
  QTest::addColumn<QStringList>("sender");
  QTest::addColumn<bool>("relay");
  QTest::addColumn<int>("signal_at");
  QTest::addColumn<int>("cancel_at");
  QTest::addColumn<TransferFailure>("failure");
  const QStringList sx{QStringLiteral("sx"), QStringLiteral("-k")};
  const QStringList sb{QStringLiteral("sb"), QStringLiteral("-k")};
  const auto done = TransferFailure::kNone;
  // -k makes sx and sb send 1K blocks; the row without it has sb send 128-byte blocks.
  QTest::addRow("sx -k to XMODEM") << false << sx << false << -1 << -1 << done;
  QTest::addRow("sb -k to YMODEM") << true << sb << false << -1 << -1 << done;
  QTest::addRow("sb with 128-byte blocks to YMODEM") << true << QStringList{QStringLiteral("sb")} << false << -1 << -1
                                                     << done;
  QTest::addRow("sx -k through a relay that damages blocks") << false << sx << true << -1 << -1 << done;
  QTest::addRow("sb -k through a relay that damages blocks") << true << sb << true << -1 << -1 << done;
  QTest::addRow("sb ended half-way cancels") << true << sb << false << 300000 << -1 << TransferFailure::kPeerCancelled;
  QTest::addRow("a cancel here ends sb") << true << sb << false << -1 << 300000 << TransferFailure::kCancelled;
}

void TestLrzszTransfer::receiveFromLrzsz() {
  QFETCH(bool, ymodem);
  QFETCH(QStringList, sender);
  QFETCH(bool, relay);
  QFETCH(int, signal_at);
  QFETCH(int, cancel_at);
  QFETCH(TransferFailure, failure);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString log_path = folder.filePath(QStringLiteral("lrzsz.log"));
  const std::string file = RandomBytes(1 << 20, 47);
  {
    QFile out(folder.filePath(QStringLiteral("send.bin")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file.data(), qint64(file.size())), qint64(file.size()));
  }
  std::vector<std::string> args;
  for (const QString& arg : sender.mid(1)) args.push_back(arg.toStdString());
  args.push_back("-vv");
  // send.bin is named relative to the folder that LrzszPeer is given.
  args.push_back("send.bin");
  LrzszPeer peer(sender.front().toStdString(), args, folder.path().toStdString(), log_path.toStdString(),
                 PTY_LINE_DRAIN);
  QVERIFY(peer.IsValid());

  MemorySink sink;
  BlockReceiveOptions options;
  options.batch = ymodem;
  BlockReceiver receiver(options, sink);
  RawPty near;
  QVERIFY(near.IsValid());
  // false: the data flows from the peer, so the relay damages what reaches the machine.
  DamagingRelay damaging(near.Master(), peer.Line(), false);
  bool signalled = false;
  Drive(receiver, relay ? near.Slave() : peer.Line(), relay ? &damaging : nullptr, [&](TransferMachine& machine) {
    const std::uint64_t bytes = machine.Status().bytes;
    if (signal_at >= 0 && bytes >= std::uint64_t(signal_at) && !signalled) {
      peer.Signal(SIGTERM);
      signalled = true;
    }
    if (cancel_at >= 0 && bytes >= std::uint64_t(cancel_at)) machine.Cancel(NowMs());
  });

  const int exit_code = peer.Wait(kPeerEndWaitMs);
  const QString log = ReadLog(log_path);
  QVERIFY2(receiver.Status().failure == failure, qPrintable(log));
  if (relay) QVERIFY(damaging.Damaged() >= 10);
  // Even a failed transfer has opened exactly one file.
  QCOMPARE(sink.files.size(), std::size_t(1));
  if (failure != TransferFailure::kNone) {
    QVERIFY2(exit_code != 0 && exit_code != -1, qPrintable(log));
    // A failure closes the file and leaves it incomplete.
    QVERIFY(sink.files[0].closed && !sink.files[0].complete);
    return;
  }
  QVERIFY2(exit_code == 0, qPrintable(log));
  QVERIFY(sink.files[0].complete);
  QVERIFY2(sink.files[0].bytes == file, "the file differs");
  if (ymodem) {
    // YMODEM's block 0 brings the file's name and size from sb.
    QCOMPARE(sink.files[0].name, std::string("send.bin"));
    QCOMPARE(sink.files[0].size, std::optional<std::uint64_t>(file.size()));
  }
}

// Nothing answers on the line: the receiver's start bytes go out on it for
// the standard's minute (on the test's clock), then it gives up.
void TestLrzszTransfer::senderThatNeverStarts() {
  // The receiver writes on the slave; once it has ended, its bytes are read back from the master.
  RawPty line;
  QVERIFY(line.IsValid());
  MemorySink sink;
  // Default options; the expected bytes show the start as C, falling back to NAK.
  BlockReceiver receiver(BlockReceiveOptions{}, sink);
  std::int64_t now = 0;
  receiver.Start(now);
  // No real waiting: the clock jumps from deadline to deadline, and each round's output is written
  // first.
  for (;;) {
    const std::string written = receiver.TakeOutput(std::numeric_limits<std::size_t>::max(), now);
    QCOMPARE(::write(line.Slave(), written.data(), written.size()), ssize_t(written.size()));
    if (receiver.Status().state != TransferState::kRunning) break;
    now = receiver.Deadline();
    receiver.Tick(now);
  }
  // The receiver gives up exactly interval times tries after its start at 0.
  QCOMPARE(now, BlockReceiver::kStartIntervalMs * BlockReceiver::kStartTries);
  QCOMPARE(receiver.Status().failure, TransferFailure::kNoStart);
  // Three C's, seventeen NAKs, then the abort's CANs: 20 start bytes, as in the receiver table's
  // minute-long row.
  const std::string expected = std::string(3, 'C') + std::string(17, kNak) + std::string(BlockReceiver::kAbortCans, kCan);
  std::string seen;
  char buffer[256];
  pollfd fd{line.Master(), POLLIN, 0};
  // Waits up to 10 s per read for the pseudo-terminal to deliver what was written, and stops on a
  // timeout, an end or an error.
  while (seen.size() < expected.size() && ::poll(&fd, 1, 10000) > 0) {
    const ssize_t got = ::read(line.Master(), buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, std::size_t(got));
  }
  QCOMPARE(seen, expected);
  // No file is opened when no block ever came.
  QVERIFY(sink.files.empty());
}

QTEST_APPLESS_MAIN(TestLrzszTransfer)
#include "tst_lrzsz_transfer.moc"
