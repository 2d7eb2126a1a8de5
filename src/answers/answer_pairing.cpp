/*
 * Holds at most one open wait, opened by Sent for a recognised poll and closed by the next Sent,
 * or by Received or Expire once its deadline has passed. Close turns the collected bytes into a
 * ModuleAnswer, and remembers the closed poll so that the next 甲型模块 answer can shed a late reply
 * from that address.
 */
#include "answers/answer_pairing.h"

namespace quorvel {

std::optional<ModuleAnswer> AnswerPairing::Sent(std::string_view frame, std::int64_t now_ms, int wait_ms) {
  std::optional<ModuleAnswer> closed = Close();
  if (const std::optional<ModulePoll> poll = ParseModulePoll(frame)) {
    // The last-byte time starts at the send time; it only counts once bytes arrive, since
    // response_ms is set only for a non-empty answer.
    wait_ = Wait{*poll, now_ms, now_ms + wait_ms, now_ms, {}, false};
  }
  return closed;
}

std::optional<ModuleAnswer> AnswerPairing::Received(std::string_view bytes, std::int64_t now_ms) {
  if (!wait_) return std::nullopt;
  if (now_ms > wait_->deadline_ms) return Close();
  if (bytes.empty()) return std::nullopt;
  wait_->last_byte_ms = now_ms;
  const std::size_t room = kMaxAnswerBytes - wait_->bytes.size();
  // Once kMaxAnswerBytes are held, room is 0: nothing more is kept, but the overflow is still
  // flagged.
  if (bytes.size() > room) wait_->overflow = true;
  wait_->bytes.append(bytes.substr(0, room));
  return std::nullopt;
}

std::optional<ModuleAnswer> AnswerPairing::Expire(std::int64_t now_ms) {
  if (!wait_ || now_ms < wait_->deadline_ms) return std::nullopt;
  return Close();
}

std::optional<std::int64_t> AnswerPairing::Deadline() const {
  if (!wait_) return std::nullopt;
  return wait_->deadline_ms;
}

std::optional<ModuleAnswer> AnswerPairing::Close() {
  if (!wait_) return std::nullopt;
  Wait wait = std::move(*wait_);
  wait_.reset();
  const std::optional<ModulePoll> before = previous_;
  previous_ = wait.poll;

  std::string_view bytes = wait.bytes;
  // After a poll to 01, a wait for 02 whose bytes start with 01 drops a leading frame only if all
  // FrameLength bytes of it came and their CRC matches in either order; otherwise every byte is
  // checked as it came.
  if (wait.poll.module.kind == ModuleKind::kA && before && before->module.kind == ModuleKind::kA &&
      before->address != wait.poll.address && !bytes.empty() &&
      static_cast<unsigned char>(bytes[0]) == before->address) {
    const std::size_t late = FrameLength(bytes, rules_);
    if (late != 0 && late <= bytes.size() && FrameCrcOrder(bytes.substr(0, late)) != CrcOrder::kUnknown) {
      bytes.remove_prefix(late);
    }
  }

  ModuleAnswer answer;
  answer.module = wait.poll.module;
  answer.sent_ms = wait.sent_ms;
  answer.raw = std::string(bytes);
  if (!bytes.empty()) answer.response_ms = static_cast<int>(wait.last_byte_ms - wait.sent_ms);
  if (wait.poll.module.kind == ModuleKind::kA) {
    answer.check = CheckAnswer(wait.poll, bytes, rules_);
    // Overflow overrides whatever the check of the truncated bytes found.
    if (wait.overflow) answer.check = AnswerCheck{AnswerState::kLengthError, -1, CrcOrder::kUnknown, {}};
  } else {
    answer.check.state = bytes.empty() ? AnswerState::kTimeout : AnswerState::kGood;
  }
  return answer;
}

}  // namespace quorvel
