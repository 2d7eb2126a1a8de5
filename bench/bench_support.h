#pragma once

// What the benchmarks share: the process's memory figures from the kernel
// and the gaps a 5 ms timer of the event loop sees.

#include <pty.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvel::bench {

// A kernel figure of the process, in bytes ("VmHWM:" peak, "VmRSS:" now).
inline long long StatusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) {
      return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
  }
  return 0;
}

// Lets the next VmHWM start from the present resident size.
inline void ResetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// Gaps between the ticks of a timer, in milliseconds.
struct Gaps {
  std::vector<double> ms;
  double worst_ends_ms = 0;  // when the worst gap ended, from the start (where it is noted)
  double Percentile(double p) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p / 100 * static_cast<double>(ms.size())))];
  }
  double Worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// The gaps a bare 5 ms timer sees for `seconds`, with nothing else to do:
// the machine's own noise.
inline Gaps IdleGaps(double seconds) {
  Gaps gaps;
  QElapsedTimer since_tick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    gaps.ms.push_back(static_cast<double>(since_tick.nsecsElapsed()) / 1e6);
    since_tick.restart();
  });
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  since_tick.start();
  ticker.start(5);
  loop.exec();
  return gaps;
}

// A pseudo-terminal whose near end a settings folder pins as COM1
// (ports/COM1): a main window made with ConfigPath() opens it; the
// benchmark plays the device on Master().
class PinnedPty {
 public:
  PinnedPty() {
    QDir(dir_.path()).mkdir(QStringLiteral("ports"));
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      std::fprintf(stderr, "openpty failed\n");
      std::exit(1);
    }
    QFile::link(QString::fromLocal8Bit(name), dir_.filePath(QStringLiteral("ports/COM1")));
  }
  ~PinnedPty() {
    ::close(master_);
    ::close(slave_);
  }
  PinnedPty(const PinnedPty&) = delete;
  PinnedPty& operator=(const PinnedPty&) = delete;

  std::string ConfigPath() const { return dir_.filePath(QStringLiteral("peizhi.ini")).toStdString(); }
  int Master() const { return master_; }

 private:
  QTemporaryDir dir_;
  int master_ = -1;
  int slave_ = -1;
};

// Prints the gaps IdleGaps sees in `seconds`, for comparing with the
// figures of a run.
inline void PrintMachineNoise(double seconds) {
  Gaps idle = IdleGaps(seconds);
  std::printf("machine noise: a bare 5 ms timer, %.0f s: 99th percentile %.1f ms, worst %.1f ms\n", seconds,
              idle.Percentile(99), idle.Worst());
}

}  // namespace quorvel::bench
