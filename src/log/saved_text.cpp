/*
 * Turns the log's writes into saved-file text. One flag carries over from call to call: whether
 * the output so far ends at a line start. Text reads the flag to decide whether its first line
 * gets a stamp, and sets it from its last byte. Hex only clears the flag, and Line and EndOpenLine
 * leave it set.
 */
#include "log/saved_text.h"

#include <vector>

#include "engine/hex_frame.h"
#include "log/line_stamp.h"

namespace quorvel {
namespace {

// `gbk` with every line break (CR LF, a lone CR, a lone LF) as CR LF.
void AppendCrLf(std::string& out, std::string_view gbk) {
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    const char c = gbk[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      // A CR followed by LF counts as one break: "A\r\nB" and "A\nB" both become "A\r\nB".
      if (c == '\r' && i + 1 < gbk.size() && gbk[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string SavedTextStream::Text(std::string_view gbk, std::string_view stamp) {
  std::string out;
  if (gbk.empty()) return out;
  out.reserve(gbk.size() + 16);
  std::size_t from = 0;
  if (!stamp.empty()) {
    // At each line start LineStarts returns for this text, the text before it is converted and
    // then the stamp is written.
    for (const std::size_t start : LineStarts(gbk, at_line_start_)) {
      AppendCrLf(out, gbk.substr(from, start - from));
      out += stamp;
      from = start;
    }
  }
  AppendCrLf(out, gbk.substr(from));
  // A chunk ending in CR or LF leaves the next write at a line start.
  at_line_start_ = gbk.back() == '\r' || gbk.back() == '\n';
  return out;
}

std::string SavedTextStream::Hex(std::string_view bytes, std::string_view stamp) {
  std::string out;
  if (bytes.empty()) return out;
  // Hex groups never end a line, so a stamp can only come before the first group.
  if (at_line_start_) out += stamp;
  out += HexGroups(bytes);
  at_line_start_ = false;
  return out;
}

std::string SavedTextStream::Line(std::string_view gbk) {
  std::string out = at_line_start_ ? std::string() : std::string("\r\n");
  AppendCrLf(out, gbk);
  out += "\r\n";
  at_line_start_ = true;
  return out;
}

std::string SavedTextStream::EndOpenLine() {
  if (at_line_start_) return {};
  at_line_start_ = true;
  return "\r\n";
}

}  // namespace quorvel
