/*
 * Intercepts ioctl: each call first goes to Answer, which locks the one shared Lines state and,
 * while enabled, serves the modem-line and break requests on a pty slave. Any other call gets
 * false from Answer and is forwarded to the next ioctl in symbol order. The public functions read
 * or reset that same state under the same mutex.
 */
#include "pty_modem_lines.h"

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdarg>
#include <ctime>
#include <mutex>

namespace quorvel::test::pty_modem {
namespace {

constexpr int kStatusBits = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RI;

struct Lines {
  std::mutex mutex;
  bool enabled = false;
  int levels = 0;  // TIOCM_DTR | TIOCM_RTS
  int status = 0;
  std::vector<Event> events;
};

// A function-local static is built on first use, so the state exists even for an ioctl made before
// main.
Lines& State() {
  static Lines lines;
  return lines;
}

bool IsPtySlave(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

void Note(Lines& lines, Event::Kind kind) {
  lines.events.push_back(
      {NowMs(), kind, (lines.levels & TIOCM_DTR) != 0, (lines.levels & TIOCM_RTS) != 0});
}

// The request answered here; false for one that goes to the driver.
bool Answer(int fd, unsigned long request, void* arg) {
  Lines& lines = State();
  const std::lock_guard lock(lines.mutex);
  if (!lines.enabled || !IsPtySlave(fd)) return false;
  // This snapshot lets a request that leaves DTR and RTS as they were record no event, e.g. a
  // TIOCMBIS of DTR while DTR is already high.
  const int levels_before = lines.levels;
  switch (request) {
    case TIOCMGET:
      *static_cast<int*>(arg) = lines.levels | lines.status;
      return true;
    case TIOCMSET:
      lines.levels = *static_cast<int*>(arg) & (TIOCM_DTR | TIOCM_RTS);
      break;
    case TIOCMBIS:
      lines.levels |= *static_cast<int*>(arg) & (TIOCM_DTR | TIOCM_RTS);
      break;
    case TIOCMBIC:
      // levels only ever holds DTR and RTS, so clearing any other bit given here changes nothing.
      lines.levels &= ~*static_cast<int*>(arg);
      break;
    case TIOCSBRK:
      Note(lines, Event::kBreakOn);
      return true;
    case TIOCCBRK:
      Note(lines, Event::kBreakOff);
      return true;
    default:
      return false;
  }
  if (lines.levels != levels_before) Note(lines, Event::kLines);
  return true;
}

}  // namespace

void Enable(bool on) {
  const std::lock_guard lock(State().mutex);
  State().enabled = on;
  State().levels = 0;
  State().status = 0;
  State().events.clear();
}

void SetStatus(int bits) {
  const std::lock_guard lock(State().mutex);
  State().status = bits & kStatusBits;
}

std::vector<Event> Events() {
  const std::lock_guard lock(State().mutex);
  return State().events;
}

void ClearEvents() {
  const std::lock_guard lock(State().mutex);
  State().events.clear();
}

bool Dtr() {
  const std::lock_guard lock(State().mutex);
  return (State().levels & TIOCM_DTR) != 0;
}

bool Rts() {
  const std::lock_guard lock(State().mutex);
  return (State().levels & TIOCM_RTS) != 0;
}

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // For example, 2 s and 500000 ns give 2000.5 ms.
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace quorvel::test::pty_modem

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  // This is resolved once, on the first call; RTLD_NEXT skips this definition, so forwarding
  // reaches the C library's ioctl instead of recursing.
  static const auto real = reinterpret_cast<int (*)(int, unsigned long, ...)>(dlsym(RTLD_NEXT, "ioctl"));
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (quorvel::test::pty_modem::Answer(fd, request, arg)) return 0;
  return real(fd, request, arg);
}
