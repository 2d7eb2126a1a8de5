// The module plot under a live stream: 8 curves of 100 points a second (a
// module read every 10 ms), the chart shown at 900 x 500. For each span the
// curves are first filled with a whole span of points, then
//   - 20 seconds of stream are timed a second at a time: its 800 appends,
//     then one frame (the chart brought in line, then painted);
//   - 10 seconds of stream run in real time, a timer appending every 10 ms
//     and the plot showing them as it does in the program: the frames shown
//     and the part of one core the process took.
//
// Run on demand: bench_module_plot (QT_QPA_PLATFORM=offscreen works; the
// figures are printed.)

#include <time.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "answers/module_plot.h"
#include "bench_support.h"

namespace {

constexpr int kCurves = 8;
constexpr int kPerSecond = 100;
constexpr int kStepMs = 1000 / kPerSecond;
constexpr int kTimedSeconds = 20;
constexpr int kLiveSeconds = 10;
constexpr qint64 kStart = 1'700'000'000'000;

double Value(int curve, qint64 t) {
  return 100 * curve + 50 * std::sin(static_cast<double>(t) / (3000.0 + curve * 700));
}

struct Stream {
  quorvel::ModulePlot& plot;
  qint64 t = kStart;
  void Run(int steps) {
    for (int i = 0; i < steps; ++i, t += kStepMs) {
      for (int c = 0; c < kCurves; ++c) plot.Append(c, t, Value(c, t));
    }
  }
};

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::printf("%-6s %14s %10s %10s %10s %12s %10s %9s\n", "span", "appends(ms/s)", "show(ms)", "paint(ms)",
              "worst(ms)", "live frames", "live core", "RSS(MB)");
  for (int span : {60, 600, 3600}) {
    quorvel::ModulePlot plot;
    plot.resize(900, 500);
    plot.show();
    QStringList names;
    for (int c = 0; c < kCurves; ++c) names << QStringLiteral("%1号 通道%2").arg(17 + c / 4).arg(c % 4 + 1);
    plot.SetCurves(names);
    plot.SetSpanSeconds(span);
    Stream stream{plot};
    stream.Run(span * kPerSecond);
    QCoreApplication::processEvents();
    plot.Flush();

    double append_ms = 0;
    double show_ms = 0;
    double paint_ms = 0;
    double worst_ms = 0;
    QElapsedTimer clock;
    for (int s = 0; s < kTimedSeconds; ++s) {
      clock.start();
      stream.Run(kPerSecond);
      append_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
      clock.start();
      plot.Flush();
      const double shown = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      plot.grab();
      const double frame = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      show_ms += shown;
      paint_ms += frame - shown;
      worst_ms = std::max(worst_ms, frame);
    }

    int frames = 0;
    QAbstractAxis* time_axis = plot.findChild<QChartView*>()->chart()->axes(Qt::Horizontal).first();
    QObject::connect(qobject_cast<QDateTimeAxis*>(time_axis), &QDateTimeAxis::rangeChanged, [&] { ++frames; });
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] { stream.Run(1); });
    feed.start(kStepMs);
    QEventLoop loop;
    QTimer::singleShot(kLiveSeconds * 1000, &loop, &QEventLoop::quit);
    const double cpu_before = CpuSeconds();
    loop.exec();
    const double core_share = (CpuSeconds() - cpu_before) / kLiveSeconds * 100;
    feed.stop();

    std::printf("%-6d %14.3f %10.2f %10.2f %10.2f %12d %9.1f%% %9.1f\n", span, append_ms / kTimedSeconds,
                show_ms / kTimedSeconds, paint_ms / kTimedSeconds, worst_ms, frames, core_share,
                static_cast<double>(quorvel::bench::StatusBytes("VmRSS:")) / 1e6);
    std::fflush(stdout);
  }
  return 0;
}
