/*
 * Turns a chosen module type, channel count and address range into hex-text polling lines for the
 * send list. Box rows become values through ModuleKindAt and ChannelsAt. GenerateFrames then
 * builds one line per address, using ChannelCode and HexField for the fields and Crc16HexText for
 * the type-A checksum.
 */
#include "tools/frame_generator.h"

#include <cstdint>
#include <cstdio>

#include "engine/crc16_text.h"

namespace quorvel {
namespace {

constexpr std::string_view kRightArrowNote = "  \xA1\xFA ";  // "  → "
constexpr std::string_view kLeftArrowNote = "  \xA1\xFB ";   // "  ← "

}  // namespace

std::optional<ModuleKind> ModuleKindAt(int index) {
  if (index == 0) return ModuleKind::kA;
  if (index == 1) return ModuleKind::kB;
  return std::nullopt;
}

Channels ChannelsAt(int index) {
  if (index == 0) return Channels::kOne;
  if (index == 1) return Channels::kFour;
  if (index == 2) return Channels::kNine;
  return Channels::kNone;
}

int AddressListSize(std::optional<ModuleKind> kind) { return kind == ModuleKind::kB ? 255 : 506; }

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
  // Sixteen bytes hold the widest result: eight digits from a negative value cast to uint32, plus
  // the terminator.
  std::snprintf(digits, sizeof digits, "%02X", static_cast<std::uint32_t>(value));
  return digits;
}

std::string GenerateFrames(int start, int end, std::optional<ModuleKind> kind, Channels channels,
                           bool crc_low_byte_first) {
  std::string out;
  const std::string_view code = ChannelCode(channels);
  // int64 so that an end of INT_MAX still ends the loop.
  for (std::int64_t wide = start; wide <= end; ++wide) {
    const int i = static_cast<int>(wide);
    if (kind == ModuleKind::kA) {
      const ModuleAddress at = ModuleAddressOf(i);
      std::string frame = HexField(at.address) + ' ' + HexField(kModuleReadFunction) + ' ' +
                          HexField(kModuleRegisterHigh) + ' ' + HexField(kModuleRegisterLow) + ' ' +
                          HexField(at.bank) + ' ';
      frame += code;
      out += frame;
      out += ' ';
      // The CRC covers the frame text only, without the separating space appended just before it.
      out += Crc16HexText(frame, crc_low_byte_first);
      out += kRightArrowNote;
    } else if (kind == ModuleKind::kB) {
      // The address field plus its space is built once and written twice, between the start and
      // end markers.
      const std::string a = HexField(i) + " ";
      out += HexField(kModuleBStart) + ' ';
      out += a;
      out += a;
      out += HexField(kModuleBEnd);
      out += kLeftArrowNote;
    } else {
      // Skipping here also drops the decimal index and line break, so no type yields an empty
      // result.
      continue;
    }
    out += std::to_string(i);
    out += "\r\n";
  }
  return out;
}

}  // namespace quorvel
