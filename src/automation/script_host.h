#pragma once

// What a running script may do outside itself: the port's send path and
// control lines, the log, and its own output pane. The window implements it
// over the program's parts; tests over a pseudo-terminal.

#include <string_view>

namespace quorvel {

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;

  // Queues bytes on the port: false, sending nothing, when it is closed.
  virtual bool Send(std::string_view bytes) = 0;
  // The user's choice of DTR and RTS: set at once when the port is open,
  // kept for the next open otherwise.
  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;
  // The reset pulse as the port menu sets it; false when none was started
  // (port closed, no modem lines, a pulse running).
  virtual bool PulseReset() = 0;
  // BREAK for `ms` milliseconds; false when none was started.
  virtual bool SendBreak(int ms) = 0;
  // A line into the log, in the style of script lines (GBK).
  virtual void Log(std::string_view text) = 0;
  // A line of the script's output (GBK).
  virtual void Print(std::string_view text) = 0;
};

}  // namespace quorvel
