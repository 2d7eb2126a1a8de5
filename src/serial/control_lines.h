#pragma once

// The control lines of the port besides its data: flow control, the levels
// the program sets DTR and RTS to, the reset pulse and the BREAK, and the
// modem status lines it reads back.

#include <string>
#include <string_view>

namespace quorvel {

enum class FlowControl { kNone = 0, kRtsCts = 1, kXonXoff = 2 };
enum class ResetLine { kDtr, kRts };

struct ControlLines {
  FlowControl flow = FlowControl::kNone;
  // The levels set after every open and kept while open (true: asserted).
  bool dtr = true;
  bool rts = true;
  // 复位: the line pulsed and for how long; BREAK: its length.
  ResetLine reset_line = ResetLine::kDtr;
  int reset_ms = 100;
  int break_ms = 250;

  friend bool operator==(const ControlLines&, const ControlLines&) = default;
};

// The range of the reset pulse's and the BREAK's lengths, in milliseconds.
inline constexpr int kMinPulseMs = 10;
inline constexpr int kMaxPulseMs = 5000;

// Under RTS/CTS flow control the driver drives RTS: the user's level and a
// reset pulse on RTS do not apply.
constexpr bool RtsIsTheUsers(const ControlLines& lines) { return lines.flow != FlowControl::kRtsCts; }

// The settings as the settings file holds them ([端口] 流控, DTR, RTS, 复位线,
// 复位毫秒, BREAK毫秒), each text as read, an empty text where a key is
// missing. Flow "0", "1" or "2" (anything else: none); DTR and RTS "0" off
// (anything else: on); reset line "RTS" (anything else: DTR); the lengths
// as decimal integers clamped into kMinPulseMs..kMaxPulseMs (not a number:
// the default).  ("1", "0", "", "RTS", "20000", "x") -> RTS/CTS, DTR off,
// RTS on, RTS, 5000 ms, 250 ms
struct ControlLineTexts {
  std::string_view flow, dtr, rts, reset_line, reset_ms, break_ms;
};
ControlLines ControlLinesFromTexts(const ControlLineTexts& texts);

// The texts the settings file keeps for `lines`: "0"/"1"/"2", "1"/"0",
// "DTR"/"RTS" and decimal milliseconds.
std::string FlowText(FlowControl flow);
std::string ResetLineText(ResetLine line);

// The modem status lines as the port reports them, and the two it drives.
struct ModemLines {
  bool cts = false;
  bool dsr = false;
  bool dcd = false;
  bool ri = false;
  bool dtr = false;
  bool rts = false;

  friend bool operator==(const ModemLines&, const ModemLines&) = default;
};

}  // namespace quorvel
