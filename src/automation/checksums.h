#pragma once

// The checks a script computes over its bytes, besides the Modbus CRC-16
// (engine/crc16_text.h, Crc16Bytes). Each is named by its catalogue name
// and given with the check value of the nine bytes "123456789".

#include <cstdint>
#include <string_view>

namespace quorvel {

// Sum of the bytes modulo 256. "123456789" -> 0xDD
std::uint8_t Sum8(std::string_view bytes);

// Exclusive-or of the bytes. "123456789" -> 0x31
std::uint8_t Xor8(std::string_view bytes);

// CRC-8/SMBUS: polynomial 0x07, initial value 0, not reflected, no final
// exclusive-or. "123456789" -> 0xF4
std::uint8_t Crc8(std::string_view bytes);

// CRC-16/CCITT-FALSE (also called CRC-16/IBM-3740): polynomial 0x1021,
// initial value 0xFFFF, not reflected, no final exclusive-or.
// "123456789" -> 0x29B1
std::uint16_t Crc16Ccitt(std::string_view bytes);

// CRC-32/ISO-HDLC, the CRC of zip, PNG and Ethernet: reflected polynomial
// 0xEDB88320, initial value and final exclusive-or 0xFFFFFFFF.
// "123456789" -> 0xCBF43926
std::uint32_t Crc32(std::string_view bytes);

}  // namespace quorvel
