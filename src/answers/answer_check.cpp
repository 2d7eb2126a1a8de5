#include "answers/answer_check.h"

namespace quorvel {
namespace {

// Address byte and CRC around the PDU of an RTU frame.
constexpr std::size_t kAddressSize = 1;
constexpr std::size_t kCrcSize = 2;

unsigned char At(std::string_view bytes, std::size_t index) { return static_cast<unsigned char>(bytes[index]); }

}  // namespace

std::size_t FrameLength(std::string_view bytes, const PduRules& rules) {
  if (bytes.size() < kAddressSize + 1) return 0;
  const int data_size = rules.ResponseDataSize(bytes.substr(kAddressSize));
  if (data_size < 0) return 0;
  return kAddressSize + 1 + static_cast<std::size_t>(data_size) + kCrcSize;
}

AnswerCheck CheckAnswer(const ModulePoll& poll, std::string_view answer, const PduRules& rules) {
  AnswerCheck check;
  if (answer.empty()) return check;  // kTimeout
  // The function byte and what follows it, as far as they came.
  const std::string_view pdu = answer.substr(kAddressSize, answer.size() - kAddressSize);
  const std::size_t length = FrameLength(answer, rules);
  if (length == 0) {
    // Three bytes tell the size of any response Modbus knows; a function
    // the rules do not know has no size.
    check.state = answer.size() < kAddressSize + 2 ? AnswerState::kLengthError : AnswerState::kFunctionError;
    return check;
  }
  if (answer.size() != length) {
    check.state = AnswerState::kLengthError;
    return check;
  }
  check.crc_order = FrameCrcOrder(answer);
  if (check.crc_order == CrcOrder::kUnknown) {
    check.state = AnswerState::kCrcError;
    return check;
  }
  if (At(answer, 0) != poll.address) {
    check.state = AnswerState::kAddressError;
    return check;
  }
  const std::string_view frame_pdu = pdu.substr(0, length - kAddressSize - kCrcSize);
  if (const int code = rules.ExceptionCode(frame_pdu); code >= 0) {
    check.state = AnswerState::kException;
    check.exception_code = code;
    return check;
  }
  if (At(frame_pdu, 0) != poll.function) {
    check.state = AnswerState::kFunctionError;
    return check;
  }
  // The byte count, then the registers, each high byte first.
  const std::string_view data = frame_pdu.substr(2);
  if (data.size() % 2 != 0) {
    check.state = AnswerState::kLengthError;
    return check;
  }
  check.registers.reserve(data.size() / 2);
  for (std::size_t pos = 0; pos < data.size(); pos += 2) {
    check.registers.push_back(static_cast<std::uint16_t>(At(data, pos) << 8 | At(data, pos + 1)));
  }
  check.state = AnswerState::kGood;
  return check;
}

}  // namespace quorvel
