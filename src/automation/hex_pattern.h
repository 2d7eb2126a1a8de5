#pragma once

// The hex and text forms a rule or a script writes its bytes in. Unlike the
// send box's packer (engine/hex_frame.h), which sends something for any
// text, these read strictly: a typing error is reported, never sent or
// matched as 00.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The bytes a hex text writes: pairs of hex digits in either case, full-width
// digits counting as ASCII ones; ASCII and ideographic spaces, tabs and line
// breaks anywhere are ignored. Nothing for an odd number of digits or any
// other character. "01 0310 a5" -> 01 03 10 A5; "" -> ""; "1 2 3" -> nothing
std::optional<std::string> ParseHexBytes(std::string_view text);

// A hex text in which "??" stands for any one byte, as rules match. `any`
// holds one flag per byte: '\1' for a wildcard (its byte in `bytes` is 0).
// Nothing where ParseHexBytes gives nothing, and for a half wildcard ("0?").
// "01 ?? 03" -> bytes 01 00 03, any "\0\1\0"
struct HexPattern {
  std::string bytes;
  std::string any;
};
std::optional<HexPattern> ParseHexPattern(std::string_view text);

// Bytes as the log shows them: upper-case digits, one space between bytes,
// none at the end. "\x01\x03\x0A" -> "01 03 0A"; "" -> ""
std::string HexText(std::string_view bytes);

// The bytes a text rule stands for: the text's own (GBK) bytes, with \r, \n,
// \t, \\ and \xHH (two hex digits) for the bytes one cannot type into a
// cell. Any other backslash stays as typed, and a backslash that is the
// second byte of a double-byte character is no escape.
// "OK\\r\\n" -> "OK\r\n"; "C:\\dir" -> "C:\\dir"; "\\x7" -> "\\x7"
std::string DecodeTextEscapes(std::string_view text);

}  // namespace quorvel
