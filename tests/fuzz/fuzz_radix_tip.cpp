// RadixTipText on any selection.
//
// Input: the selection.
// Checked: no tip exactly when the selection is empty after trimming its
// spaces; otherwise the three labelled lines hold one 9-byte cell per
// non-empty piece each, so the columns line up, with the piece, its decimal
// and its binary value or the question marks of a piece that is no hex
// number. The selection is read by the log's characters: a lead byte never
// takes a CR or an LF.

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

// The characters of `text` as the log reads them: a byte of 0x80 or above
// takes the next byte unless that is a CR or an LF.
std::vector<std::string_view> LogCharacters(std::string_view text) {
  std::vector<std::string_view> characters;
  for (std::size_t pos = 0; pos < text.size();) {
    const bool pair = static_cast<unsigned char>(text[pos]) >= 0x80 && pos + 1 < text.size() && text[pos + 1] != '\r' &&
                      text[pos + 1] != '\n';
    characters.push_back(text.substr(pos, pair ? 2 : 1));
    pos += pair ? 2 : 1;
  }
  return characters;
}

bool IsSpace(std::string_view character) { return character == " " || character == "\xA1\xA1"; }

// The pieces of a selection: trimmed of ASCII and ideographic spaces at both
// ends, cut at every space and every CR LF, all read by the log's characters.
std::vector<std::string> Pieces(std::string_view selection, bool* empty_after_trim) {
  std::vector<std::string_view> characters = LogCharacters(selection);
  std::size_t first = 0;
  std::size_t last = characters.size();
  while (first < last && IsSpace(characters[first])) ++first;
  while (last > first && IsSpace(characters[last - 1])) --last;
  *empty_after_trim = first == last;
  std::vector<std::string> pieces(1);
  for (std::size_t i = first; i < last; ++i) {
    if (characters[i] == " ") {
      pieces.emplace_back();
    } else if (characters[i] == "\r" && i + 1 < last && characters[i + 1] == "\n") {
      pieces.emplace_back();
      ++i;
    } else {
      pieces.back() += characters[i];
    }
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::string_view selection = input.Rest();

  const std::string tip = quorvel::RadixTipText(selection);
  bool empty = false;
  const std::vector<std::string> pieces = Pieces(selection, &empty);
  if (empty) {
    FUZZ_CHECK(tip.empty());
    return 0;
  }

  std::string hex_column, decimal_column, binary_column;
  for (const std::string& piece : pieces) {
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
