#pragma once

// One send of a text in the send mode the option buttons choose, shared by
// the send action and the automatic sender, and the log line that shows it.

#include <QtGlobal>
#include <optional>
#include <string>
#include <string_view>

#include "transmit/port_access.h"

QT_BEGIN_NAMESPACE
class QAbstractButton;
QT_END_NAMESPACE

namespace quorvel {

class LogView;
class TrafficCounters;
struct TextStyle;

// The option buttons that choose how a text is sent; nothing is owned.
struct SendModeButtons {
  QAbstractButton* text_mode = nullptr;     // 单选框_ASCII发送
  QAbstractButton* hex_mode = nullptr;      // 单选框_16发送
  QAbstractButton* crc = nullptr;           // CRC选择框
  QAbstractButton* crc_reversed = nullptr;  // CRC反: the CRC's low byte first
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

// Sends `send_text` (GBK) through `port` as the buttons say, and counts it:
// - text mode: the text (without its spaces when the rules say so), counted
//   by the bytes sent, in the order the rules say;
// - hexadecimal mode: an odd number of digits (spaces not counted) is
//   refused and gives nothing; otherwise the frame (BuildSendFrame, with the
//   CRC as the two boxes say) is counted, then written, whatever the write
//   gives;
// - neither mode chosen: nothing is sent or counted.
// Returns what the log shows for the send: the text as given (spaces
// included), the frame's text (or the rules' text for a frame without a
// CRC), or empty with neither mode; nothing when refused.
// "01 03 10 00 00 25" in hex mode with CRC -> 01 03 10 00 00 25 D1 80 sent,
// TX +8, "01 03 10 00 00 25 D1 80"
std::optional<std::string> SendInMode(const SendModeButtons& buttons, std::string_view send_text, SendRules rules,
                                      const PortAccess& port, TrafficCounters& counters);

// CR LF, `logged` and CR LF at the end of the log in `tx_style` (TxStyle),
// then the log scrolled to its end.
void LogSent(LogView& log, std::string_view logged, const TextStyle& tx_style);

}  // namespace quorvel
