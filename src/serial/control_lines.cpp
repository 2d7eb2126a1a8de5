/*
 * Turns the settings file's control-line texts into ControlLines, and turns flow control and reset
 * line back into texts. Unrecognised texts keep the struct's defaults. Pulse lengths are read as
 * whole decimals clamped into kMinPulseMs..kMaxPulseMs.
 */
#include "serial/control_lines.h"

#include <algorithm>
#include <charconv>

namespace quorvel {
namespace {

int PulseMs(std::string_view text, int default_ms) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "20000" clamps to 5000 and "5" to 10, while "12ms", " 50" or "" give default_ms. A number past
  // long long's range gives the bound on its own side.
  if (error != std::errc() || end != text.data() + text.size()) {
    // A number too large to read is still above the range.
    if (error == std::errc::result_out_of_range) return text.front() == '-' ? kMinPulseMs : kMaxPulseMs;
    return default_ms;
  }
  return static_cast<int>(std::clamp<long long>(value, kMinPulseMs, kMaxPulseMs));
}

}  // namespace

ControlLines ControlLinesFromTexts(const ControlLineTexts& texts) {
  ControlLines lines;
  // Any flow text other than "1" or "2" keeps kNone.
  if (texts.flow == "1") lines.flow = FlowControl::kRtsCts;
  if (texts.flow == "2") lines.flow = FlowControl::kXonXoff;
  lines.dtr = texts.dtr != "0";
  lines.rts = texts.rts != "0";
  lines.reset_line = texts.reset_line == "RTS" ? ResetLine::kRts : ResetLine::kDtr;
  lines.reset_ms = PulseMs(texts.reset_ms, lines.reset_ms);
  lines.break_ms = PulseMs(texts.break_ms, lines.break_ms);
  return lines;
}

// The enum's values are its texts, so kXonXoff gives "2".
std::string FlowText(FlowControl flow) { return std::to_string(static_cast<int>(flow)); }

std::string ResetLineText(ResetLine line) { return line == ResetLine::kRts ? "RTS" : "DTR"; }

}  // namespace quorvel
