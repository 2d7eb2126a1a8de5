// File transfers over pseudo-terminals, timed, with the runner the window
// uses (TransferRunner) on the test's end of the line:
//   1. YMODEM-1K to Debian's rb with the line paced to 115200 baud 8N1
//      (11520 bytes/s each way, by a relay between two pseudo-terminals):
//      the file's bytes per second against the line's (>= 95 % expected);
//   2. a raw send over an unpaced pseudo-terminal, its far end read as fast
//      as it comes (>= 5 MB/s expected);
//   3. YMODEM-1K over an unpaced pseudo-terminal to this program's own
//      receiver, a second runner at the far end (>= 2 MB/s expected), and
//      to rb for comparison (lrzsz's rb clears its input after each answer
//      and reads with 0.1 s timeouts: it takes far less);
// and each time the gaps a 5 ms timer of the event loop sees (p99 and
// worst). The received files are compared with the ones sent.
//
// Run on demand: bench_transfer [paced kilobytes, default 256] [unpaced megabytes, default 32]
// (QT_QPA_PLATFORM=offscreen is used when no platform is set.)

#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "bench_support.h"
#include "lrzsz_peer.h"
#include "pty_host.h"
#include "transfer/transfer_runner.h"

using namespace quorvel;

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 10;  // 8N1: ten bits a byte

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

bool WriteFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Moves bytes both ways between two descriptors on a thread of its own, each
// way at most `bytes_per_second` (0: as fast as they come).
class Relay {
 public:
  Relay(int a, int b, double bytes_per_second) : a_(a), b_(b), rate_(bytes_per_second) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
  }

 private:
  struct Way {
    int from;
    int to;
    std::string pending;
    double credit = 0;
  };

  void Run() {
    Way ways[2] = {{a_, b_, {}, 0}, {b_, a_, {}, 0}};
    auto last = std::chrono::steady_clock::now();
    char buffer[4096];
    while (!stop_) {
      pollfd fds[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
      ::poll(fds, 2, 1);
      const auto now = std::chrono::steady_clock::now();
      const double seconds = std::chrono::duration<double>(now - last).count();
      last = now;
      for (Way& way : ways) {
        const ssize_t got = ::read(way.from, buffer, sizeof buffer);
        if (got > 0) way.pending.append(buffer, std::size_t(got));
        std::size_t allowed = way.pending.size();
        if (rate_ > 0) {
          // A line sends at its rate, never faster after a pause.
          way.credit = std::min(way.credit + seconds * rate_, way.pending.empty() ? 0.0 : 64.0);
          allowed = std::min(allowed, static_cast<std::size_t>(way.credit));
        }
        if (allowed == 0) continue;
        const ssize_t written = ::write(way.to, way.pending.data(), allowed);
        if (written > 0) {
          way.pending.erase(0, std::size_t(written));
          way.credit -= static_cast<double>(written);
        }
      }
    }
  }

  int a_;
  int b_;
  double rate_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Result {
  bool ok = false;
  double seconds = 0;       // from the start to the end
  double data_seconds = 0;  // from the start until the last byte was acknowledged
  bench::Gaps gaps;
};

// Sends `path` by `protocol` on `line` and waits for the end.
Result Send(int line, const QString& path, TransferProtocol protocol) {
  Result result;
  test::PtyHost host(line);
  TransferRunner runner(host);
  host.SetRunner(&runner);
  QSignalSpy finished(&runner, &TransferRunner::finished);
  bench::GapTicker ticker(result.gaps);
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&runner, &TransferRunner::progressed, [&] {
    const TransferProgress progress = runner.Progress();
    if (result.data_seconds == 0 && progress.total > 0 && progress.bytes >= progress.total) {
      result.data_seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    }
  });
  if (runner.StartSend(SendRequest{path, protocol, {}}) != TransferFailure::kNone) return result;
  while (finished.isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  result.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  result.ok = finished.front().at(0).toBool();
  if (!result.ok) std::printf("  failed: %s\n", qPrintable(finished.front().at(1).toString()));
  return result;
}

void Report(const char* what, const Result& result, const QString& figure) {
  bench::Gaps gaps = result.gaps;
  std::printf("%-36s %s  %s  %.1f s, timer p99 %.1f ms, worst %.1f ms\n", what, result.ok ? "ok    " : "FAILED",
              qPrintable(figure), result.seconds, gaps.Percentile(99), gaps.Worst());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::size_t paced_bytes = (argc > 1 ? std::stoul(argv[1]) : 256) * 1024;
  const std::size_t unpaced_bytes = (argc > 2 ? std::stoul(argv[2]) : 32) * 1024 * 1024;
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("far"));
  const QString far = dir.filePath(QStringLiteral("far"));

  {  // 1. YMODEM-1K to rb at 115200 baud
    const std::string file = RandomBytes(paced_bytes);
    const QString path = dir.filePath(QStringLiteral("paced.bin"));
    WriteFile(path, file);
    test::LrzszPeer peer("rb", {}, far.toStdString(), dir.filePath("rb.log").toStdString());
    test::RawPty near;
    Relay relay(near.Slave(), peer.Line(), kLineBytesPerSecond);
    Result result = Send(near.Master(), path, TransferProtocol::kYmodem);
    peer.Wait(30000);
    result.ok = result.ok && ReadFile(QDir(far).filePath(QStringLiteral("paced.bin"))) == file;
    const double rate = static_cast<double>(paced_bytes) / result.data_seconds;
    const double whole = static_cast<double>(paced_bytes) / result.seconds;
    Report("YMODEM-1K to rb, 115200 baud", result,
           QStringLiteral("data %1 B/s = %2 % of the line (with rb's start and end: %3 %)")
               .arg(rate, 0, 'f', 0)
               .arg(100 * rate / kLineBytesPerSecond, 0, 'f', 1)
               .arg(100 * whole / kLineBytesPerSecond, 0, 'f', 1));
  }
  {  // 2. raw, unpaced
    const std::string file = RandomBytes(unpaced_bytes);
    const QString path = dir.filePath(QStringLiteral("raw.bin"));
    WriteFile(path, file);
    test::RawPty line;
    std::atomic<std::size_t> got{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      char buffer[65536];
      while (!stop) {
        pollfd fd{line.Slave(), POLLIN, 0};
        if (::poll(&fd, 1, 10) <= 0) continue;
        const ssize_t n = ::read(line.Slave(), buffer, sizeof buffer);
        if (n > 0) got += std::size_t(n);
      }
    });
    Result result = Send(line.Master(), path, TransferProtocol::kRaw);
    stop = true;
    reader.join();
    result.ok = result.ok && got == unpaced_bytes;
    Report("raw, unpaced", result,
           QStringLiteral("%1 MB/s").arg(double(unpaced_bytes) / result.seconds / 1e6, 0, 'f', 2));
  }
  {  // 3. YMODEM-1K, unpaced, to this program's receiver
    const std::string file = RandomBytes(unpaced_bytes);
    const QString path = dir.filePath(QStringLiteral("fast.bin"));
    WriteFile(path, file);
    test::RawPty line;
    test::PtyHost far_host(line.Slave());
    TransferRunner far_runner(far_host);
    far_host.SetRunner(&far_runner);
    far_runner.StartReceive(ReceiveRequest{TransferProtocol::kYmodem, far, {}});
    Result result = Send(line.Master(), path, TransferProtocol::kYmodem);
    while (far_runner.IsRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    result.ok = result.ok && ReadFile(QDir(far).filePath(QStringLiteral("fast.bin"))) == file;
    Report("YMODEM-1K, unpaced, to this program", result,
           QStringLiteral("data %1 MB/s").arg(double(unpaced_bytes) / result.data_seconds / 1e6, 0, 'f', 2));
  }
  {  // 3b. the same to rb
    const std::size_t bytes = std::min<std::size_t>(unpaced_bytes, 4 << 20);
    const std::string file = RandomBytes(bytes);
    const QString path = dir.filePath(QStringLiteral("to_rb.bin"));
    WriteFile(path, file);
    test::LrzszPeer peer("rb", {}, far.toStdString(), dir.filePath("rb2.log").toStdString());
    Result result = Send(peer.Line(), path, TransferProtocol::kYmodem);
    peer.Wait(30000);
    result.ok = result.ok && ReadFile(QDir(far).filePath(QStringLiteral("to_rb.bin"))) == file;
    Report("YMODEM-1K, unpaced, to rb", result,
           QStringLiteral("data %1 MB/s").arg(double(bytes) / result.data_seconds / 1e6, 0, 'f', 2));
  }
  return 0;
}
