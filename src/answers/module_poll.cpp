/*
 * Tells polling frames apart from other sent bytes by length and fixed bytes, and for 甲型 frames
 * also by a CRC-16 that may be in either byte order.
 */
#include "answers/module_poll.h"

#include <cstdint>

#include "engine/crc16_text.h"

namespace quorvel {
namespace {

unsigned char At(std::string_view bytes, std::size_t index) { return static_cast<unsigned char>(bytes[index]); }

}  // namespace

CrcOrder FrameCrcOrder(std::string_view frame) {
  if (frame.size() < 3) return CrcOrder::kUnknown;
  // The CRC covers every byte but the last two; a 3-byte frame has one byte covered.
  const std::uint16_t crc = Crc16Bytes(frame.substr(0, frame.size() - 2));
  const unsigned first = At(frame, frame.size() - 2);
  const unsigned second = At(frame, frame.size() - 1);
  // Low first is tried first, so a CRC whose two bytes are equal is reported as kLowFirst.
  if (first == (crc & 0xFFu) && second == crc >> 8) return CrcOrder::kLowFirst;
  if (first == crc >> 8 && second == (crc & 0xFFu)) return CrcOrder::kHighFirst;
  return CrcOrder::kUnknown;
}

std::optional<ModulePoll> ParseModulePoll(std::string_view frame) {
  if (frame.size() == 8 && At(frame, 1) == kModuleReadFunction && At(frame, 2) == kModuleRegisterHigh &&
      At(frame, 3) == kModuleRegisterLow && At(frame, 4) <= 0x01) {
    if (FrameCrcOrder(frame) == CrcOrder::kUnknown) return std::nullopt;
    const int number = ModuleNumberOf(At(frame, 0), At(frame, 4));
    return ModulePoll{{ModuleKind::kA, number}, At(frame, 0), At(frame, 1)};
  }
  if (frame.size() == 4 && At(frame, 0) == kModuleBStart && At(frame, 1) == At(frame, 2) &&
      At(frame, 3) == kModuleBEnd) {
    // The 乙型 number and address are both byte 1; the function stays 0 because these frames carry
    // none.
    return ModulePoll{{ModuleKind::kB, At(frame, 1)}, At(frame, 1), 0};
  }
  return std::nullopt;
}

}  // namespace quorvel
