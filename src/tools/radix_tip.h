#pragma once

// The radix tip on a selection in the log: every selected word read as a
// hexadecimal number, shown with its decimal and binary value in aligned
// columns.

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace quorvel {

// No bound on the number of cells.
inline constexpr std::size_t kAllCells = std::numeric_limits<std::size_t>::max();

// The tip text for `selection` (GBK), or "" when no tip is shown (nothing but
// ASCII and ideographic spaces, or nothing at all).
// The selection is trimmed of ASCII and ideographic spaces at both ends and
// read by the log's characters (a lead byte never takes a CR or LF as its
// second byte), so every CR LF in it is found; each CR LF and each space ends
// a piece, and empty pieces are skipped. A lone CR or LF stays inside its
// piece. Each piece gives a 9-byte cell (8 bytes, right aligned, and a space)
// in three columns: the piece as selected, its decimal value and its binary
// value (padded with "0"), each cut to its last 8 bytes; a piece that is no
// hex number gives "     ??? " and "???????? ". Pieces of more than 64
// bytes get their decimal and binary cells from LowDigitCells, the others
// from ConvertRadix. A selection of line breaks only gives the three labels
// with empty columns.
// Lines: "16进制：" hex column, "\r\n10进制：" decimal, "\r\n 2进制：" binary.
// Only the first `max_cells` non-empty pieces get cells; when a non-empty
// piece is left out, each of the three lines ends with "…" (GBK A1 AD) right
// after its last cell.
// "01 FF" -> "16进制：      01       FF \r\n10进制：       1      255 \r\n"
//            " 2进制：00000001 11111111 "
// "01\xB0\r\n02" -> two pieces, "01\xB0" and "02"
std::string RadixTipText(std::string_view selection, std::size_t max_cells = kAllCells);

// The same for a selection of which only the start, `read`, is known: with
// `goes_on` the selection continues past it. Pieces are taken as above, but
// only spaces at the start are trimmed, and the three lines always end with
// "…" (more may follow). The last piece of `read` gets no cell unless an
// ASCII space or a CR LF ends it there, since the rest of the selection may
// still lengthen it; ideographic spaces after the last space of `read` get no
// cell either, since they may be the selection's trailing spaces. A `read` of
// spaces only gives the three labels with "…" and no cells.
// ("01 02 0", goes on) -> cells for "01" and "02", then "…" on each line
std::string RadixTipText(std::string_view read, bool goes_on, std::size_t max_cells);

// Gives at most `max_bytes` bytes from the start of the selection, ending on
// a character boundary and never between the CR and the LF of a line break.
using SelectionPrefixReader = std::function<std::string(std::size_t max_bytes)>;

// How much of a selection the tip reads: first kRadixTipFirstRead bytes (or
// 32 per cell when that is more), then sixteen times as much while that did
// not complete `max_cells` pieces, up to kRadixTipReadCap.
inline constexpr std::size_t kRadixTipFirstRead = 4096;
inline constexpr std::size_t kRadixTipReadCap = std::size_t{1} << 20;

// The tip for a selection of `selection_size` bytes that is read through
// `read_prefix`, with at most `max_cells` cells: RadixTipText of the whole
// selection when it was read whole, otherwise RadixTipText of the part read
// (with `goes_on`). Reads at most kRadixTipReadCap bytes, however large the
// selection, so only pieces that end within them get cells: a selection that
// starts with a longer word, or a longer run of spaces, shows the three
// labels with "…" and no cells.
// (300 MB of "0") -> "16进制：…\r\n10进制：…\r\n 2进制：…"
std::string RadixTipText(const SelectionPrefixReader& read_prefix, std::size_t selection_size,
                         std::size_t max_cells);

// The decimal and the binary cell of a piece, 9 bytes each.
struct RadixCells {
  std::string decimal;
  std::string binary;
};

// The decimal and binary cells of `piece`, a hexadecimal word of any length,
// worked out from its low digits in time linear in its length: the cells an
// exact ConvertRadix(piece, 16, 10) and ConvertRadix(piece, 16, 2) give, that
// is the value's last 8 decimal digits (right aligned with spaces when it has
// fewer) and its low 8 bits. The piece is folded to half width and upper case
// as ConvertRadix folds it; a piece that is then no hex number gives
// "     ??? " and "???????? ".
// "1FF" -> {"     511 ", "11111111 "}
RadixCells LowDigitCells(std::string_view piece);

}  // namespace quorvel
