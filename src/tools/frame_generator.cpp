#include "tools/frame_generator.h"

#include <cstdint>
#include <cstdio>

#include "engine/crc16_text.h"

namespace quorvel {
namespace {

constexpr std::string_view kRightArrowNote = "  \xA1\xFA ";  // "  → "
constexpr std::string_view kLeftArrowNote = "  \xA1\xFB ";   // "  ← "

// 甲型模块 addresses above this restart the address byte from 00 and set the
// fifth byte to 01.
constexpr int kLastLowAddress = 252;

}  // namespace

ModuleType ModuleTypeAt(int index) {
  if (index == 0) return ModuleType::kA;
  if (index == 1) return ModuleType::kB;
  return ModuleType::kNone;
}

Channels ChannelsAt(int index) {
  if (index == 0) return Channels::kOne;
  if (index == 1) return Channels::kFour;
  if (index == 2) return Channels::kNine;
  return Channels::kNone;
}

int AddressListSize(ModuleType type) { return type == ModuleType::kB ? 255 : 506; }

std::string_view ChannelCode(Channels channels) {
  switch (channels) {
    case Channels::kNine: return "25";
    case Channels::kFour: return "16";
    case Channels::kOne: return "0D";
    case Channels::kNone: break;
  }
  return {};
}

std::string HexField(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02X", static_cast<std::uint32_t>(value));
  return digits;
}

std::string GenerateFrames(int start, int end, ModuleType type, Channels channels, bool crc_low_byte_first) {
  std::string out;
  const std::string_view code = ChannelCode(channels);
  // int64 so that an end of INT_MAX still ends the loop.
  for (std::int64_t wide = start; wide <= end; ++wide) {
    const int i = static_cast<int>(wide);
    if (type == ModuleType::kA) {
      std::string frame = i <= kLastLowAddress ? HexField(i) + " 03 10 00 00 "
                                               : HexField(i - (kLastLowAddress + 1)) + " 03 10 00 01 ";
      frame += code;
      out += frame;
      out += ' ';
      out += Crc16HexText(frame, crc_low_byte_first);
      out += kRightArrowNote;
    } else if (type == ModuleType::kB) {
      const std::string a = HexField(i) + " ";
      out += "EA ";
      out += a;
      out += a;
      out += "BC";
      out += kLeftArrowNote;
    } else {
      continue;
    }
    out += std::to_string(i);
    out += "\r\n";
  }
  return out;
}

}  // namespace quorvel
