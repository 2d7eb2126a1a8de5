#pragma once

// Showing state that changes far more often than the screen can show it: a
// callback that runs at most once per frame (kFrameMs) and then shows the
// latest state.
//
// Request() says the state changed. A request a frame or more after the
// callback last started is served at once; one within a frame of it, when
// that frame is over; further requests until then add nothing, the one run
// shows them all. The callback may call Request() itself: that run follows
// a frame later. Runs come from the event loop of the constructing thread
// (no run is lost while it turns); none comes after the object is gone.
//
//   FrameThrottle show_count([&] { label->setText(count_text); });
//   count_text = "RX:1"; show_count.Request();  // shown at once
//   count_text = "RX:2"; show_count.Request();  // shown a frame later,
//   count_text = "RX:3"; show_count.Request();  // as "RX:3", once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "platform/frame_period.h"

namespace quorvel {

class FrameThrottle {
 public:
  // What "at once" means for a request after a frame without runs.
  enum class FirstRun {
    kInRequest,    // Request() runs the callback before it returns
    kAfterEvents,  // the event loop runs it on its next turn, so that all
                   // the changes the current event makes are shown together
  };

  explicit FrameThrottle(std::function<void()> run, FirstRun first_run = FirstRun::kInRequest);
  FrameThrottle(const FrameThrottle&) = delete;
  FrameThrottle& operator=(const FrameThrottle&) = delete;

  void Request();

 private:
  void Run();

  std::function<void()> run_;
  FirstRun first_run_;
  QTimer timer_;           // single shot, active while a run is due
  QElapsedTimer started_;  // since the last run started; invalid before the first
};

}  // namespace quorvel
