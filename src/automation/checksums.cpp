/*
 * Computes the byte checks declared in the header. Sum8 and Xor8 fold each byte into an 8-bit
 * result; Crc8 and Crc16Ccitt shift bit by bit, most significant bit first; Crc32 looks up one
 * entry per byte in a 256-entry table built at compile time.
 */
#include "automation/checksums.h"

#include <array>

namespace quorvel {
namespace {

// The reflected CRC-32 table, one entry per byte value.
constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t crc = n;
    // Each entry is its byte shifted right eight times, folding in the reflected polynomial
    // whenever a 1 bit drops out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    table[n] = crc;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrc32Table = MakeCrc32Table();

}  // namespace

std::uint8_t Sum8(std::string_view bytes) {
  // The sum is kept in an unsigned and cut to 8 bits at the end: bytes 0xFF and 0x02 sum to 0x101,
  // which gives 0x01.
  unsigned sum = 0;
  for (const char c : bytes) sum += static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(sum);
}

std::uint8_t Xor8(std::string_view bytes) {
  unsigned value = 0;
  for (const char c : bytes) value ^= static_cast<unsigned char>(c);
  return static_cast<std::uint8_t>(value);
}

std::uint8_t Crc8(std::string_view bytes) {
  unsigned crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // The masks keep crc within 8 bits after each left shift, so the 0x80 test always sees the
    // register's top bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
  }
  return static_cast<std::uint8_t>(crc);
}

std::uint16_t Crc16Ccitt(std::string_view bytes) {
  unsigned crc = 0xFFFF;
  for (const char c : bytes) {
    // Each byte enters the top half of the 16-bit register, and each of the eight shifts then
    // tests bit 15.
    crc ^= static_cast<unsigned>(static_cast<unsigned char>(c)) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(crc);
}

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  // The low byte of crc XORed with the input byte picks the entry. An empty input returns
  // 0xFFFFFFFF ^ 0xFFFFFFFF, which is 0.
  for (const char c : bytes) crc = kCrc32Table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace quorvel
