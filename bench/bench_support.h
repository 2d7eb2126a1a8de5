#pragma once

// What the benchmarks share: the process's memory figures from the kernel,
// the gaps a 5 ms timer of the event loop sees, and the timing of one action
// of the user up to the paints it causes.

#include <pty.h>
#include <unistd.h>

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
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

// A 5 ms timer of the event loop noting the gaps between its ticks into
// `gaps` while it lives.
class GapTicker {
 public:
  explicit GapTicker(Gaps& gaps) {
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, [this, &gaps] {
      gaps.ms.push_back(static_cast<double>(since_tick_.nsecsElapsed()) / 1e6);
      since_tick_.restart();
    });
    since_tick_.start();
    ticker_.start(5);
  }

 private:
  QElapsedTimer since_tick_;
  QTimer ticker_;
};

// The gaps a bare 5 ms timer sees for `seconds`, with nothing else to do:
// the machine's own noise.
inline Gaps IdleGaps(double seconds) {
  Gaps gaps;
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  GapTicker ticker(gaps);
  loop.exec();
  return gaps;
}

inline constexpr int kQuietMs = 250;          // no paint for this long: the view has settled
inline constexpr int kSettleLimitMs = 60000;  // TimeAction gives up waiting for the quiet after this
inline constexpr int kCaretPaintWidth = 3;    // the caret's blink repaints a rectangle this wide

// Notes when paints of the watched widgets end: the filter delivers the
// paint itself and then reads the clock. Paints of the caret alone are left
// out.
class PaintWatch : public QObject {
 public:
  PaintWatch(const QElapsedTimer& clock, std::initializer_list<QWidget*> widgets) : clock_(clock) {
    for (QWidget* widget : widgets) {
      widget->installEventFilter(this);
      widgets_.push_back(widget);
    }
  }
  ~PaintWatch() override {
    for (QWidget* widget : widgets_) widget->removeEventFilter(this);
  }

  int paints = 0;
  qint64 first_end_ns = -1;
  qint64 last_end_ns = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || inside_) return false;
    const bool caret_only = static_cast<QPaintEvent*>(event)->rect().width() <= kCaretPaintWidth;
    inside_ = true;
    QCoreApplication::sendEvent(watched, event);
    inside_ = false;
    if (!caret_only) {
      ++paints;
      last_end_ns = clock_.nsecsElapsed();
      if (first_end_ns < 0) first_end_ns = last_end_ns;
    }
    return true;
  }

 private:
  const QElapsedTimer& clock_;
  std::vector<QWidget*> widgets_;
  bool inside_ = false;
};

struct Timing {
  double call_ms = 0;
  double frame_ms = -1;    // -1: no paint came
  double settled_ms = -1;  // -1: still painting at the limit
  bool painted = false;
  int paints = 0;
  Gaps gaps;
};

// Runs `action` inside an event loop, with a 5 ms timer beside it, and times
// it from just before it starts:
//   call     until the action returned;
//   frame    until the first paint of a watched widget ended, counting
//            paints inside the action;
//   settled  until the last such paint after which kQuietMs passed without
//            one (or the action's return, when later); -1 when still
//            painting after `limit_ms`.
// The timer's gaps show how long the window could not paint.
inline Timing TimeAction(std::initializer_list<QWidget*> watched, const std::function<void()>& action,
                         int limit_ms = kSettleLimitMs) {
  Timing timing;
  QElapsedTimer clock;
  PaintWatch watch(clock, watched);
  QElapsedTimer since_tick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const double gap = static_cast<double>(since_tick.nsecsElapsed()) / 1e6;
    if (gap > timing.gaps.Worst()) timing.gaps.worst_ends_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    timing.gaps.ms.push_back(gap);
    since_tick.restart();
  });
  QEventLoop loop;
  qint64 returned_ns = -1;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (returned_ns < 0) return;
    const qint64 now = clock.nsecsElapsed();
    const qint64 last = std::max(returned_ns, watch.last_end_ns);
    if (now - last >= qint64{kQuietMs} * 1000000) {
      timing.settled_ms = static_cast<double>(last) / 1e6;
      loop.quit();
    } else if (now >= qint64{limit_ms} * 1000000) {
      loop.quit();
    }
  });
  QTimer::singleShot(0, &loop, [&] {
    clock.start();
    since_tick.start();
    ticker.start(5);
    check.start(5);
    action();
    returned_ns = clock.nsecsElapsed();
  });
  loop.exec();
  timing.call_ms = static_cast<double>(returned_ns) / 1e6;
  timing.paints = watch.paints;
  timing.painted = watch.paints > 0;
  if (watch.first_end_ns >= 0) timing.frame_ms = static_cast<double>(watch.first_end_ns) / 1e6;
  return timing;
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
