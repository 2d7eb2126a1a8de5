/*
 * Runs the sending side of XMODEM (one file) and YMODEM (one file, then the empty block 0 that
 * ends the batch) as a state machine fed with received bytes and clock ticks by its caller. Feed
 * reads the receiver's start bytes, ACKs, NAKs and CANs; Acknowledged moves from block 0 to the
 * data, the EOT and the batch's end, and Again resends last_sent_. SendNext reads each block from
 * the TransferSource, and Send and Hold put it into output_ at once or into held_ until
 * release_ms_, when Tick releases it. TakeOutput and Deadline tell the caller what to write and
 * when to tick next.
 */
#include "transfer/block_sender.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace quorvel {

BlockSender::BlockSender(BlockSendOptions options, TransferSource& source)
    : options_(std::move(options)), source_(source) {
  // Any block size other than 1024 becomes 128.
  if (options_.block_size != kLongBlock) options_.block_size = kShortBlock;
}

void BlockSender::Start(std::int64_t now_ms) {
  if (phase_ != Phase::kIdle) return;
  // Only XMODEM refuses an empty file; YMODEM sends block 0 and then the EOT.
  if (!options_.batch && options_.size == 0) {
    Fail(TransferFailure::kEmptyFile, false);
    return;
  }
  phase_ = Phase::kWaitStart;
  deadline_ = now_ms + kStartWaitMs;
}

void BlockSender::Feed(std::string_view bytes, std::int64_t now_ms) {
  for (const char byte : bytes) {
    // Checked for each byte, since a CAN pair or an answer can end the transfer in the middle of
    // the bytes.
    if (phase_ == Phase::kEnded || phase_ == Phase::kIdle) return;
    if (byte == kCan) {
      if (after_can_) {
        Fail(TransferFailure::kPeerCancelled, false);
        return;
      }
      after_can_ = true;
      continue;
    }
    after_can_ = false;
    const bool start_byte = byte == kCrcStart || byte == kNak;
    switch (phase_) {
      case Phase::kWaitStart:
        if (!start_byte) break;
        // The receiver's first start byte picks the check for the whole transfer: 'C' for CRC-16,
        // NAK for checksums.
        check_ = byte == kCrcStart ? BlockCheck::kCrc16 : BlockCheck::kChecksum;
        if (options_.batch) {
          const std::string info = YmodemFileInfo(options_.name, options_.size);
          // Block 0 is 128 bytes when the info fits and 1024 otherwise, filled with zero bytes:
          // "fw.bin\0" "262144" is 13 bytes and goes in a 128-byte block.
          Send(Sent::kFileInfo, EncodeBlock(0, info, info.size() <= kShortBlock ? kShortBlock : kLongBlock, check_, '\0'),
               now_ms, kTurnaroundMs);
        } else {
          SendNext(now_ms, kTurnaroundMs);
        }
        // A receiver that waited long has sent its start byte more than
        // once; the copies queued behind the first would each ask for the
        // first block again.
        return;
      case Phase::kWaitAck:
        if (byte == kAck) {
          Acknowledged(now_ms);
        } else if (byte == kNak || (byte == kCrcStart && sent_ != Sent::kEot)) {
          // One refusal sends the block once, however many came with it.
          Again(false, now_ms);
          return;
        }
        break;
      case Phase::kWaitDataStart:
        if (!start_byte) break;
        // YMODEM: the receiver's 'C' after its ACK of block 0 asks for the first data block.
        SendNext(now_ms, kTurnaroundMs);
        return;
      case Phase::kWaitBatchEnd:
        if (!start_byte) break;
        // The batch ends with a block 0 of 128 zero bytes.
        Send(Sent::kBatchEnd, EncodeBlock(0, {}, kShortBlock, check_, '\0'), now_ms, kTurnaroundMs);
        return;
      case Phase::kIdle:
      case Phase::kEnded:
        return;
    }
  }
}

void BlockSender::Tick(std::int64_t now_ms) {
  if (!held_.empty() && now_ms >= release_ms_) {
    output_ += std::exchange(held_, {});
    // The wait for an answer starts when the block is released, not when it was queued.
    deadline_ = now_ms + (AtTheEnd() ? kEndWaitMs : kReplyWaitMs);
    return;
  }
  // Nothing times out while a block is still held.
  if (phase_ == Phase::kIdle || phase_ == Phase::kEnded || !held_.empty() || now_ms < deadline_) return;
  switch (phase_) {
    case Phase::kWaitStart:
      // No start byte within kStartWaitMs.
      Fail(TransferFailure::kNoStart, true);
      return;
    case Phase::kWaitAck:
      // No answer to the last block: send it again.
      Again(true, now_ms);
      return;
    case Phase::kWaitDataStart:
      // The receiver asks again when its 'C' went missing: wait on.
      if (++tries_ >= kMaxTries) {
        Fail(TransferFailure::kTimeout, true);
        return;
      }
      deadline_ = now_ms + kReplyWaitMs;
      return;
    case Phase::kWaitBatchEnd:
      // The file itself was acknowledged; only the batch's end is missing.
      if (++tries_ >= kEndTries) {
        // After kEndTries waits the transfer ends as done.
        Finish();
        return;
      }
      deadline_ = now_ms + kEndWaitMs;
      return;
    case Phase::kIdle:
    case Phase::kEnded:
      return;
  }
}

void BlockSender::Cancel(std::int64_t) {
  if (state_ != TransferState::kRunning) return;
  Fail(TransferFailure::kCancelled, true);
}

void BlockSender::PortClosed() {
  if (state_ != TransferState::kRunning) return;
  Fail(TransferFailure::kPortClosed, false);
  // A closed port cannot take CANs, so pending output is dropped.
  output_.clear();
}

std::string BlockSender::TakeOutput(std::size_t max_bytes, std::int64_t) {
  if (max_bytes >= output_.size()) return std::exchange(output_, {});
  std::string taken = output_.substr(0, max_bytes);
  output_.erase(0, max_bytes);
  return taken;
}

std::int64_t BlockSender::Deadline() const {
  if (!output_.empty()) return std::numeric_limits<std::int64_t>::min();
  if (!held_.empty()) return release_ms_;
  return phase_ == Phase::kEnded ? kNoDeadline : deadline_;
}

TransferStatus BlockSender::Status() const {
  TransferStatus status;
  status.state = state_;
  status.failure = failure_;
  // Only acknowledged data counts, without the padding of the last block.
  status.bytes = acknowledged_;
  status.total = options_.size;
  status.all_bytes = acknowledged_;
  status.files = files_;
  status.name = options_.name;
  return status;
}

void BlockSender::Send(Sent what, std::string bytes, std::int64_t now_ms, std::int64_t delay_ms) {
  sent_ = what;
  last_sent_ = std::move(bytes);
  // The first send of a block counts as its first try.
  tries_ = 1;
  phase_ = Phase::kWaitAck;
  Hold(now_ms, delay_ms);
}

void BlockSender::Hold(std::int64_t now_ms, std::int64_t delay_ms) {
  if (delay_ms <= 0) {
    output_ += last_sent_;
    // Without a delay the block is queued now and its answer awaited from now.
    deadline_ = now_ms + (AtTheEnd() ? kEndWaitMs : kReplyWaitMs);
    return;
  }
  // A copy of the block is held until release_ms_; Tick moves it to output_.
  held_ = last_sent_;
  release_ms_ = now_ms + delay_ms;
}

void BlockSender::SendNext(std::int64_t now_ms, std::int64_t delay_ms) {
  std::string data;
  const std::uint64_t left = options_.size - read_;
  // At most one block of what is left: size 1000 with 128-byte blocks gives 128, 128, ... then
  // 104.
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, options_.block_size));
  while (data.size() < want) {
    const std::size_t before = data.size();
    // Read appends to data and may give fewer bytes than asked, so it is called until the block is
    // full.
    if (!source_.Read(want - data.size(), data)) {
      Fail(TransferFailure::kFileUnreadable, true);
      return;
    }
    if (data.size() == before) break;  // the file is shorter than it was
  }
  // Nothing more to read, whether read_ has reached the size or the file ended early: send EOT.
  if (data.empty()) {
    Send(Sent::kEot, std::string(1, kEot), now_ms, delay_ms);
    return;
  }
  read_ += data.size();
  last_data_bytes_ = data.size();
  ++number_;
  // Data of 128 bytes or less goes in a 128-byte block even with the 1K option: a last piece of
  // 100 bytes gets 28 bytes of 0x1A.
  const std::size_t size = data.size() > kShortBlock ? kLongBlock : kShortBlock;
  Send(Sent::kData, EncodeBlock(number_, data, size, check_), now_ms, delay_ms);
}

void BlockSender::Acknowledged(std::int64_t now_ms) {
  switch (sent_) {
    case Sent::kFileInfo:
      tries_ = 0;
      phase_ = Phase::kWaitDataStart;
      deadline_ = now_ms + kReplyWaitMs;
      return;
    case Sent::kData:
      // Data counts as sent only once its ACK comes.
      acknowledged_ += last_data_bytes_;
      // Waits the pause that Again set, if one was set.
      SendNext(now_ms, ack_turnaround_ms_);
      return;
    case Sent::kEot:
      files_ = 1;
      // XMODEM ends with the EOT's ACK; YMODEM still has to send the empty block 0.
      if (!options_.batch) {
        Finish();
        return;
      }
      tries_ = 0;
      phase_ = Phase::kWaitBatchEnd;
      deadline_ = now_ms + kEndWaitMs;
      return;
    case Sent::kBatchEnd:
      Finish();
      return;
  }
}

void BlockSender::Again(bool timed_out, std::int64_t now_ms) {
  // The EOT and the batch's end have their own limit of tries.
  if (tries_ >= (AtTheEnd() ? kEndTries : kMaxTries)) {
    if (AtTheEnd() && timed_out) {
      // Every block was acknowledged: a receiver that ends without its last
      // answer reaching us has the whole file.
      files_ = 1;
      Finish();
    } else {
      // Tries used up by timeouts fail as kTimeout, by refusals as kRetriesUsedUp; either way with
      // CANs.
      Fail(timed_out ? TransferFailure::kTimeout : TransferFailure::kRetriesUsedUp, true);
    }
    return;
  }
  ++tries_;
  // A block went missing: perhaps the receiver clears its input after each
  // answer; from now on every block waits a moment.
  ack_turnaround_ms_ = kTurnaroundMs;
  // The same bytes go out again after kTurnaroundMs.
  Hold(now_ms, kTurnaroundMs);
}

bool BlockSender::AtTheEnd() const { return sent_ == Sent::kEot || sent_ == Sent::kBatchEnd; }

void BlockSender::Finish() {
  phase_ = Phase::kEnded;
  state_ = TransferState::kDone;
  deadline_ = kNoDeadline;
}

void BlockSender::Fail(TransferFailure failure, bool abort) {
  phase_ = Phase::kEnded;
  state_ = TransferState::kFailed;
  failure_ = failure;
  deadline_ = kNoDeadline;
  // A held block is dropped so that Tick never releases it after the failure.
  held_.clear();
  // kAbortCans CAN bytes follow whatever output is still queued.
  if (abort) output_.append(kAbortCans, kCan);
}

}  // namespace quorvel
