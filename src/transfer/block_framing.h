#pragma once

// The bytes of XMODEM and YMODEM on the line: the control bytes, the two
// checks a block can carry, a block as the sender writes it, and the file
// information of YMODEM's block 0.
//
// A block is: SOH (128 data bytes) or STX (1024), the block number, its
// complement (255 - number), the data, then a one-byte sum of the data
// (checksum mode) or the CRC-16/XMODEM of the data, high byte first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The control bytes of the protocols (ASCII names).
inline constexpr char kSoh = 0x01;  // a block of 128 data bytes follows
inline constexpr char kStx = 0x02;  // a block of 1024 data bytes follows
inline constexpr char kEot = 0x04;  // the sender has no more data
inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;  // bad block, or: start, with checksums
inline constexpr char kCan = 0x18;  // two in a row end the transfer
// After a cancel of ours its CANs go out again at these times (ms after
// it): a peer clears its input right after each of its answers (lrzsz
// does), which can take the first ones with it, and a busy peer may take
// that answer late.
inline constexpr int kAbortAgainMs[] = {300, 1000, 3000};
inline constexpr char kCrcStart = 'C';  // start, with CRC-16
inline constexpr char kSub = 0x1A;  // fills the last block of a file

inline constexpr std::size_t kShortBlock = 128;
inline constexpr std::size_t kLongBlock = 1024;

enum class BlockCheck { kChecksum, kCrc16 };

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection.
// "123456789" -> 0x31C3
std::uint16_t Crc16Xmodem(std::string_view bytes);

// The sum of the bytes modulo 256. "\x80\x81" -> 0x01
std::uint8_t Checksum8(std::string_view bytes);

// Bytes the check of a block takes on the line: 1 or 2.
constexpr std::size_t CheckSize(BlockCheck check) { return check == BlockCheck::kCrc16 ? 2 : 1; }

// The block numbered `number` (modulo 256) with `data` filled up to `size`
// (kShortBlock or kLongBlock) with `fill`; data longer than `size` is cut.
// (1, "AB", 128, checksum) -> 01 01 FE 'A' 'B' 1A x126 then the sum
std::string EncodeBlock(std::uint32_t number, std::string_view data, std::size_t size, BlockCheck check,
                        char fill = kSub);

// True when the check of `data` is `check_bytes` (1 or 2 bytes, as read).
bool CheckMatches(std::string_view data, std::string_view check_bytes, BlockCheck check);

// The data of YMODEM's block 0 for a file: its name, a zero byte, the size
// in decimal, then zero bytes. Empty for the end of a batch (the caller
// fills the block with zero bytes).
// ("fw.bin", 262144) -> "fw.bin\0" "262144"
std::string YmodemFileInfo(std::string_view name, std::uint64_t size);

// What a block 0 tells of the file: the name up to the first zero byte
// (empty: the batch has ended) and the size, the first decimal number after
// it, when there is one (a sender may send the name alone). Digits past
// 2^64 - 1 give no size.
// "fw.bin\0" "262144 14524133041 100644\0..." -> {"fw.bin", 262144}
struct YmodemFile {
  std::string name;
  std::optional<std::uint64_t> size;
};
YmodemFile ParseYmodemFileInfo(std::string_view data);

}  // namespace quorvel
