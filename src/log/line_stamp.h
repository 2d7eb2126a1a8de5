#pragma once

// Time stamps in the log: when they are on, every line of sent or received
// data starts with the local time it was written or its first byte came, in
// a style of its own, as text of the log (selection, copy and save carry it).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "log/text_style.h"

namespace quorvel {

// The stamp for a local time of day in milliseconds since midnight:
// "[HH:MM:SS.mmm] ", 24-hour clock. A time outside the day is taken modulo
// one day.  36'000'123 -> "[10:00:00.123] "
std::string LineStamp(std::int64_t ms_of_day);

// The positions in `text`, written where the log's line so far is empty
// (`at_line_start`) or not, at which a line of data starts: 0 when the text
// starts a line, and each position after a line break (CR LF, a lone CR or a
// lone LF) within the text. A line that is empty there (the text ends, or
// another break follows) starts no data and gets no position.
//   "A\r\nB\n\nC", at a line start -> 0, 3, 6
std::vector<std::size_t> LineStarts(std::string_view text, bool at_line_start);

// Whether stamps are written, their style and the clock they read.
struct LineStamps {
  bool on = false;
  TextStyle style;
  // The local time of day in milliseconds since midnight.
  std::function<std::int64_t()> ms_of_day;

  std::string Now() const { return LineStamp(ms_of_day ? ms_of_day() : 0); }
};

}  // namespace quorvel
