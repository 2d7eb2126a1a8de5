/*
 * Formats the time stamp text and finds the positions in a piece of written text where lines of
 * data start, so that stamps can be placed there.
 */
#include "log/line_stamp.h"

#include <cstdio>

namespace quorvel {
namespace {

constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

bool IsBreak(char ch) { return ch == '\r' || ch == '\n'; }

}  // namespace

std::string LineStamp(std::int64_t ms_of_day) {
  std::int64_t ms = ms_of_day % kMsPerDay;
  // % keeps the sign of a negative time, so one day is added back: −1 becomes 86'399'999, which
  // gives "[23:59:59.999] ".
  if (ms < 0) ms += kMsPerDay;
  char text[32];
  std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d] ", static_cast<int>(ms / 3'600'000),
                static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  return text;
}

std::vector<std::size_t> LineStarts(std::string_view text, bool at_line_start) {
  std::vector<std::size_t> starts;
  bool line_start = at_line_start;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (IsBreak(ch)) {
      // CR LF is one break: the line starts after the LF.
      line_start = !(ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
      continue;
    }
    // A break followed directly by another break reaches the continue above instead, so an empty
    // line gets no position.
    if (line_start) starts.push_back(i);
    line_start = false;
  }
  return starts;
}

}  // namespace quorvel
