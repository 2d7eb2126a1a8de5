// RadixTipText on any selection.
//
// Input: the selection.
// Checked: no tip exactly when the selection is empty after trimming its
// spaces; otherwise the three labelled lines hold one 9-byte cell per
// non-empty piece each, so the columns line up, with the piece, its decimal
// and its binary value or the question marks of a piece that is no hex
// number.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/radix_text.h"
#include "fuzz_support.h"
#include "gbk_model.h"
#include "tools/radix_tip.h"

namespace {

using namespace quorvel::fuzz;

constexpr std::string_view kHexLabel = "16\xBD\xF8\xD6\xC6\xA3\xBA";          // "16进制："
constexpr std::string_view kDecimalLabel = "\r\n10\xBD\xF8\xD6\xC6\xA3\xBA";  // "\r\n10进制："
constexpr std::string_view kBinaryLabel = "\r\n 2\xBD\xF8\xD6\xC6\xA3\xBA";   // "\r\n 2进制："

// The last 8 bytes of eight `pad` bytes and `text`, then a space.
std::string Cell(std::string_view text, char pad) {
  const std::string padded = std::string(8, pad) + std::string(text);
  return padded.substr(padded.size() - 8) + " ";
}

bool IsHexNumber(std::string_view piece) {
  for (const char c : UpperAscii(HalfWidth(piece))) {
    if (!(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

// Every CR LF found by characters as a space.
std::string CrLfAsSpaces(std::string_view text) {
  std::string out;
  std::size_t skip_to = 0;
  for (const Character& c : Characters(text)) {
    if (c.pos < skip_to) continue;
    if (text.substr(c.pos).starts_with("\r\n")) {
      out += ' ';
      skip_to = c.pos + 2;
    } else {
      out += c.bytes;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::string_view selection = input.Rest();

  const std::string tip = quorvel::RadixTipText(selection);
  const std::string trimmed = Trim(selection);
  if (trimmed.empty()) {
    FUZZ_CHECK(tip.empty());
    return 0;
  }

  std::string hex_column, decimal_column, binary_column;
  for (const std::string& piece : Split(CrLfAsSpaces(trimmed), " ")) {
    if (piece.empty()) continue;
    hex_column += Cell(piece, ' ');
    // The digits come from ConvertRadix, which has a target of its own.
    const bool number = IsHexNumber(piece);
    decimal_column += number ? Cell(quorvel::ConvertRadix(piece, 16, 10), ' ') : "     ??? ";
    binary_column += number ? Cell(quorvel::ConvertRadix(piece, 16, 2), '0') : "???????? ";
  }
  const std::size_t width = hex_column.size();
  FUZZ_CHECK(width % 9 == 0 && decimal_column.size() == width && binary_column.size() == width);
  FUZZ_CHECK(tip.starts_with(kHexLabel));
  FUZZ_CHECK(tip.size() == kHexLabel.size() + kDecimalLabel.size() + kBinaryLabel.size() + 3 * width);
  FUZZ_CHECK(tip == std::string(kHexLabel) + hex_column + std::string(kDecimalLabel) + decimal_column +
                        std::string(kBinaryLabel) + binary_column);
  return 0;
}
