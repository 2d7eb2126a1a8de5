// Loaded into lrzsz (LD_PRELOAD) by the tests that run it on a
// pseudo-terminal: its output flushes keep what was written.
//
// lrzsz ends by waiting for its output to drain (tcdrain) and then flushing
// the line both ways. On a serial port the drain returns once the bytes are
// on the wire, so the flush clears nothing of them; on a pseudo-terminal it
// returns while they may still wait for the other side's reader, and the
// flush throws away the last answer, or the CANs of a cancel. Here an
// output flush is left out, as a serial port would have had nothing left to
// flush.

#include <dlfcn.h>
#include <termios.h>

extern "C" int tcflush(int fd, int queue_selector) {
  using Flush = int (*)(int, int);
  static const auto real_flush = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "tcflush"));
  if (queue_selector == TCOFLUSH) return 0;
  if (queue_selector == TCIOFLUSH) queue_selector = TCIFLUSH;
  return real_flush(fd, queue_selector);
}
