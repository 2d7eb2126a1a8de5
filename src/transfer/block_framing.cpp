/*
 * Builds and checks the bytes of XMODEM and YMODEM blocks: the two checks a block can carry, a
 * sender's whole block with its header, padding and check, the comparison a receiver makes against
 * the check bytes it read, and the text of YMODEM's block 0 in both directions. The functions keep
 * no state. EncodeBlock and CheckMatches compute the check over the data bytes only, never over
 * the three header bytes.
 */
#include "transfer/block_framing.h"

#include <limits>

namespace quorvel {

std::uint16_t Crc16Xmodem(std::string_view bytes) {
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    // Each byte enters the top 8 bits of the register, then eight shifts move it through; when the
    // bit shifted out is set, 0x1021 is XORed in. The casts cut the register back to 16 bits
    // because the shifts are done in int.
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<unsigned char>(c) << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

std::uint8_t Checksum8(std::string_view bytes) {
  unsigned sum = 0;
  // Unsigned wrap-around keeps the low byte right for any length, since 2^32 is a multiple of 256.
  for (const char c : bytes) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(sum & 0xFF);
}

std::string EncodeBlock(std::uint32_t number, std::string_view data, std::size_t size, BlockCheck check, char fill) {
  std::string block;
  // Three header bytes (start byte, number, complement), the padded data, then one or two check
  // bytes.
  block.reserve(3 + size + CheckSize(check));
  block.push_back(size == kLongBlock ? kStx : kSoh);
  // The number goes out modulo 256: block 257 gives n = 1 and complement 0xFE.
  const auto n = static_cast<unsigned char>(number & 0xFF);
  block.push_back(static_cast<char>(n));
  block.push_back(static_cast<char>(0xFF - n));
  block.append(data.substr(0, size));
  // Pads only when the data is short: "AB" with size 128 gets 126 fill bytes. The min keeps the
  // count from wrapping when the data was longer and has already been cut.
  block.append(size - std::min(size, data.size()), fill);
  const std::string_view payload = std::string_view(block).substr(3);
  if (check == BlockCheck::kCrc16) {
    const std::uint16_t crc = Crc16Xmodem(payload);
    // High byte first, as CheckMatches reads it back.
    block.push_back(static_cast<char>(crc >> 8));
    block.push_back(static_cast<char>(crc & 0xFF));
  } else {
    block.push_back(static_cast<char>(Checksum8(payload)));
  }
  return block;
}

bool CheckMatches(std::string_view data, std::string_view check_bytes, BlockCheck check) {
  if (check == BlockCheck::kCrc16) {
    if (check_bytes.size() != 2) return false;
    const std::uint16_t crc = Crc16Xmodem(data);
    return static_cast<unsigned char>(check_bytes[0]) == (crc >> 8) &&
           static_cast<unsigned char>(check_bytes[1]) == (crc & 0xFF);
  }
  return check_bytes.size() == 1 && static_cast<unsigned char>(check_bytes[0]) == Checksum8(data);
}

std::string YmodemFileInfo(std::string_view name, std::uint64_t size) {
  std::string info(name);
  info.push_back('\0');
  info += std::to_string(size);
  return info;
}

YmodemFile ParseYmodemFileInfo(std::string_view data) {
  YmodemFile file;
  const std::size_t name_end = data.find('\0');
  file.name = std::string(data.substr(0, name_end));
  // With no zero byte the whole data is the name and there is no size.
  if (name_end == std::string_view::npos) return file;
  std::size_t pos = name_end + 1;
  while (pos < data.size() && data[pos] == ' ') ++pos;
  std::uint64_t size = 0;
  bool any_digit = false;
  for (; pos < data.size() && data[pos] >= '0' && data[pos] <= '9'; ++pos) {
    const auto digit = static_cast<std::uint64_t>(data[pos] - '0');
    // Stops before size * 10 + digit would pass 2^64 - 1; the file then comes back with its name
    // and no size.
    if (size > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return file;
    size = size * 10 + digit;
    any_digit = true;
  }
  // A name followed only by zero bytes or other non-digits leaves the size empty.
  if (any_digit) file.size = size;
  return file;
}

}  // namespace quorvel
