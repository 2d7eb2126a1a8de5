#pragma once

// Modem lines for pseudo-terminals, which have none: linked into a test (the
// executable exports its ioctl, so the Qt libraries call it too), this puts
// an ioctl in front of the C library's that, while enabled, answers the
// modem-line requests on a pty slave as a UART would: DTR and RTS are kept
// (TIOCMSET, TIOCMBIS, TIOCMBIC) and read back with the status lines the
// test sets (TIOCMGET), and TIOCSBRK/TIOCCBRK succeed. Every change is
// recorded with its time. While disabled, and for every other device and
// request, the call reaches the driver unchanged.

#include <vector>

namespace quorvel::test::pty_modem {

// Off at the start. Either way, the lines start again low, with no events.
void Enable(bool on);

// The status lines a TIOCMGET reports, as TIOCM_CTS | TIOCM_DSR | TIOCM_CD |
// TIOCM_RI bits; DTR and RTS bits given here are ignored.
void SetStatus(int bits);

struct Event {
  enum Kind { kLines, kBreakOn, kBreakOff };
  double ms;  // CLOCK_MONOTONIC, in milliseconds
  Kind kind;
  bool dtr;   // the levels after the event
  bool rts;
};

// The changes of DTR or RTS and the BREAKs since the last ClearEvents, in
// order. A request that sets a line to the level it has is no change.
std::vector<Event> Events();
void ClearEvents();

// DTR and RTS now (both low at the start: no open has raised them).
bool Dtr();
bool Rts();

// The clock of the events.
double NowMs();

}  // namespace quorvel::test::pty_modem
