#pragma once

// The hex text a user types, as the senders log it and as it goes on the
// line: normal form first, then one byte per piece.

#include <string>
#include <string_view>

namespace quorvel {

// Normal form of a hex text: spaces (ASCII and ideographic) removed, the
// bytes cut into groups of two joined by single spaces, the last group one
// byte when the count is odd, ASCII letters upper case. Digits are not
// checked ("xyz" -> "XY Z"). Bytes of double-byte characters are grouped like
// any others, so a character can be split between groups, and its lead byte
// then takes the space after it as its second byte.
// "01 03 1000 0025" -> "01 03 10 00 00 25"
std::string NormalizeHexText(std::string_view text);

// Packs a text of pieces separated by ASCII spaces into one byte per piece:
// the piece's hex value modulo 256, whatever its length ("123456789AB" ->
// AB); full-width digits count as their ASCII forms. Two spaces in a row or a
// leading space give an empty piece (byte 00); a trailing space gives no
// piece; a piece that is not a hex number packs as 00. Pieces are split by
// characters, so a double-byte character is never cut. Linear in the length
// of the text. Pure: the caller adds result.size() to the transmit counter
// before it writes.
// "01 03 10 00 00 25 D1 80" -> the 8 bytes 01 03 10 00 00 25 D1 80
std::string PackHexText(std::string_view text);

// A byte as the log and the frames show it: two upper-case hexadecimal
// digits and a space, "%02X ". HexGroupChar is its character at `k` (0, 1 or
// 2): 0x0A -> '0', 'A', ' '.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char HexGroupChar(unsigned char byte, int k) {
  return k == 0 ? kHexDigits[byte >> 4] : k == 1 ? kHexDigits[byte & 0x0F] : ' ';
}
// Writes the three characters of `byte` at `out`; the end of them.
inline char* PutHexGroup(char* out, unsigned char byte) {
  out[0] = kHexDigits[byte >> 4];
  out[1] = kHexDigits[byte & 0x0F];
  out[2] = ' ';
  return out + 3;
}
// The two digits alone: 0x0A -> "0A".
inline std::string HexDigitsOf(unsigned char byte) { return {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]}; }

// Every byte as a group: "\x01\x03\x0A" -> "01 03 0A "
std::string HexGroups(std::string_view bytes);

}  // namespace quorvel
