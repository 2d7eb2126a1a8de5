#pragma once

// What the automation window needs of the program: the send path, the
// control lines, the log and the settings. The main window implements it
// over its parts; the tests over a pseudo-terminal.

#include <string>
#include <string_view>

namespace quorvel {

class AutomationHost {
 public:
  virtual ~AutomationHost() = default;

  // Sends through the program's send path (queued on the port, counted as
  // TX, shown in the log in the TX style). False, sending nothing, when the
  // port is closed.
  virtual bool SendBytes(std::string_view bytes) = 0;
  // The user's DTR and RTS levels: at once when open, kept otherwise.
  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;
  // The reset pulse as the port menu sets it; false when none started.
  virtual bool PulseReset() = 0;
  // BREAK for `ms` milliseconds; false when none started.
  virtual bool SendBreak(int ms) = 0;
  // A line into the log in the style of script lines (GBK).
  virtual void WriteLogLine(std::string_view text) = 0;
  // The settings file (GBK section, key and value); `fallback` for a
  // missing key. The window writes only when the user changed something.
  virtual std::string ReadSetting(std::string_view section, std::string_view key, std::string_view fallback) = 0;
  virtual void WriteSetting(std::string_view section, std::string_view key, std::string_view value) = 0;
};

}  // namespace quorvel
