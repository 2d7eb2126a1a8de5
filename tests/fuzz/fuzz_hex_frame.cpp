// The sender's path for a hex text: NormalizeHexText, Crc16HexText and
// PackHexText of the normal form with the CRC appended, on any text.
//
// Input: one byte whose low bit is `low_byte_first`, then the text (up to
// kMaxText bytes: frames are tens of bytes, and the text CRC costs a few
// hundred text operations per byte).
// Checked against plain models: the exact normal form; the CRC of the bytes
// the text names (a pair that is no hex number sets the register to all ones
// first, a full-width digit counts as its own value), as "XX XX" in the asked
// byte order; one packed byte per piece of the packed text, each the piece's
// value (0 for a piece that is no hex number).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/crc16_text.h"
#include "engine/hex_frame.h"
#include "fuzz_support.h"
#include "gbk_model.h"

namespace {

using namespace quorvel::fuzz;

constexpr std::size_t kMaxText = 512;

// The spaces removed, groups of two bytes joined by one space, the end
// trimmed, letters raised; all by characters.
std::string NormalForm(std::string_view text) {
  const std::string digits = RemoveSpaces(text);
  std::string grouped;
  for (std::size_t pos = 0; pos < digits.size(); pos += 2) {
    grouped += digits.substr(pos, 2);
    grouped += ' ';
  }
  return UpperAscii(TrimEnd(grouped));
}

// The value of a hex piece as ConvertRadix reads it (folded to half width and
// upper case; empty is 0), kNoNumber when it is no hex number, kTooLong
// when it has more digits than a 32-bit value.
constexpr long kNoNumber = -1;
constexpr long kTooLong = -2;

long HexValue(std::string_view piece) {
  const std::string folded = UpperAscii(HalfWidth(piece));
  long value = 0;
  for (const char c : folded) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return kNoNumber;
  }
  if (folded.size() > 7) return kTooLong;
  for (const char c : folded) value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
  return value;
}

std::uint16_t Crc16(std::string_view hex_text) {
  const std::string text = RemoveSpaces(hex_text);
  std::uint16_t reg = 0xFFFF;
  for (std::size_t k = 0; k + 1 < text.size(); k += 2) {
    const long value = HexValue(text.substr(k, 2));
    if (value == kNoNumber) {
      reg = 0xFFFF;
    } else {
      reg = static_cast<std::uint16_t>(reg ^ value);
    }
    for (int shift = 0; shift < 8; ++shift) {
      const bool low_bit = reg & 1;
      reg = static_cast<std::uint16_t>(reg >> 1);
      if (low_bit) reg ^= 0xA001;
    }
  }
  return reg;
}

std::string HexByte(unsigned value) {
  constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 + kMaxText) return -1;  // not kept in the corpus
  FuzzInput input(data, size);
  const bool low_byte_first = input.Byte() & 1;
  const std::string_view text = input.Rest();

  const std::string normal = quorvel::NormalizeHexText(text);
  FUZZ_CHECK(normal == NormalForm(text));

  const std::string crc = quorvel::Crc16HexText(text, low_byte_first);
  const std::uint16_t reg = Crc16(text);
  const std::string high = HexByte(reg >> 8);
  const std::string low = HexByte(reg & 0xFF);
  FUZZ_CHECK(crc == (low_byte_first ? low + " " + high : high + " " + low));
  FUZZ_CHECK(quorvel::Crc16HexText(text, !low_byte_first) == crc.substr(3, 2) + " " + crc.substr(0, 2));

  for (const std::string& frame : {normal, normal + " " + crc}) {
    const std::string packed = quorvel::PackHexText(frame);
    const std::vector<std::string> pieces = Split(frame, " ");
    FUZZ_CHECK(packed.size() == pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // Pieces of the normal form have at most two digits.
      const long value = HexValue(pieces[i]);
      FUZZ_CHECK(value != kTooLong);
      FUZZ_CHECK(static_cast<unsigned char>(packed[i]) == (value == kNoNumber ? 0 : value % 256));
    }
  }
  return 0;
}
