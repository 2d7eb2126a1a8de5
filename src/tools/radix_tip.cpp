#include "tools/radix_tip.h"

#include <algorithm>
#include <cstdint>

#include "engine/gbk_text.h"
#include "engine/radix_text.h"

namespace quorvel {
namespace {

constexpr std::string_view kHexLabel = "16\xBD\xF8\xD6\xC6\xA3\xBA";          // "16进制："
constexpr std::string_view kDecimalLabel = "\r\n10\xBD\xF8\xD6\xC6\xA3\xBA";  // "\r\n10进制："
constexpr std::string_view kBinaryLabel = "\r\n 2\xBD\xF8\xD6\xC6\xA3\xBA";   // "\r\n 2进制："
constexpr std::string_view kMore = "\xA1\xAD";                                 // "…"
constexpr std::string_view kNoDecimal = "     ??? ";
constexpr std::string_view kNoBinary = "???????? ";
constexpr int kCellDigits = 8;
// Pieces longer than this get their decimal and binary cells from their low
// digits: a full conversion of a long word costs far more and shows no more.
constexpr std::size_t kLongPiece = 64;

// The last 8 bytes of eight pad bytes followed by `text`, and a space.
std::string Cell(std::string_view text, char pad) {
  std::string padded(kCellDigits, pad);
  padded += text;
  std::string cell(LastBytes(padded, kCellDigits));
  cell += ' ';
  return cell;
}

// Length of the character at `pos` as the log reads it.
std::size_t CharLength(std::string_view text, std::size_t pos) {
  const int next = pos + 1 < text.size() ? static_cast<unsigned char>(text[pos + 1]) : -1;
  return static_cast<std::size_t>(LogCharLength(static_cast<unsigned char>(text[pos]), next));
}

bool IsSpace(std::string_view text, std::size_t pos, std::size_t length) {
  return length == 1 ? text[pos] == ' ' : text.substr(pos, 2) == kIdeographicSpace;
}

// Where the run of ASCII and ideographic spaces at the start of `text` ends,
// and where the one at its end starts (text.size() when there is none; never
// before the first).
struct SpaceRuns {
  std::size_t lead_end = 0;
  std::size_t trail_start = 0;
};

SpaceRuns FindSpaceRuns(std::string_view text) {
  SpaceRuns runs;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = CharLength(text, pos);
    if (!IsSpace(text, pos, length)) break;
    pos += length;
  }
  runs.lead_end = pos;
  runs.trail_start = pos;
  while (pos < text.size()) {
    const std::size_t length = CharLength(text, pos);
    pos += length;
    if (!IsSpace(text, pos - length, length)) runs.trail_start = pos;
  }
  return runs;
}

struct Columns {
  std::string hex, decimal, binary;
  std::size_t cells = 0;
};

void AddCells(Columns& columns, std::string_view piece) {
  columns.hex += Cell(piece, ' ');
  ++columns.cells;
  if (piece.size() > kLongPiece) {
    const RadixCells cells = LowDigitCells(piece);
    columns.decimal += cells.decimal;
    columns.binary += cells.binary;
    return;
  }
  // An invalid-digit text keeps its ending "进制数！" in the cell; its
  // cell shows question marks instead.
  const std::string decimal = ConvertRadix(piece, 16, 10);
  columns.decimal += IsInvalidDigitsText(decimal) ? std::string(kNoDecimal) : Cell(decimal, ' ');
  const std::string binary = ConvertRadix(piece, 16, 2);
  columns.binary += IsInvalidDigitsText(binary) ? std::string(kNoBinary) : Cell(binary, '0');
}

struct Tip {
  std::string text;
  // The selection goes on and `read` ended before `max_cells` pieces were
  // complete: reading more could show more.
  bool wants_more = false;
};

Tip BuildTip(std::string_view read, bool goes_on, std::size_t max_cells) {
  const SpaceRuns runs = FindSpaceRuns(read);
  if (!goes_on && runs.lead_end == read.size()) return {};

  // The pieces lie in [lead_end, trail_start). Of a selection that goes on,
  // the run of spaces that ends `read` may or may not be its trailing spaces;
  // either way an ASCII space there ends the piece before it, but an
  // ideographic space may still belong to that piece.
  const std::string_view body = read.substr(runs.lead_end, runs.trail_start - runs.lead_end);
  const bool last_piece_ends = !goes_on || (runs.trail_start < read.size() && read[runs.trail_start] == ' ');

  Columns columns;
  bool left_out = false;
  auto take = [&](std::string_view piece) {
    if (piece.empty()) return true;
    if (columns.cells == max_cells) {
      left_out = true;
      return false;
    }
    AddCells(columns, piece);
    return true;
  };
  std::size_t piece_start = 0;
  std::size_t pos = 0;
  bool stopped = false;
  while (pos < body.size() && !stopped) {
    std::size_t delimiter = 0;
    if (body[pos] == ' ') {
      delimiter = 1;
    } else if (body.substr(pos, 2) == "\r\n") {
      // CR and LF are always characters of their own in the log's reading.
      delimiter = 2;
    }
    if (delimiter == 0) {
      pos += CharLength(body, pos);
      continue;
    }
    stopped = !take(body.substr(piece_start, pos - piece_start));
    pos += delimiter;
    piece_start = pos;
  }
  if (!stopped && piece_start < body.size()) {
    if (last_piece_ends) {
      take(body.substr(piece_start));
    } else {
      left_out = true;
    }
  }

  std::string text(kHexLabel);
  text += columns.hex;
  if (left_out || goes_on) text += kMore;
  text += kDecimalLabel;
  text += columns.decimal;
  if (left_out || goes_on) text += kMore;
  text += kBinaryLabel;
  text += columns.binary;
  if (left_out || goes_on) text += kMore;
  return {std::move(text), goes_on && columns.cells < max_cells};
}

int HexDigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

std::string RadixTipText(std::string_view selection, std::size_t max_cells) {
  return BuildTip(selection, false, max_cells).text;
}

std::string RadixTipText(std::string_view read, bool goes_on, std::size_t max_cells) {
  return BuildTip(read, goes_on, max_cells).text;
}

std::string RadixTipText(const SelectionPrefixReader& read_prefix, std::size_t selection_size,
                         std::size_t max_cells) {
  std::size_t limit = kRadixTipReadCap;
  if (max_cells < kRadixTipReadCap / 32) limit = std::max(kRadixTipFirstRead, max_cells * 32);
  for (;;) {
    const std::string read = read_prefix(limit);
    Tip tip = BuildTip(read, read.size() < selection_size, max_cells);
    if (!tip.wants_more || limit >= kRadixTipReadCap) return std::move(tip.text);
    limit = std::min(limit * 16, kRadixTipReadCap);
  }
}

RadixCells LowDigitCells(std::string_view piece) {
  const std::string digits = ToUpperAscii(ToHalfWidth(piece));
  // Horner's rule modulo 10^8 gives the last 8 decimal digits, modulo 2^8
  // the low 8 bits. The value itself is followed only until it reaches 10^8:
  // from there on its last 8 digits are shown with their leading zeros.
  constexpr std::uint64_t kLastEight = 100000000;
  std::uint64_t low_decimal = 0;
  unsigned low_bits = 0;
  std::uint64_t value = 0;
  for (const char digit : digits) {
    const int d = HexDigitValue(digit);
    if (d < 0) return {std::string(kNoDecimal), std::string(kNoBinary)};
    low_decimal = (low_decimal * 16 + static_cast<std::uint64_t>(d)) % kLastEight;
    low_bits = (low_bits * 16 + static_cast<unsigned>(d)) & 0xFFU;
    if (value < kLastEight) value = value * 16 + static_cast<std::uint64_t>(d);
  }
  std::string decimal = std::to_string(low_decimal);
  if (value >= kLastEight) decimal.insert(0, kCellDigits - decimal.size(), '0');
  std::string binary;
  for (int bit = kCellDigits - 1; bit >= 0; --bit) binary.push_back((low_bits >> bit) & 1U ? '1' : '0');
  binary += ' ';
  return {Cell(decimal, ' '), std::move(binary)};
}

}  // namespace quorvel
