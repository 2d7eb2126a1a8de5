#pragma once

// One send of a text in the send mode in force, shared by the send action
// and the automatic sender, and the log line that shows it.

#include <optional>
#include <string>
#include <string_view>

#include "transmit/port_access.h"

namespace quorvel {

struct LineStamps;

class LogView;
class TrafficCounters;
struct TextStyle;

// How a text is sent: 单选框_16发送 or 单选框_ASCII发送.
enum class SendMode { kHex, kText };

// The send options in force. The window holds them; 单选框_16发送,
// 单选框_ASCII发送, CRC选择框 and CRC反 show them.
struct SendOptions {
  SendMode mode = SendMode::kHex;
  bool crc = true;                  // a CRC-16 after a hexadecimal frame
  bool crc_low_byte_first = false;  // CRC反
};

// Where the two senders differ.
struct SendRules {
  // Text mode: the text goes out without its ASCII and ideographic spaces,
  // and TxCount is added to before the write rather than after it.
  bool text_without_spaces = false;
  bool text_counted_first = false;
  // Hexadecimal mode without a CRC: what the log shows instead of the frame
  // (the automatic sender's list item, annotation and all).
  std::optional<std::string_view> logged_without_crc;
};

// Sends `send_text` (GBK) through `port` as `options` say, and counts it:
// - text mode: the text (without its spaces when the rules say so), counted
//   by the bytes sent, in the order the rules say;
// - hexadecimal mode: an odd number of digits (spaces not counted) is
//   refused and gives nothing; otherwise the frame (BuildSendFrame, with the
//   CRC as the options say) is counted, then written, whatever the write
//   gives.
// Returns what the log shows for the send: the text as given (spaces
// included), or the frame's text (or the rules' text for a frame without a
// CRC); nothing when refused.
// "01 03 10 00 00 25" in hex mode with CRC -> 01 03 10 00 00 25 D1 80 sent,
// TX +8, "01 03 10 00 00 25 D1 80"
std::optional<std::string> SendInMode(const SendOptions& options, std::string_view send_text, SendRules rules,
                                      const PortAccess& port, TrafficCounters& counters);

// CR LF, `logged` and CR LF at the end of the log in `tx_style` (TxStyle),
// the logged line starting with the time stamp when `stamps` are on, then
// the log scrolled to its end.
void LogSent(LogView& log, std::string_view logged, const TextStyle& tx_style, const LineStamps* stamps);

}  // namespace quorvel
