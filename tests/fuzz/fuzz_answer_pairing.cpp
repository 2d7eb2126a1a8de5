// AnswerPairing and CheckAnswer: however the answers are cut into reads, the
// polls are paired with the same answers, each poll gets exactly one, and
// what an answer says holds of its bytes.
//
// Two pairings see the same sends, reads and clock: one takes each read
// whole, the other byte by byte at the same time. After every step both must
// have closed the same answers.
//
// Input, a script of steps; each step's first byte % 6 chooses:
//   0  a 甲型模块 poll: the address byte, then a byte whose bit 0 picks the
//      second bank and bit 1 the CRC's high byte first, then the wait
//      (a byte, 1..256 ms)
//   1  a 乙型模块 poll: the address byte, then the wait
//   2  a send that is no poll: a text (a length byte and the bytes)
//   3  a read: the time that passes first (a byte, ms), then a text
//   4  the answer of the last 甲型 poll: the time that passes first, the
//      register count (a byte % 40), the change made to it (a byte % 6:
//      none, a flipped byte at the next byte, the last byte dropped, a byte
//      added, an exception with the next byte as its code, another address)
//   5  time passes (two bytes, ms) and the wait expires if it is over

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "answers/answer_pairing.h"
#include "engine/crc16_text.h"
#include "fuzz_support.h"

namespace {

using namespace quorvel;
using namespace quorvel::fuzz;

// The Modbus response sizes of the read functions and of exceptions, as Qt
// SerialBus gives them to the program.
class ReadRules final : public PduRules {
 public:
  int ResponseDataSize(std::string_view pdu) const override {
    if (pdu.empty()) return -1;
    const auto function = static_cast<unsigned char>(pdu[0]);
    if ((function & 0x80) != 0) return 1;
    if (function < 1 || function > 4 || pdu.size() < 2) return -1;
    return 1 + static_cast<unsigned char>(pdu[1]);
  }
  int ExceptionCode(std::string_view pdu) const override {
    if (pdu.size() < 2 || (static_cast<unsigned char>(pdu[0]) & 0x80) == 0) return -1;
    return static_cast<unsigned char>(pdu[1]);
  }
};

std::string WithCrc(std::string frame, bool high_first) {
  const std::uint16_t crc = Crc16Bytes(frame);
  const char low = static_cast<char>(crc & 0xFF);
  const char high = static_cast<char>(crc >> 8);
  frame += high_first ? std::string{high, low} : std::string{low, high};
  return frame;
}

struct Told {
  std::vector<ModuleAnswer> answers;
  void Take(std::optional<ModuleAnswer> answer) {
    if (answer) answers.push_back(std::move(*answer));
  }
};

bool Same(const ModuleAnswer& a, const ModuleAnswer& b) {
  return a.module == b.module && a.sent_ms == b.sent_ms && a.response_ms == b.response_ms && a.raw == b.raw &&
         a.check.state == b.check.state && a.check.exception_code == b.check.exception_code &&
         a.check.crc_order == b.check.crc_order && a.check.registers == b.check.registers;
}

// What an answer says of its bytes.
void CheckAnswerHolds(const ModuleAnswer& answer, int wait_ms) {
  FUZZ_CHECK(answer.raw.size() <= AnswerPairing::kMaxAnswerBytes);
  FUZZ_CHECK((answer.response_ms < 0) == answer.raw.empty());
  FUZZ_CHECK(answer.response_ms <= wait_ms);
  FUZZ_CHECK((answer.check.state == AnswerState::kTimeout) == answer.raw.empty());
  if (answer.module.kind == ModuleKind::kB) return;
  if (answer.check.state == AnswerState::kGood) {
    FUZZ_CHECK(answer.raw.size() == 5 + 2 * answer.check.registers.size());
    FUZZ_CHECK(answer.check.crc_order != CrcOrder::kUnknown);
    for (std::size_t k = 0; k < answer.check.registers.size(); ++k) {
      const auto high = static_cast<unsigned char>(answer.raw[3 + 2 * k]);
      const auto low = static_cast<unsigned char>(answer.raw[4 + 2 * k]);
      FUZZ_CHECK(answer.check.registers[k] == (high << 8 | low));
    }
  } else {
    FUZZ_CHECK(answer.check.registers.empty());
  }
  FUZZ_CHECK((answer.check.state == AnswerState::kException) == (answer.check.exception_code >= 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const ReadRules rules;
  AnswerPairing whole(rules);
  AnswerPairing by_byte(rules);
  Told told_whole;
  Told told_by_byte;
  std::int64_t now = 0;
  int polls = 0;
  std::optional<ModulePoll> last_a;

  auto send = [&](const std::string& frame, int wait) {
    const std::optional<ModulePoll> poll = ParseModulePoll(frame);
    if (poll) {
      ++polls;
      if (poll->module.kind == ModuleKind::kA) last_a = poll;
    }
    told_whole.Take(whole.Sent(frame, now, wait));
    told_by_byte.Take(by_byte.Sent(frame, now, wait));
  };
  auto receive = [&](std::string_view bytes) {
    told_whole.Take(whole.Received(bytes, now));
    for (std::size_t i = 0; i < bytes.size(); ++i) told_by_byte.Take(by_byte.Received(bytes.substr(i, 1), now));
    if (bytes.empty()) told_by_byte.Take(by_byte.Received(bytes, now));
  };

  while (!input.AtEnd()) {
    switch (input.Byte() % 6) {
      case 0: {
        const auto address = static_cast<char>(input.Byte());
        const std::uint8_t choice = input.Byte();
        const int wait = 1 + input.Byte();
        const std::string poll{address, '\x03', '\x10', '\x00', static_cast<char>(choice & 1), '\x25'};
        send(WithCrc(poll, (choice & 2) != 0), wait);
        break;
      }
      case 1: {
        const auto address = static_cast<char>(input.Byte());
        send(std::string{'\xEA', address, address, '\xBC'}, 1 + input.Byte());
        break;
      }
      case 2:
        send(std::string(input.Text()), 1 + input.Byte());
        break;
      case 3:
        now += input.Byte();
        receive(input.Text());
        break;
      case 4: {
        now += input.Byte();
        const int registers = input.Byte() % 40;
        const int change = input.Byte() % 6;
        const std::uint8_t value = input.Byte();
        const char address = last_a ? static_cast<char>(last_a->address) : '\x01';
        std::string frame{address, '\x03', static_cast<char>(2 * registers)};
        for (int k = 0; k < 2 * registers; ++k) frame.push_back(static_cast<char>(k * 7));
        if (change == 4) frame = {address, '\x83', static_cast<char>(value)};
        if (change == 5) frame[0] = static_cast<char>(frame[0] + 1);
        frame = WithCrc(frame, value % 2 != 0);
        if (change == 1) frame[value % frame.size()] = static_cast<char>(frame[value % frame.size()] ^ 0x10);
        if (change == 2) frame.pop_back();
        if (change == 3) frame.push_back(static_cast<char>(value));
        receive(frame);
        break;
      }
      case 5:
        now += input.Word();
        told_whole.Take(whole.Expire(now));
        told_by_byte.Take(by_byte.Expire(now));
        break;
    }
    FUZZ_CHECK(told_whole.answers.size() == told_by_byte.answers.size());
    FUZZ_CHECK(whole.Deadline() == by_byte.Deadline());
  }
  // Every poll ends with one answer.
  now += 1000;
  told_whole.Take(whole.Expire(now));
  told_by_byte.Take(by_byte.Expire(now));
  FUZZ_CHECK(told_whole.answers.size() == static_cast<std::size_t>(polls));
  FUZZ_CHECK(told_by_byte.answers.size() == static_cast<std::size_t>(polls));
  for (std::size_t i = 0; i < told_whole.answers.size(); ++i) {
    FUZZ_CHECK(Same(told_whole.answers[i], told_by_byte.answers[i]));
    CheckAnswerHolds(told_whole.answers[i], 256);
  }
  return 0;
}
