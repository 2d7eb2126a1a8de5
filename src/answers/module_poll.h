#pragma once

// The polling frames of the module window as they go out on the line: which
// frame polls which module.

#include <optional>
#include <string_view>

#include "engine/module_frame.h"  // ModuleKind: 甲型模块 answers with its registers, 乙型模块 with bytes of its own

namespace quorvel {


// A module the program polls: its kind and its number, as the module window
// numbers it (0 to 508 for 甲型模块, 0 to 255 for 乙型模块).
struct ModuleId {
  ModuleKind kind = ModuleKind::kA;
  int number = 0;
  friend auto operator<=>(const ModuleId&, const ModuleId&) = default;
};

// The byte order of a frame's CRC-16: Modbus's own is low byte first.
enum class CrcOrder { kUnknown, kLowFirst, kHighFirst };

// The byte order in which the last two bytes of `frame` are the CRC-16 of
// the bytes before them; kUnknown for neither (or a frame under 3 bytes).
// "01 03 10 00 00 25 D1 80" -> kHighFirst
CrcOrder FrameCrcOrder(std::string_view frame);

struct ModulePoll {
  ModuleId module;
  unsigned char address = 0;   // the address byte the answer must carry
  unsigned char function = 0;  // the function code it asks for (甲型: 03)
};

// The poll a sent frame is, if it is one:
// - 甲型模块: the frame of engine/module_frame.h with a CRC-16 in either byte
//   order; CC (the channel code) may be anything.
// - 乙型模块: EA AA AA BC; the module number is AA.
// Anything else (a frame with a wrong CRC among them) is no poll.
// 01 03 10 00 00 25 D1 80 -> 甲型 1; 00 03 10 00 01 25 90 80 -> 甲型 253;
// EA 05 05 BC -> 乙型 5
std::optional<ModulePoll> ParseModulePoll(std::string_view frame);

}  // namespace quorvel
