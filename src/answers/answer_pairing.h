#pragma once

// Pairing the polls the program sends with the answers that come back.
//
// Every frame sent closes the wait for the answer to the frame before it; a
// frame that is a module poll (ParseModulePoll) opens a new one. The answer
// is every byte received while the wait is open: until the next send or
// until the wait's time has run out, however many reads it takes. Bytes that
// come while no wait is open belong to no poll.
//
// A module that answers late, after the next poll went out, would put its
// answer in front of the next module's: a complete frame with a good CRC
// from the address of the poll before, at the start of a wait for another
// address, is dropped as late. (Polling one address over and over, a late
// answer cannot be told from the next one.)
//
// Times are the caller's milliseconds, from a clock that never goes back;
// nothing here reads a clock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answers/answer_check.h"
#include "answers/module_poll.h"

namespace quorvel {

// One poll and what came of it.
struct ModuleAnswer {
  ModuleId module;
  std::int64_t sent_ms = 0;
  // From the poll to the last byte of the answer; -1 when nothing came.
  int response_ms = -1;
  // The check of a 甲型模块's answer; a 乙型模块's is kGood when any byte
  // came, else kTimeout.
  AnswerCheck check;
  // The bytes of the answer, as received (at most kMaxAnswerBytes of them).
  std::string raw;
};

class AnswerPairing {
 public:
  // More than any Modbus RTU frame (256 bytes); an answer that goes on is
  // too long whatever follows, and is kept no further.
  static constexpr std::size_t kMaxAnswerBytes = 260;

  // `rules` outlives the pairing.
  explicit AnswerPairing(const PduRules& rules) : rules_(rules) {}

  // `frame` was sent at `now_ms`. Closes the open wait, and when `frame` is
  // a poll opens one that ends `wait_ms` later. Returns the answer of the
  // closed wait.
  std::optional<ModuleAnswer> Sent(std::string_view frame, std::int64_t now_ms, int wait_ms);

  // `bytes` came at `now_ms`. When the open wait's time had run out by then,
  // closes it and returns its answer; the bytes then belong to no poll.
  std::optional<ModuleAnswer> Received(std::string_view bytes, std::int64_t now_ms);

  // Closes the open wait when its time has run out by `now_ms`.
  std::optional<ModuleAnswer> Expire(std::int64_t now_ms);

  // When the open wait's time runs out; none without an open wait.
  std::optional<std::int64_t> Deadline() const;

 private:
  std::optional<ModuleAnswer> Close();

  struct Wait {
    ModulePoll poll;
    std::int64_t sent_ms = 0;
    std::int64_t deadline_ms = 0;
    std::int64_t last_byte_ms = 0;
    std::string bytes;
    bool overflow = false;  // more came than kMaxAnswerBytes
  };

  const PduRules& rules_;
  std::optional<Wait> wait_;
  // The poll before the open one, whose late answer is dropped.
  std::optional<ModulePoll> previous_;
};

}  // namespace quorvel
