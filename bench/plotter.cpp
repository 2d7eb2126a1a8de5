// The plotter under a live stream of text lines: 16 series of bare numbers,
// 2,000 lines a second (about 200 KB/s), written by a thread at the far end
// of a pseudo-terminal, 10 lines every 5 ms. The window's thread reads the
// near end as the program does, a slice of at most 16 KB at a time, and
// hands each read to 曲线窗口 (1000 x 600) while it is open.
//
// Two runs of the same length: the window closed (the reads counted and
// not handed on), then open. Each shows the lines received a second, the
// gaps a 5 ms timer of the window's thread sees (99th percentile and worst)
// and that thread's CPU time; the open run also the resident memory each
// minute, which is to stay flat once the span is full.
// Then a flood: 50 MB of such lines written as fast as the terminal takes
// them, the window open: the lines it counted against those written (none
// may be lost), how long it took and the timer's gaps meanwhile.
//
// Run on demand: bench_plotter [minutes per run, default 10] [span in
// seconds, default 60] (QT_QPA_PLATFORM=offscreen is used when no platform
// is set; the figures are printed.)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "bench_support.h"
#include "plot/live_chart.h"
#include "plotter/plotter_window.h"

namespace {

using quorvel::bench::Gaps;

constexpr int kSeries = 16;
constexpr int kLinesPerStep = 10;
constexpr int kStepMs = 5;  // 10 lines every 5 ms: 2,000 a second
constexpr std::size_t kReadSlice = 16 * 1024;
constexpr std::size_t kFloodBytes = 50 * 1000 * 1000;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ResidentMb() { return static_cast<double>(quorvel::bench::StatusBytes("VmRSS:")) / 1e6; }

// Line `n`: 16 slow waves of one decimal, about 100 bytes with its CR LF.
void AppendLine(std::string& out, std::int64_t n) {
  char value[32];
  for (int k = 0; k < kSeries; ++k) {
    const double wave = 1000 * std::sin(static_cast<double>(n) / (200.0 + 37 * k)) + 10 * k;
    const int length = std::snprintf(value, sizeof value, k == 0 ? "%.1f" : " %.1f", std::round(wave) / 10);
    out.append(value, static_cast<std::size_t>(length));
  }
  out += "\r\n";
}

// Writes all of `bytes` unless `stop` comes first; whether it did.
bool WriteAll(int fd, std::string_view bytes, const std::atomic<bool>& stop) {
  while (!bytes.empty()) {
    if (stop) return false;
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    } else {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, 50);
    }
  }
  return true;
}

// The device: 10 lines every 5 ms on an absolute schedule, so that a write
// held up by a full terminal is made up for, until `stop`.
void Stream(int master, const std::atomic<bool>& stop, std::atomic<std::int64_t>& written) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  std::int64_t n = 0;
  std::string step;
  while (!stop) {
    step.clear();
    for (int i = 0; i < kLinesPerStep; ++i) AppendLine(step, n++);
    if (WriteAll(master, step, stop)) written += kLinesPerStep;
    next.tv_nsec += kStepMs * 1'000'000L;
    if (next.tv_nsec >= 1'000'000'000L) {
      next.tv_nsec -= 1'000'000'000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}

// The near end, read as the program reads a port: a slice at a time, each
// handed to the window while it is open.
class Reader {
 public:
  Reader(int slave, quorvel::PlotterWindow& window) : slave_(slave), window_(window), notifier_(slave, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { Read(); });
  }

  std::int64_t Bytes() const { return bytes_; }
  std::int64_t LineEnds() const { return line_ends_; }

 private:
  void Read() {
    const ssize_t got = ::read(slave_, buffer_, sizeof buffer_);
    if (got <= 0) return;
    const std::string_view read(buffer_, static_cast<std::size_t>(got));
    bytes_ += got;
    line_ends_ += std::count(read.begin(), read.end(), '\n');
    if (window_.isVisible()) window_.Received(read, QDateTime::currentMSecsSinceEpoch());
  }

  int slave_;
  quorvel::PlotterWindow& window_;
  QSocketNotifier notifier_;
  char buffer_[kReadSlice];
  std::int64_t bytes_ = 0;
  std::int64_t line_ends_ = 0;
};

struct Figures {
  double lines_per_s = 0;
  double cpu_share = 0;
  Gaps gaps;
};

// Runs the event loop for `seconds` while the stream goes on; `each_minute`
// runs once a minute.
Figures Run(const Reader& reader, double seconds, const std::function<void(int minute)>& each_minute = {}) {
  Figures figures;
  const std::int64_t lines_before = reader.LineEnds();
  const double cpu_before = ThreadCpuSeconds();
  {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    int minute = 0;
    QTimer minutes;
    QObject::connect(&minutes, &QTimer::timeout, [&] {
      if (each_minute) each_minute(++minute);
    });
    minutes.start(60'000);
    quorvel::bench::GapTicker ticker(figures.gaps);
    loop.exec();
  }
  figures.cpu_share = (ThreadCpuSeconds() - cpu_before) / seconds;
  figures.lines_per_s = static_cast<double>(reader.LineEnds() - lines_before) / seconds;
  return figures;
}

void Print(const char* name, Figures f) {
  std::printf("%-22s %8.0f lines/s received  gaps p99 %5.2f ms, worst %6.2f ms  CPU %5.1f%%\n", name,
              f.lines_per_s, f.gaps.Percentile(99), f.gaps.Worst(), 100 * f.cpu_share);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int span_seconds = argc > 2 ? std::atoi(argv[2]) : quorvel::PlotterWindow::kDefaultSpanSeconds;
  const double seconds = minutes * 60;

  quorvel::bench::PrintMachineNoise(2);

  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "openpty failed\n");
    return 1;
  }
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  quorvel::PlotterWindow window;
  window.resize(1000, 600);
  window.Chart()->SetSpanSeconds(span_seconds);
  Reader reader(slave, window);

  std::printf("%d series, %d lines/s, a span of %d s, %.1f minutes a run\n", kSeries, 1000 / kStepMs * kLinesPerStep,
              span_seconds, minutes);
  {
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> written{0};
    std::thread device(Stream, master, std::cref(stop), std::ref(written));

    const Figures closed = Run(reader, seconds);
    Print("曲线窗口 closed", closed);

    window.show();
    const Figures open = Run(reader, seconds, [&](int minute) {
      std::printf("  minute %3d: resident %7.1f MB, %zu lines and %zu points kept\n", minute, ResidentMb(),
                  window.Store().KeptLines(), window.Store().KeptPoints());
      std::fflush(stdout);
    });
    Print("曲线窗口 open", open);
    std::printf("received with the window open: %.1f%% of closed; resident %.1f MB, %zu lines kept\n",
                100 * open.lines_per_s / closed.lines_per_s, ResidentMb(), window.Store().KeptLines());

    // Frames timed one by one over the full span: the chart brought in
    // line with the kept points, then painted.
    double show_ms = 0;
    double paint_ms = 0;
    double worst_ms = 0;
    constexpr int kTimedFrames = 20;
    for (int frame = 0; frame < kTimedFrames; ++frame) {
      QCoreApplication::processEvents();
      QElapsedTimer timer;
      timer.start();
      window.Chart()->Flush();
      const double shown = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      window.grab();
      const double whole = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      show_ms += shown;
      paint_ms += whole - shown;
      worst_ms = std::max(worst_ms, whole);
    }
    std::printf("a frame over the full span: show %.2f ms, paint %.2f ms, worst whole %.2f ms\n",
                show_ms / kTimedFrames, paint_ms / kTimedFrames, worst_ms);

    stop = true;
    device.join();
    // What was written before the stop is read before the flood starts.
    QEventLoop loop;
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, [&] {
      if (reader.LineEnds() >= written) loop.quit();
    });
    drain.start(10);
    loop.exec();
  }

  // The flood: the lines written in one go, the window open.
  std::string flood;
  flood.reserve(kFloodBytes + 200);
  std::int64_t flood_lines = 0;
  while (flood.size() < kFloodBytes) AppendLine(flood, flood_lines++);
  const std::int64_t lines_before = window.Parser().Lines();
  const std::int64_t bytes_before = reader.Bytes();
  Gaps gaps;
  QElapsedTimer clock;
  clock.start();
  {
    std::atomic<bool> stop{false};
    std::thread device([&] { WriteAll(master, flood, stop); });
    QEventLoop loop;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
      if (reader.Bytes() - bytes_before >= static_cast<std::int64_t>(flood.size())) loop.quit();
    });
    done.start(5);
    quorvel::bench::GapTicker ticker(gaps);
    loop.exec();
    device.join();
  }
  const double flood_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const std::int64_t counted = window.Parser().Lines() - lines_before;
  std::printf("flood of %.0f MB: %lld lines written, %lld counted, %lld lost; %.1f s (%.1f MB/s); "
              "gaps p99 %.2f ms, worst %.2f ms; resident %.1f MB\n",
              static_cast<double>(flood.size()) / 1e6, static_cast<long long>(flood_lines),
              static_cast<long long>(counted), static_cast<long long>(flood_lines - counted), flood_s,
              static_cast<double>(flood.size()) / 1e6 / flood_s, gaps.Percentile(99), gaps.Worst(), ResidentMb());
  ::close(master);
  ::close(slave);
  return flood_lines == counted ? 0 : 1;
}
