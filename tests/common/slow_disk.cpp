/*
 * Puts its own fdatasync and fsync in front of the C library's. Each wrapper runs SlowDisk, which
 * acts only once a delay of 0 or more is set: it counts the sync, counts it apart when it comes
 * from the watched thread, and sleeps for the delay. The wrapper then calls the real function. The
 * counters are atomic because syncs may come from any thread.
 */
#include "slow_disk.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quorvel::test {
namespace {

std::atomic<int> sync_delay_ms{-1};
std::atomic<int> slow_syncs{0};
std::atomic<std::thread::id> watched_thread{};
std::atomic<int> syncs_on_watched{0};

void SlowDisk() {
  const int ms = sync_delay_ms.load();
  if (ms < 0) return;
  ++slow_syncs;
  if (std::this_thread::get_id() == watched_thread.load()) ++syncs_on_watched;
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <typename Function>
Function Next(const char* name) {
  // RTLD_NEXT skips this executable's own definition, so the lookup reaches the C library's
  // function.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void SetSyncDelayMs(int ms) { sync_delay_ms = ms; }
int SlowSyncs() { return slow_syncs.load(); }
void WatchThisThread() { watched_thread = std::this_thread::get_id(); }
int SyncsOnWatchedThread() { return syncs_on_watched.load(); }

}  // namespace quorvel::test

extern "C" int fdatasync(int fd) {
  static const auto real = quorvel::test::Next<int (*)(int)>("fdatasync");
  quorvel::test::SlowDisk();
  return real(fd);
}

extern "C" int fsync(int fd) {
  static const auto real = quorvel::test::Next<int (*)(int)>("fsync");
  quorvel::test::SlowDisk();
  return real(fd);
}
