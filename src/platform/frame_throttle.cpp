/*
 * Runs the callback at once or arms the single-shot timer for what is left of the frame since the
 * last run started.
 */
#include "platform/frame_throttle.h"

#include <algorithm>

namespace quorvel {

FrameThrottle::FrameThrottle(std::function<void()> run, FirstRun first_run)
    : run_(std::move(run)), first_run_(first_run) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Run(); });
}

void FrameThrottle::Request() {
  if (timer_.isActive()) return;
  // Example: a run started 10 ms ago gives a wait of 6 ms; no run yet, or one 16 ms ago or more,
  // gives 0.
  const qint64 wait = started_.isValid() ? std::max<qint64>(0, kFrameMs - started_.elapsed()) : 0;
  if (wait == 0 && first_run_ == FirstRun::kInRequest) {
    Run();
  } else {
    timer_.start(static_cast<int>(wait));
  }
}

void FrameThrottle::Run() {
  started_.start();
  run_();
}

}  // namespace quorvel
