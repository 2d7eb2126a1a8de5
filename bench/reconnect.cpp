// A device that talks from the moment its port comes back, lost and
// returned again and again: how many of its bytes each reopen loses, and how
// long after the device is back the port is open.
//
// COM1 is pinned in the settings folder (ports/COM1) to a pseudo-terminal
// set raw, as a device's port is; the main window opens it with its button.
// One flap: the device goes (both ends of its terminal closed, COM1's pin
// pointed nowhere), the window's loss message is answered, and after a
// random 0 to 600 ms (so that a return falls anywhere between two periodic
// looks for the device) a new terminal comes back under COM1's pin; from
// that moment a thread plays the device, writing a 6-byte frame every 5 ms
// for the session's length.
// The bytes lost are those the device wrote in the session less those the
// receive counter grew by; at the end the log's whole text is checked to be
// exactly the tail of each session's bytes the counts say it shows. The
// latency is from the pin to the port switch's open state.
//
// Run on demand: bench_reconnect [flaps, default 100] [session ms, default
// 1000] (QT_QPA_PLATFORM=offscreen is used when no platform is set).

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "app/main_window.h"
#include "log/log_view.h"
#include "app/port_switch.h"

namespace {

using quorvel::PortSwitch;

constexpr int kFrameBytes = 6;
constexpr int kFrameMs = 5;
constexpr unsigned kMostAwayMs = 600;

// One pseudo-terminal: the far end is the device, the near end is held open
// raw, as the driver of a device's port keeps its settings and what came in.
class Device {
 public:
  Device() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      std::fprintf(stderr, "openpty failed\n");
      std::exit(1);
    }
    path_ = QString::fromLocal8Bit(name);
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
  }
  ~Device() {
    Stop();
    Unplug();
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const QString& Path() const { return path_; }

  // From now on, a frame every kFrameMs for `ms`, in a thread.
  void Talk(int session, int ms) {
    talker_ = std::thread([this, session, ms] {
      const auto start = std::chrono::steady_clock::now();
      for (int k = 0;; ++k) {
        const auto due = start + std::chrono::milliseconds(k * kFrameMs);
        if (due - start >= std::chrono::milliseconds(ms)) break;
        std::this_thread::sleep_until(due);
        const char frame[kFrameBytes] = {'\xAA', static_cast<char>(session), static_cast<char>(k >> 8),
                                         static_cast<char>(k), '\x0D', '\x0A'};
        std::size_t at = 0;
        while (at < sizeof frame) {
          const ssize_t n = ::write(master_, frame + at, sizeof frame - at);
          if (n <= 0) return;
          at += static_cast<std::size_t>(n);
        }
        written_.append(frame, sizeof frame);
      }
    });
  }
  // Waits for the thread; what it wrote.
  const std::string& Stop() {
    if (talker_.joinable()) talker_.join();
    return written_;
  }
  // Both ends go, and with them the node.
  void Unplug() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  QString path_;
  std::thread talker_;
  std::string written_;
};

struct Session {
  long long written = 0;
  long long shown = 0;
  double reopen_ms = -1;  // -1: not open again within the session and the wait after it
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p / 100 * static_cast<double>(values.size())))];
}

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
    text += ' ';
  }
  return text;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int flaps = argc > 1 ? std::atoi(argv[1]) : 100;
  const int session_ms = argc > 2 ? std::atoi(argv[2]) : 1000;

  quorvel::bench::PrintMachineNoise(2);
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("ports"));
  const QString pin = dir.filePath(QStringLiteral("ports/COM1"));
  const auto point_pin = [&](const QString& target) {
    ::unlink(QFile::encodeName(pin).constData());
    QFile::link(target, pin);
  };
  auto device = std::make_unique<Device>();
  point_pin(device->Path());

  quorvel::MainWindow window(dir.filePath(QStringLiteral("peizhi.ini")).toStdString());
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "the window was not exposed\n");
  auto* port_switch = window.findChild<PortSwitch*>(QStringLiteral("portSwitch"));
  QElapsedTimer clock;
  clock.start();
  qint64 opened_ns = -1;
  QObject::connect(port_switch, &PortSwitch::stateChanged, [&](PortSwitch::State state, bool) {
    if (state == PortSwitch::State::kOpen) opened_ns = clock.nsecsElapsed();
  });
  // The loss message would wait for the user.
  int boxes = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->isHidden()) return;
    ++boxes;
    box->accept();
  });
  answer.start(5);

  window.findChild<QPushButton*>(QStringLiteral("按钮_打开串口"))->click();
  if (port_switch->CurrentState() != PortSwitch::State::kOpen) {
    std::fprintf(stderr, "COM1 did not open\n");
    return 1;
  }
  const auto rx_count = [&] { return static_cast<long long>(window.State().Counters.RxCount()); };

  std::printf("%d flaps, the device writing %d bytes every %d ms for %d ms from its return\n", flaps, kFrameBytes,
              kFrameMs, session_ms);
  std::fflush(stdout);
  std::mt19937 random(2024);
  std::vector<Session> sessions;
  std::string expected_log;
  for (int flap = 0; flap < flaps; ++flap) {
    device->Unplug();
    point_pin(dir.filePath(QStringLiteral("unplugged")));
    QDeadlineTimer lost(10000);
    while (!(port_switch->CurrentState() == PortSwitch::State::kWaiting &&
             QApplication::activeModalWidget() == nullptr) &&
           !lost.hasExpired()) {
      QTest::qWait(2);
    }
    if (lost.hasExpired()) {
      std::fprintf(stderr, "flap %d: the loss was not noticed\n", flap);
      return 1;
    }

    QTest::qWait(static_cast<int>(random() % kMostAwayMs));
    device = std::make_unique<Device>();
    const long long rx_before = rx_count();
    opened_ns = -1;
    point_pin(device->Path());
    const qint64 back_ns = clock.nsecsElapsed();
    device->Talk(flap, session_ms);
    QTest::qWait(session_ms);
    QDeadlineTimer open_limit(5000);
    while (opened_ns < 0 && !open_limit.hasExpired()) QTest::qWait(2);
    const std::string& written = device->Stop();
    // Until every byte is in, or nothing more came for 300 ms.
    long long seen = rx_count();
    QElapsedTimer quiet;
    quiet.start();
    while (seen - rx_before < static_cast<long long>(written.size()) && quiet.elapsed() < 300) {
      QTest::qWait(5);
      if (rx_count() != seen) {
        seen = rx_count();
        quiet.restart();
      }
    }
    Session s;
    s.written = static_cast<long long>(written.size());
    s.shown = rx_count() - rx_before;
    if (opened_ns >= 0) s.reopen_ms = static_cast<double>(opened_ns - back_ns) / 1e6;
    sessions.push_back(s);
    if (s.shown > 0 && s.shown <= s.written) expected_log += HexOf(written.substr(static_cast<std::size_t>(s.written - s.shown)));
    if (opened_ns < 0) {
      std::fprintf(stderr, "flap %d: the port did not open again\n", flap);
      break;
    }
    if ((flap + 1) % 10 == 0) std::fprintf(stderr, "  %d flaps\n", flap + 1);
  }

  std::vector<double> lost;
  std::vector<double> reopen;
  int nothing_shown = 0;
  int more_than_written = 0;
  for (const Session& s : sessions) {
    lost.push_back(static_cast<double>(s.written - s.shown));
    if (s.reopen_ms >= 0) reopen.push_back(s.reopen_ms);
    if (s.shown == 0) ++nothing_shown;
    if (s.shown > s.written) ++more_than_written;
  }
  double lost_sum = 0;
  for (const double l : lost) lost_sum += l;
  const double written_per_session = sessions.empty() ? 0 : static_cast<double>(sessions.front().written);
  std::printf("  %-26s %zu of %d, each about %.0f bytes written\n", "sessions", sessions.size(), flaps,
              written_per_session);
  std::printf("  %-26s mean %.1f, median %.0f, max %.0f (%.1f%% of all written)\n", "bytes lost per reopen",
              sessions.empty() ? 0.0 : lost_sum / static_cast<double>(sessions.size()), Percentile(lost, 50),
              Percentile(lost, 100), 100 * lost_sum / std::max(1.0, written_per_session * static_cast<double>(sessions.size())));
  std::printf("  %-26s %d\n", "sessions showing nothing", nothing_shown);
  if (more_than_written > 0) std::printf("  %-26s %d\n", "SESSIONS COUNTING MORE", more_than_written);
  std::printf("  %-26s p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", "reopen latency", Percentile(reopen, 50),
              Percentile(reopen, 99), Percentile(reopen, 100));
  // Line breaks the display may put between sessions are not the device's.
  std::string log = window.findChild<quorvel::LogView*>(QStringLiteral("超级编辑框1"))->WholeText();
  std::erase_if(log, [](char c) { return c == '\r' || c == '\n'; });
  if (log == expected_log) {
    std::printf("  %-26s the tail of each session's bytes, as counted\n", "log");
  } else {
    const auto at = std::mismatch(log.begin(), log.end(), expected_log.begin(), expected_log.end());
    std::printf("  %-26s DIFFERS from the counted tails at byte %td (log %zu bytes, expected %zu)\n", "log",
                at.first - log.begin(), log.size(), expected_log.size());
  }
  std::printf("  %-26s %d\n", "loss messages answered", boxes);
  std::fflush(stdout);
  return 0;
}
