// Modem lines for the pseudo-terminal a server program (ser2net) serves,
// loaded into it with LD_PRELOAD: the in-process stand-in of
// pty_modem_lines.cpp, steered and watched through files, since the test
// cannot reach into the server. ser2net refuses RFC 2217 control of a device
// whose modem-line requests fail, as a pty's do.
//
// On a pty slave, TIOCMSET/TIOCMBIS/TIOCMBIC keep DTR and RTS (high at
// the start, as the open of a UART's device leaves them), TIOCMGET
// reports them with the status lines read from QUORVEL_MODEM_STATUS_FILE
// (a decimal number of TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RI bits;
// none when the file is missing), and TIOCSBRK/TIOCCBRK succeed. Each
// change is appended to QUORVEL_MODEM_LOG_FILE as a line "<ms> <dtr> <rts>"
// (levels 0 or 1 after the change) or "<ms> break on" / "<ms> break off",
// ms on CLOCK_MONOTONIC. Every other device and request reaches the driver.
//
// The character size and parity, which a pty does not keep, are kept here
// the way pty_keeps_line_bits.cpp keeps them, but at the ioctl (TCSETS*,
// TCGETS*) through which gensio sets the termios of its device: the pty is
// given 8N, and reports back what the server set, as a UART would. Each
// setting is logged as "<ms> line <data bits><N|O|E|M|S>" ("line 7E").

#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <asm/termbits.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

namespace {

constexpr int kStatusBits = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_RI;
constexpr int kLevelBits = TIOCM_DTR | TIOCM_RTS;

std::mutex lines_mutex;
// DTR and RTS start high: the open of a UART's device raises them.
int levels = TIOCM_DTR | TIOCM_RTS;

bool IsPtySlave(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

int StatusFromFile() {
  const char* path = std::getenv("QUORVEL_MODEM_STATUS_FILE");
  if (path == nullptr) return 0;
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  int bits = 0;
  if (std::fscanf(file, "%d", &bits) != 1) bits = 0;
  std::fclose(file);
  return bits & kStatusBits;
}

void Log(const char* what) {
  const char* path = std::getenv("QUORVEL_MODEM_LOG_FILE");
  if (path == nullptr) return;
  FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::fprintf(file, "%.3f %s\n", NowMs(), what);
  std::fclose(file);
}

// The start of the kernel's struct termios and struct termios2 (not the C
// library's struct termios, which is laid out otherwise): the flags come
// first in both.
struct KernelTermiosFlags {
  tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
};

constexpr tcflag_t kPtyBits = CSIZE | PARENB;  // what a pty does not keep
tcflag_t kept_bits = CS8;                       // the last ones the server set

void LogLineBits(tcflag_t c_cflag) {
  int bits = 8;
  switch (c_cflag & CSIZE) {
    case CS5: bits = 5; break;
    case CS6: bits = 6; break;
    case CS7: bits = 7; break;
    default: break;
  }
  char parity = 'N';
  if ((c_cflag & PARENB) != 0) {
    const bool odd = (c_cflag & PARODD) != 0;
    parity = (c_cflag & CMSPAR) != 0 ? (odd ? 'M' : 'S') : (odd ? 'O' : 'E');
  }
  char line[16];
  std::snprintf(line, sizeof line, "line %d%c", bits, parity);
  Log(line);
}

bool IsTermiosSet(unsigned long request) {
  return request == TCSETS || request == TCSETSW || request == TCSETSF || request == TCSETS2 ||
         request == TCSETSW2 || request == TCSETSF2;
}

using RealIoctl = int (*)(int, unsigned long, ...);

// A termios request on a pty slave, done here with the line bits kept;
// nullopt for every other request and device.
std::optional<int> KeepLineBits(RealIoctl real, int fd, unsigned long request, void* arg) {
  const bool set = IsTermiosSet(request);
  if ((!set && request != TCGETS && request != TCGETS2) || arg == nullptr || !IsPtySlave(fd)) return std::nullopt;
  auto* flags = static_cast<KernelTermiosFlags*>(arg);
  const std::lock_guard lock(lines_mutex);
  if (!set) {
    const int result = real(fd, request, arg);
    if (result == 0) flags->c_cflag = (flags->c_cflag & ~kPtyBits) | kept_bits;
    return result;
  }
  // The caller's structure is lent to the driver with 8N and given back as
  // it was.
  const tcflag_t asked = flags->c_cflag;
  flags->c_cflag = (asked & ~kPtyBits) | CS8;
  const int result = real(fd, request, arg);
  flags->c_cflag = asked;
  if (result == 0) {
    kept_bits = asked & kPtyBits;
    LogLineBits(asked);
  }
  return result;
}

// The request answered here; false for one that goes to the driver.
bool Answer(int fd, unsigned long request, void* arg) {
  switch (request) {
    case TIOCMGET: case TIOCMSET: case TIOCMBIS: case TIOCMBIC: case TIOCSBRK: case TIOCCBRK: break;
    default: return false;
  }
  if (!IsPtySlave(fd)) return false;
  const std::lock_guard lock(lines_mutex);
  const int before = levels;
  switch (request) {
    case TIOCMGET:
      *static_cast<int*>(arg) = levels | StatusFromFile();
      return true;
    case TIOCMSET: levels = *static_cast<int*>(arg) & kLevelBits; break;
    case TIOCMBIS: levels |= *static_cast<int*>(arg) & kLevelBits; break;
    case TIOCMBIC: levels &= ~*static_cast<int*>(arg); break;
    case TIOCSBRK: Log("break on"); return true;
    case TIOCCBRK: Log("break off"); return true;
  }
  if (levels != before) {
    char line[8];
    std::snprintf(line, sizeof line, "%d %d", (levels & TIOCM_DTR) != 0, (levels & TIOCM_RTS) != 0);
    Log(line);
  }
  return true;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  static const auto real = reinterpret_cast<RealIoctl>(dlsym(RTLD_NEXT, "ioctl"));
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (Answer(fd, request, arg)) return 0;
  if (const std::optional<int> result = KeepLineBits(real, fd, request, arg)) return *result;
  return real(fd, request, arg);
}
