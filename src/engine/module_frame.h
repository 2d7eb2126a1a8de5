#pragma once

// The modules' polling frames, as the module window writes them and as they
// go out on the line: one layout, read by the frame generator (tools) and by
// the pairing of polls with answers (answers).
//
//   甲型模块: AA 03 10 00 EE CC and its CRC-16. AA is the module number up to
//             252; above it AA restarts at 00 and EE is 01 (number - 253).
//             03 reads registers from 10 00; CC is the channel code.
//   乙型模块: EA AA AA BC, AA the module number.

namespace quorvel {

// The two kinds of module, in the order of the module window's type box.
enum class ModuleKind { kA, kB };  // 甲型模块, 乙型模块

// 甲型模块.
inline constexpr unsigned char kModuleReadFunction = 0x03;
inline constexpr unsigned char kModuleRegisterHigh = 0x10;
inline constexpr unsigned char kModuleRegisterLow = 0x00;
// The last number the address byte holds as it is; the numbers after it go
// in the second bank.
inline constexpr int kModuleLastFirstBank = 252;
inline constexpr int kModuleSecondBankOffset = kModuleLastFirstBank + 1;

// The address byte and bank byte (EE) of 甲型模块 `number`, and back.
//   5 -> {05, 00}; 253 -> {00, 01}; {00, 01} -> 253
struct ModuleAddress {
  int address = 0;
  int bank = 0;
};
constexpr ModuleAddress ModuleAddressOf(int number) {
  return number <= kModuleLastFirstBank ? ModuleAddress{number, 0}
                                        : ModuleAddress{number - kModuleSecondBankOffset, 1};
}
constexpr int ModuleNumberOf(int address, int bank) {
  return address + (bank == 1 ? kModuleSecondBankOffset : 0);
}

// 乙型模块.
inline constexpr unsigned char kModuleBStart = 0xEA;
inline constexpr unsigned char kModuleBEnd = 0xBC;

}  // namespace quorvel
