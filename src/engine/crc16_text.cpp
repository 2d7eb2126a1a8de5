#include "engine/crc16_text.h"

#include <array>
#include <cstdint>

#include "engine/gbk_text.h"
#include "engine/hex_frame.h"
#include "engine/radix_text.h"

namespace quorvel {
namespace {

// The register after its eight shifts for each value of its low byte:
// reflected polynomial 0xA001.
constexpr std::array<std::uint16_t, 256> kShiftTable = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned reg = byte;
    for (int shift = 0; shift < 8; ++shift) reg = (reg & 1u) != 0 ? (reg >> 1) ^ 0xA001u : reg >> 1;
    table[byte] = static_cast<std::uint16_t>(reg);
  }
  return table;
}();

// The register after a pair that is not two ASCII hex digits has met it, as
// the register kept as bit text leaves it: the pair's bits are
// ConvertRadix(pair, 16, 2), met by XorBitText.
// - Valid bits are at most 8 ("1110" for a full-width E, "101" for a 5 whose
//   lone lead byte the half-width fold drops), padded with "0": an
//   exclusive-or of their value into the low byte.
// - The invalid-digit text is longer than the register and ends in 16 bytes
//   of double-byte characters ("的一十六进制数！"), so every register bit
//   differs from its byte: the register becomes all ones.
std::uint16_t MeetOddPair(std::uint16_t reg, std::string_view pair) {
  const std::string bits = ConvertRadix(pair, 16, 2);
  if (IsInvalidDigitsText(bits)) return 0xFFFF;
  unsigned value = 0;
  for (const char bit : bits) value = value << 1 | static_cast<unsigned>(bit - '0');
  return static_cast<std::uint16_t>(reg ^ value);
}

}  // namespace

std::string XorBitText(std::string_view a, std::string_view b) {
  const std::string bits_a = RemoveSpaces(a);
  std::string bits_b = RemoveSpaces(b);
  if (bits_b.size() < bits_a.size()) {
    bits_b.insert(0, bits_a.size() - bits_b.size(), '0');
  } else {
    bits_b = std::string(LastBytes(bits_b, static_cast<int>(bits_a.size())));
  }
  std::string result(bits_a.size(), '0');
  for (std::size_t i = 0; i < bits_a.size(); ++i) {
    if (bits_a[i] != bits_b[i]) result[i] = '1';
  }
  return result;
}

// The register is an integer, but every pair meets it as it meets the
// register kept as a text of "0" and "1": the common pair of two ASCII hex
// digits directly, any other pair through MeetOddPair.
std::string Crc16HexText(std::string_view hex_text, bool low_byte_first) {
  const std::string text = RemoveSpaces(hex_text);
  std::uint16_t reg = 0xFFFF;
  // A last odd byte is not used.
  for (std::size_t pos = 0; pos + 1 < text.size(); pos += 2) {
    const int high = AsciiHexValue(text[pos]);
    const int low = AsciiHexValue(text[pos + 1]);
    if (high >= 0 && low >= 0) {
      reg ^= static_cast<std::uint16_t>(high << 4 | low);
    } else {
      reg = MeetOddPair(reg, std::string_view(text).substr(pos, 2));
    }
    reg = static_cast<std::uint16_t>((reg >> 8) ^ kShiftTable[reg & 0xFFu]);
  }
  const std::string high_byte = HexDigitsOf(static_cast<unsigned char>(reg >> 8));
  const std::string low_byte = HexDigitsOf(static_cast<unsigned char>(reg & 0xFFu));
  return low_byte_first ? low_byte + " " + high_byte : high_byte + " " + low_byte;
}

std::uint16_t Crc16Bytes(std::string_view bytes) {
  std::uint16_t reg = 0xFFFF;
  for (const char byte : bytes) {
    reg ^= static_cast<unsigned char>(byte);
    reg = static_cast<std::uint16_t>((reg >> 8) ^ kShiftTable[reg & 0xFFu]);
  }
  return reg;
}

}  // namespace quorvel
