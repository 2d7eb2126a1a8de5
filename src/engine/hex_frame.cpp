#include "engine/hex_frame.h"

#include "engine/gbk_text.h"
#include "engine/radix_text.h"

namespace quorvel {

std::string HexGroups(std::string_view bytes) {
  std::string text(bytes.size() * 3, ' ');
  char* out = text.data();
  for (const char c : bytes) out = PutHexGroup(out, static_cast<unsigned char>(c));
  return text;
}

namespace {

// The byte of a piece: its hex value modulo 256, which is the value of its
// last two digits once ConvertRadix has folded them to half width and upper
// case (a full-width digit fills a piece on its own); 0 for the empty piece
// and for a piece that is not a hex number. "1FF" -> 0xFF
unsigned PieceValue(std::string_view piece) {
  // The common piece of one or two ASCII hex digits needs no fold.
  const int last = piece.empty() ? -1 : AsciiHexValue(piece.back());
  if (last >= 0 && piece.size() == 1) return static_cast<unsigned>(last);
  if (last >= 0 && piece.size() == 2 && AsciiHexValue(piece[0]) >= 0) {
    return static_cast<unsigned>(AsciiHexValue(piece[0]) << 4 | last);
  }

  const std::string digits = ConvertRadix(piece, 16, 16);
  if (IsInvalidDigitsText(digits)) return 0;
  unsigned value = 0;
  for (const char digit : LastBytes(digits, 2)) value = value << 4 | static_cast<unsigned>(AsciiHexValue(digit));
  return value;
}

}  // namespace

std::string NormalizeHexText(std::string_view text) {
  const std::string digits = RemoveSpaces(text);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 2 + 1);
  for (std::size_t pos = 0; pos < digits.size(); pos += 2) {
    grouped.append(std::string_view(digits).substr(pos, 2));
    grouped.push_back(' ');
  }
  // Trimming and upper-casing walk by characters: a lead byte left at the end
  // of a group keeps the space after it.
  return ToUpperAscii(TrimEnd(grouped));
}

std::string PackHexText(std::string_view text) {
  std::string bytes;
  ForEachSplitItem(text, " ", [&bytes](std::string_view piece) {
    bytes.push_back(static_cast<char>(PieceValue(piece)));
  });
  return bytes;
}

}  // namespace quorvel
