/*
 * Carries out one send in the send mode in force and writes its log line. SendInMode picks text or
 * hexadecimal handling from the options, writes through the port's functions, counts the bytes,
 * and returns the text the log should show. LogSent frames that text with CR LF and appends it.
 */
#include "transmit/mode_send.h"

#include "engine/gbk_text.h"
#include "log/line_stamp.h"
#include "log/log_view.h"
#include "receive/traffic_counters.h"
#include "transmit/send_frame.h"

namespace quorvel {

std::optional<std::string> SendInMode(const SendOptions& options, std::string_view send_text, SendRules rules,
                                      const PortAccess& port, TrafficCounters& counters) {
  if (options.mode == SendMode::kText) {
    const std::string sent = rules.text_without_spaces ? RemoveSpaces(send_text) : std::string(send_text);
    const auto count = static_cast<std::int64_t>(sent.size());
    // Only the order of counting and writing changes. The count is the bytes actually written: "A
    // B" sent without spaces counts 2.
    if (rules.text_counted_first) counters.CountTx(count);
    port.PortSendText(sent);
    if (!rules.text_counted_first) counters.CountTx(count);
    return std::string(send_text);
  }
  if (HasOddLength(send_text)) return std::nullopt;
  SendFrame frame = BuildSendFrame(send_text, options.crc, options.crc_low_byte_first);
  // Counted before the write, and whatever the write gives.
  counters.CountTx(static_cast<std::int64_t>(frame.bytes.size()));
  port.PortSendBytes(frame.bytes);
  // The rules' text replaces the frame text only without a CRC. With a CRC, the frame text is
  // logged, CRC included.
  if (!options.crc && rules.logged_without_crc) return std::string(*rules.logged_without_crc);
  return std::move(frame.text);
}

void LogSent(LogView& log, std::string_view logged, const TextStyle& tx_style, const LineStamps* stamps) {
  std::string line;
  line.reserve(logged.size() + 4);
  line.append("\r\n").append(logged).append("\r\n");
  if (stamps != nullptr && stamps->on) {
    log.AppendStamped(line, tx_style, stamps->Now(), stamps->style);
  } else {
    log.Append(line, tx_style);
  }
  log.ScrollToEnd();
}

}  // namespace quorvel
