#pragma once

// The log's writes in the form a saved log holds them, for a copy of the log
// written as it happens: line breaks as CR LF, received bytes in hex display
// as "XX " groups, and time stamps where the log puts them, at the start of
// each line of data. The stream keeps whether its last line is finished, as
// the log does at its end.

#include <string>
#include <string_view>

namespace quorvel {

class SavedTextStream {
 public:
  // Text written to the log (GBK; CR LF, a lone CR and a lone LF each one
  // line break); with a `stamp`, every line of data it starts begins with it.
  //   "A\rB" with "[..] " at a line start -> "[..] A\r\n[..] B"
  std::string Text(std::string_view gbk, std::string_view stamp = {});
  // Received bytes in hex display; with a `stamp`, after it when they start
  // a line.  "\x01\xAB" -> "01 AB "
  std::string Hex(std::string_view bytes, std::string_view stamp = {});
  // `gbk` as a line of its own: a line break first when the last line is
  // unfinished, and one after it.
  std::string Line(std::string_view gbk);
  // A line break when the last line is unfinished, else nothing.
  std::string EndOpenLine();

  bool AtLineStart() const { return at_line_start_; }

 private:
  bool at_line_start_ = true;
};

}  // namespace quorvel
