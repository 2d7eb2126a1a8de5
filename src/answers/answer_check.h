#pragma once

// Checking a 甲型模块's answer to its poll: the Modbus RTU frame
// `AA 03 N` + N data bytes + CRC-16, its registers, and what is wrong with it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "answers/module_poll.h"

namespace quorvel {

// What the Modbus rules say of a response PDU (the function code and the
// data after it, without address and CRC). The program answers with Qt
// SerialBus's QModbusResponse (ModbusPduRules); tests and the fuzz target may
// bring rules of their own.
class PduRules {
 public:
  // The size of the data after the function code that the response must
  // have, read from the bytes given; -1 when they are too few to tell or the
  // function is unknown.
  virtual int ResponseDataSize(std::string_view pdu) const = 0;
  // The exception code of an exception response, -1 for any other PDU.
  virtual int ExceptionCode(std::string_view pdu) const = 0;

 protected:
  ~PduRules() = default;
};

enum class AnswerState {
  kGood,           // 正常
  kTimeout,        // 超时: nothing came
  kCrcError,       // CRC错误
  kLengthError,    // 长度错误: shorter or longer than its byte count says
  kAddressError,   // 地址错误: another module answered
  kException,      // 异常码 n: the module refused the request
  kFunctionError,  // 功能码错误: a function the poll did not ask for
};
inline constexpr int kAnswerStateCount = 7;

struct AnswerCheck {
  AnswerState state = AnswerState::kTimeout;
  int exception_code = -1;             // with kException
  CrcOrder crc_order = CrcOrder::kUnknown;  // whenever the CRC matched
  std::vector<std::uint16_t> registers;     // with kGood, high byte first
};

// Checks `answer` (all bytes received for `poll`) in this order: nothing ->
// kTimeout; fewer bytes than the function's data size says (or too few to
// read it) or more -> kLengthError, and a function the rules do not know ->
// kFunctionError; a CRC in neither byte order -> kCrcError; an address byte
// other than the poll's -> kAddressError; an exception response ->
// kException; a function other than the poll's -> kFunctionError; an odd
// byte count -> kLengthError. Else kGood with N / 2 registers.
// poll 01, "01 03 02 12 34" + CRC -> kGood, {0x1234}
AnswerCheck CheckAnswer(const ModulePoll& poll, std::string_view answer, const PduRules& rules);

// The length of the whole frame (address, PDU, CRC) that starts `bytes`,
// from the rules; 0 when the bytes are too few to tell or the function is
// unknown.
std::size_t FrameLength(std::string_view bytes, const PduRules& rules);

}  // namespace quorvel
