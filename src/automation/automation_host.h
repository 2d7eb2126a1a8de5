#pragma once

// What the automation window needs of the program: the send path, the
// control lines, the log and the settings. The main window implements it
// over its parts; the tests over a pseudo-terminal.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // ReadSetting of several keys at once; nothing for a missing key. By
  // default one ReadSetting a key.
  virtual std::vector<std::optional<std::string>> ReadSettings(std::string_view section,
                                                               const std::vector<std::string>& keys) {
    // No stored value holds a line break: it marks a missing key.
    constexpr std::string_view kMissing = "\n";
    std::vector<std::optional<std::string>> values;
    for (const std::string& key : keys) {
      std::string value = ReadSetting(section, key, kMissing);
      if (value != kMissing) values.emplace_back(std::move(value));
      else values.emplace_back();
    }
    return values;
  }
};

}  // namespace quorvel
