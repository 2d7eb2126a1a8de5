#pragma once

// How the modules' answers read on screen and in an exported file.

#include <QString>
#include <cstdint>

#include "answers/answer_check.h"

namespace quorvel {

// "正常", "超时", "CRC错误", "长度错误", "地址错误", "异常码 n", "功能码错误".
QString AnswerStateText(AnswerState state, int exception_code);

// The short names of the states, as the count columns head them: the same
// texts, "异常码" without its number.
QString AnswerStateName(AnswerState state);

// The byte order of the CRC a module answers with: "低字节在前",
// "高字节在前", or empty before a good answer told it.
QString CrcOrderText(CrcOrder order);

// How register values are written.
enum class RegisterFormat {
  kUnsigned,  // 0 to 65535, the default
  kHex,       // 0x0000 to 0xFFFF
  kSigned,    // a 16-bit two's complement: -32768 to 32767
};
// 0xFFFE -> "65534", "0xFFFE", "-2"
QString RegisterText(std::uint16_t value, RegisterFormat format);

// Bytes as "01 A2 FF".
QString HexBytesText(std::string_view bytes);

}  // namespace quorvel
