#include "serial/gensio_loop.h"

#include <gensio/gensio.h>
#include <gensio/gensio_os_funcs_public.h>
#include <pthread.h>
#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace quorvel {
namespace {

// gensio wakes a thread that waits in its selector with this signal when
// another thread gives it work; it must have a handler (its default action
// ends the process) and be blocked in the waiting thread outside the wait.
constexpr int kWakeSignal = GENSIO_DEF_WAKE_SIG;

void IgnoreWake(int) {}

void InstallWakeHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    sigaction(kWakeSignal, nullptr, &current);
    if (current.sa_handler != SIG_DFL) return;  // someone handles it already
    struct sigaction action {};
    action.sa_handler = IgnoreWake;
    sigemptyset(&action.sa_mask);
    sigaction(kWakeSignal, &action, nullptr);
  });
}

void LogGensio(gensio_os_funcs*, gensio_log_levels level, const char* log, va_list args) {
  if (level > GENSIO_LOG_ERR) return;
  std::fprintf(stderr, "gensio: ");
  std::vfprintf(stderr, log, args);
  std::fprintf(stderr, "\n");
}

}  // namespace

GensioLoop& GensioLoop::Instance() {
  static GensioLoop loop;
  return loop;
}

void GensioLoop::Post(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  if (os_ != nullptr) gensio_os_funcs_wake(os_, waiter_);
}

GensioLoop::GensioLoop() {
  InstallWakeHandler();
  thread_ = std::thread([this] { Run(); });
  std::unique_lock lock(mutex_);
  started_.wait(lock, [this] { return ready_; });
}

GensioLoop::~GensioLoop() {
  Post([this] { stopping_ = true; });
  if (thread_.joinable()) thread_.join();
}

void GensioLoop::Run() {
  // Only this thread waits in gensio; the wake signal reaches it inside
  // the wait alone. A peer that goes away must not raise SIGPIPE here.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, kWakeSignal);
  sigaddset(&blocked, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  gensio_os_funcs* os = nullptr;
  if (gensio_default_os_hnd(kWakeSignal, &os) == 0) {
    gensio_os_funcs_set_vlog(os, LogGensio);
    waiter_ = gensio_os_funcs_alloc_waiter(os);
    if (waiter_ == nullptr) os = nullptr;
  }
  {
    const std::lock_guard lock(mutex_);
    os_ = os;
    ready_ = true;
  }
  started_.notify_all();
  if (os_ == nullptr) return;
  while (!stopping_) {
    std::deque<std::function<void()>> work;
    {
      const std::lock_guard lock(mutex_);
      work.swap(work_);
    }
    for (auto& item : work) item();
    if (!stopping_) gensio_os_funcs_wait(os_, waiter_, 1, nullptr);
  }
}

}  // namespace quorvel
