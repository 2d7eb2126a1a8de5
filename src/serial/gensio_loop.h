#pragma once

// The thread that runs gensio for every network port. gensio's os handler
// is one per process (gensio keeps process-wide data made with it; os funcs
// of a port's own, freed with it, broke the next port's), so one thread
// services it. The ports hand it work through a queue and a wake; apart
// from the wake, only it calls into gensio.
//   GensioLoop::Instance().Post([] { /* on gensio's thread */ });

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct gensio_os_funcs;
struct gensio_waiter;

namespace quorvel {

class GensioLoop {
 public:
  // The loop, started on first use and stopped when the program ends.
  static GensioLoop& Instance();

  // False when gensio could not be set up: no port can connect then.
  bool Usable() const { return os_ != nullptr; }
  gensio_os_funcs* Os() const { return os_; }

  // Runs `work` on the loop's thread, after the work posted before it.
  void Post(std::function<void()> work);

 private:
  GensioLoop();
  ~GensioLoop();
  void Run();

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable started_;
  bool ready_ = false;
  std::deque<std::function<void()>> work_;  // guarded by mutex_
  gensio_os_funcs* os_ = nullptr;
  gensio_waiter* waiter_ = nullptr;
  bool stopping_ = false;  // the loop thread's own
};

}  // namespace quorvel
