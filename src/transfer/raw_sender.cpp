/*
 * Hands out a file's bytes on demand. TakeOutput pulls them through Fill into buffer_, kReadBytes
 * at a time and never past size_. Unpaced, it hands as many as max_bytes allows; paced, it hands
 * whole characters one at a time, each moving due_ms_ on by its pause. Deadline tells the caller
 * when to ask again, and the send is done once the file has ended and every buffered byte is out.
 */
#include "transfer/raw_sender.h"

#include <algorithm>

#include "engine/gbk_text.h"

namespace quorvel {

RawSender::RawSender(TransferSource& source, std::uint64_t size, RawPacing pacing)
    : source_(source), size_(size), pacing_(pacing) {
  // Negative pauses count as none, so Paced is false for them.
  pacing_.char_pause_ms = std::max(0, pacing_.char_pause_ms);
  pacing_.line_pause_ms = std::max(0, pacing_.line_pause_ms);
}

void RawSender::Start(std::int64_t now_ms) {
  if (started_) return;
  started_ = true;
  due_ms_ = now_ms;
  if (size_ == 0) Fail(TransferFailure::kEmptyFile);
}

void RawSender::Feed(std::string_view, std::int64_t) {}

void RawSender::Tick(std::int64_t) {}

void RawSender::Cancel(std::int64_t) {
  if (state_ == TransferState::kRunning) Fail(TransferFailure::kCancelled);
}

void RawSender::PortClosed() {
  if (state_ == TransferState::kRunning) Fail(TransferFailure::kPortClosed);
}

bool RawSender::Fill(std::size_t want) {
  if (buffer_.size() - pos_ >= want || file_ended_) return true;
  // Bytes already handed out are erased only when more must be read.
  buffer_.erase(0, pos_);
  pos_ = 0;
  while (buffer_.size() < want && !file_ended_) {
    const std::size_t before = buffer_.size();
    const auto read = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes, size_ - read_));
    if (read > 0 && !source_.Read(read, buffer_)) {
      Fail(TransferFailure::kFileUnreadable);
      return false;
    }
    read_ += buffer_.size() - before;
    // A read that adds nothing ends the file; this also happens once size_ bytes are read, since
    // the read length is then 0 and Read is not called.
    if (buffer_.size() == before) file_ended_ = true;
  }
  return true;
}

std::string RawSender::TakeOutput(std::size_t max_bytes, std::int64_t now_ms) {
  std::string out;
  if (!started_ || state_ != TransferState::kRunning) return out;
  if (!Paced()) {
    while (out.size() < max_bytes) {
      if (!Fill(std::min(max_bytes - out.size(), kReadBytes))) return {};
      const std::size_t n = std::min(max_bytes - out.size(), buffer_.size() - pos_);
      if (n == 0) break;
      out.append(buffer_, pos_, n);
      pos_ += n;
    }
  } else {
    while (out.size() < max_bytes && now_ms >= due_ms_) {
      // Two bytes ahead: a GBK character's second byte, or the LF after a CR.
      if (!Fill(3)) return {};
      const std::string_view rest = std::string_view(buffer_).substr(pos_);
      if (rest.empty()) break;
      const std::size_t length = CharLengthAt(rest, 0);
      // A character that would pass max_bytes waits for the next call unless it is the first, so a
      // limit of 1 still passes a two-byte character.
      if (out.size() + length > max_bytes && !out.empty()) break;
      out.append(rest.substr(0, length));
      pos_ += length;
      // In "\r\n" only the LF ends the line; since Fill(3) keeps bytes ahead, a CR with nothing
      // after it is the file's last byte and ends a line.
      const bool line_end = length == 1 && (rest[0] == '\n' || (rest[0] == '\r' && (rest.size() < 2 || rest[1] != '\n')));
      const int pause = pacing_.char_pause_ms + (line_end ? pacing_.line_pause_ms : 0);
      // From the time the character went, not from when it was due: a late
      // timer must not let the characters after it bunch up.
      due_ms_ = now_ms + pause;
    }
  }
  handed_ += out.size();
  if (file_ended_ && pos_ == buffer_.size()) state_ = TransferState::kDone;
  return out;
}

std::int64_t RawSender::Deadline() const {
  if (!started_ || state_ != TransferState::kRunning) return kNoDeadline;
  // Unpaced, the lowest value says bytes are due at once.
  return Paced() ? due_ms_ : std::numeric_limits<std::int64_t>::min();
}

TransferStatus RawSender::Status() const {
  TransferStatus status;
  status.state = state_;
  status.failure = failure_;
  status.bytes = handed_;
  status.total = size_;
  status.all_bytes = handed_;
  status.files = state_ == TransferState::kDone ? 1 : 0;
  return status;
}

void RawSender::Fail(TransferFailure failure) {
  state_ = TransferState::kFailed;
  failure_ = failure;
}

}  // namespace quorvel
