#pragma once

// The polling frames of the module window: one line per module address for
// a range of addresses, ready for the automatic sender's list.

#include <optional>
#include <string>
#include <string_view>

#include "engine/module_frame.h"

namespace quorvel {

// The type box shows the ModuleKind in its order; nothing while no row is
// selected. The type box's texts of kA and kB (GBK):
inline constexpr std::string_view kModuleTypeA = "\xBC\xD7\xD0\xCD\xC4\xA3\xBF\xE9";  // 甲型模块
inline constexpr std::string_view kModuleTypeB = "\xD2\xD2\xD0\xCD\xC4\xA3\xBF\xE9";  // 乙型模块

// The channel counts of a 甲型模块, in the order of the channel box ("1路",
// "4路", "9路"); kNone while no row is selected.
enum class Channels { kNone, kOne, kFour, kNine };

// The value of the box row `index`: 0 is the first row; -1 (no row) and an
// index past the rows give nothing (kNone).
std::optional<ModuleKind> ModuleKindAt(int index);
Channels ChannelsAt(int index);

// How many addresses the address lists offer ("1" to N): 255 for 乙型模块,
// 506 for 甲型模块 and while no type is selected.
int AddressListSize(std::optional<ModuleKind> kind);

// The channel code that ends a 甲型模块 frame: 1 -> "0D", 4 -> "16",
// 9 -> "25"; none -> "".
std::string_view ChannelCode(Channels channels);

// "%02X" of a 32-bit integer: at least two upper-case digits; a negative
// value gives the eight digits of its two's complement.
// 10 -> "0A", 300 -> "12C", -1 -> "FFFFFFFF"
std::string HexField(int value);

// The lines for addresses `start` to `end` (none when start > end), each
// ending "\r\n", for the type and channel count chosen and the byte order of
// the CRC:
// - 甲型模块: the frame of engine/module_frame.h in hex text: the address
//   field hex(address) (ModuleAddressOf(i)), " 03 10 00 ", the bank "00" or
//   "01", " ", the channel code, " ", the CRC-16 text of that frame, "  → "
//   and i in decimal. Without a channel row the code is empty and the frame
//   ends in its space.
// - 乙型模块: "EA " hex(i) " " hex(i) " BC" "  ← " and i in decimal.
// - no type: an empty line, that is nothing.
// kA, kNine, 1 to 1 -> "01 03 10 00 00 25 D1 80  → 1\r\n"
std::string GenerateFrames(int start, int end, std::optional<ModuleKind> kind, Channels channels,
                           bool crc_low_byte_first);

}  // namespace quorvel
