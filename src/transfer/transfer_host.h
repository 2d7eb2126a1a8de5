#pragma once

// What a file transfer needs of the main window. The window implements it
// over its port and its one send path; the tests over a pseudo-terminal.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

class TransferHost {
 public:
  // The port is open.
  virtual bool PortIsOpen() const = 0;
  // Queues `bytes` for the line and returns at once: true when queued,
  // false when the port is not open. The bytes count as TX; the log does not
  // show them (it shows the transfer's own lines).
  virtual bool SendBytes(std::string_view bytes) = 0;
  // Bytes handed to SendBytes that the line has not sent yet: queued in the
  // program and, where it tells, in the driver. Raw sends are paced by it,
  // so that a cancel stops soon and the progress counts what went out.
  virtual std::uint64_t QueuedBytes() const = 0;
  // Writes one line into the log (GBK, without a line break).
  virtual void LogLine(std::string_view gbk_line) = 0;
  // ReadSetting and WriteSetting of the settings file; GBK texts.
  virtual std::string ReadSetting(std::string_view section, std::string_view key,
                                  std::string_view default_value) const = 0;
  virtual void WriteSetting(std::string_view section, std::string_view key, std::string_view value) = 0;

 protected:
  ~TransferHost() = default;
};

}  // namespace quorvel
