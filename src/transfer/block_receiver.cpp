/*
 * Runs the receiving side of XMODEM and YMODEM as a state machine that does no I/O itself: the
 * caller passes received bytes to Feed and the clock to Tick, collects the answers with
 * TakeOutput, and uses Deadline to know when Tick is next due. Feed gathers each block into
 * block_; BlockComplete checks it and passes it to FileInfo (YMODEM block 0) or DataBlock, which
 * write through the TransferSink, and EndOfFile closes the file. Opening a file may finish later:
 * OpenFile parks the data and the reply until Opened is called. Failures go through Fail, which
 * closes an open file as incomplete and may queue CANs.
 */
#include "transfer/block_receiver.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "transfer/file_name.h"

namespace quorvel {
namespace {

constexpr std::string_view kAckOnly("\x06", 1);
// ACK then 'C': acknowledges a block 0 or an EOT and asks a YMODEM sender for its next part with
// CRC-16. The literal is split so that 'C' is not read as another hex digit of the escape.
constexpr std::string_view kAckThenStart("\x06" "C", 2);

// Any result other than kRefused or kDiskFull counts as a write failure.
TransferFailure FailureOfSink(SinkResult result) {
  switch (result) {
    case SinkResult::kRefused: return TransferFailure::kRefused;
    case SinkResult::kDiskFull: return TransferFailure::kDiskFull;
    default: return TransferFailure::kWriteFailed;
  }
}

}  // namespace

BlockReceiver::BlockReceiver(BlockReceiveOptions options, TransferSink& sink)
    : options_(std::move(options)), sink_(sink) {}

void BlockReceiver::Start(std::int64_t now_ms) {
  // Start acts only once; later calls do nothing.
  if (phase_ != Phase::kIdle) return;
  phase_ = Phase::kStarting;
  expect_file_info_ = options_.batch;
  // YMODEM always uses CRC-16; options_.crc matters only for XMODEM.
  check_ = options_.batch || options_.crc ? BlockCheck::kCrc16 : BlockCheck::kChecksum;
  output_.push_back(check_ == BlockCheck::kCrc16 ? kCrcStart : kNak);
  start_tries_ = 1;
  // Tick sends the next start byte once kStartIntervalMs have passed without a good block.
  deadline_ = now_ms + kStartIntervalMs;
}

void BlockReceiver::Feed(std::string_view bytes, std::int64_t now_ms) {
  // An empty feed does not count as line activity.
  if (bytes.empty()) return;
  // Both the byte timeout of a partial block and the quiet wait of kPurging are measured from
  // here.
  last_byte_ms_ = now_ms;
  std::size_t i = 0;
  // The phase is read again at each step, because a completed block or a CAN can change it in the
  // middle of the bytes.
  while (i < bytes.size()) {
    switch (phase_) {
      case Phase::kIdle:
      case Phase::kEnded:
      // Bytes during the purge are dropped; they only push the quiet time back through
      // last_byte_ms_.
      case Phase::kPurging:
        return;
      case Phase::kWaitingOpen:
        // The sender repeats block 0 meanwhile; only its cancel counts.
        for (; i < bytes.size() && phase_ == Phase::kWaitingOpen; ++i) {
          // after_can_ survives across Feed calls, so two CANs split over two feeds still cancel.
          // Other bytes are the sender's repeats and are dropped.
          if (bytes[i] == kCan && after_can_) Fail(TransferFailure::kPeerCancelled, false);
          after_can_ = bytes[i] == kCan;
        }
        return;
      case Phase::kStarting:
      case Phase::kReceiving:
        // A block in progress takes as much of its remaining length as this feed holds and is
        // checked once complete.
        if (block_length_ > 0) {
          const std::size_t n = std::min(block_length_ - block_.size(), bytes.size() - i);
          block_.append(bytes.substr(i, n));
          i += n;
          if (block_.size() == block_length_) BlockComplete(now_ms);
        } else {
          Take(bytes[i++], now_ms);
        }
        break;
    }
  }
}

void BlockReceiver::Take(char byte, std::int64_t now_ms) {
  if (byte == kCan) {
    if (after_can_) {
      Fail(TransferFailure::kPeerCancelled, false);
      return;
    }
    // One CAN is only remembered; any other byte clears it below.
    after_can_ = true;
    return;
  }
  after_can_ = false;
  if (byte == kSoh || byte == kStx) {
    block_.assign(1, byte);
    // The length follows the header byte and the current check: STX with CRC-16 gives 3 + 1024 + 2
    // = 1029.
    block_length_ = 3 + (byte == kStx ? kLongBlock : kShortBlock) + CheckSize(check_);
  } else if (byte == kEot && phase_ == Phase::kReceiving) {
    EndOfFile(now_ms);
  }
  // Anything else between blocks is noise.
}

void BlockReceiver::BlockComplete(std::int64_t now_ms) {
  // Cleared first so that the next byte starts a new block whichever way this returns.
  block_length_ = 0;
  const std::string_view block = block_;
  const auto number = static_cast<std::uint8_t>(block[1]);
  const auto complement = static_cast<std::uint8_t>(block[2]);
  const std::size_t data_size = block.size() - 3 - CheckSize(check_);
  const std::string_view data = block.substr(3, data_size);
  // A good header has number XOR complement = 0xFF, for example 0x01 and 0xFE.
  if ((number ^ complement) != 0xFF || !CheckMatches(data, block.substr(3 + data_size), check_)) {
    // Before the first good block the start bytes go on as they were.
    if (phase_ != Phase::kStarting) Trouble(false, false, now_ms);
    return;
  }
  // The first good block ends the start phase and stops the start bytes.
  phase_ = Phase::kReceiving;
  if (expect_file_info_) {
    if (number == 0) {
      FileInfo(data, now_ms);
    } else if (files_ > 0 && number == static_cast<std::uint8_t>(expected_ - 1)) {
      Reply(kAckOnly, now_ms);  // the last file's last block again
    } else {
      Fail(TransferFailure::kOutOfSync, true);
    }
    return;
  }
  DataBlock(number, data, now_ms);
}

void BlockReceiver::FileInfo(std::string_view data, std::int64_t now_ms) {
  const YmodemFile file = ParseYmodemFileInfo(data);
  // An empty name is the end of the batch: acknowledge it and finish.
  if (file.name.empty()) {
    Reply(kAckOnly, now_ms);
    Finish();
    return;
  }
  name_ = SafeFileName(file.name, options_.fallback_name);
  size_ = file.size;
  bytes_ = 0;
  // Per-file state starts over; the first data block of every file is numbered 1.
  expected_ = 1;
  expect_file_info_ = false;
  data_came_ = false;
  eot_refused_ = false;
  tries_ = 0;
  // ACK 'C' goes out only once the sink has opened the file.
  OpenFile(name_, size_, {}, std::string(kAckThenStart), now_ms);
}

void BlockReceiver::DataBlock(std::uint8_t number, std::string_view data, std::int64_t now_ms) {
  // expected_ is a uint8_t, so after 255 it wraps to 0 as block numbers do on the line.
  if (number == expected_) {
    ++expected_;
    data_came_ = true;
    eot_refused_ = false;
    tries_ = 0;
    if (!file_open_) {
      // XMODEM opens its file at the first good data block, with no name and no size; that block
      // is written once the file is open.
      OpenFile({}, std::nullopt, std::string(data), std::string(kAckOnly), now_ms);
      return;
    }
    if (Write(data)) Reply(kAckOnly, now_ms);
  } else if (number == static_cast<std::uint8_t>(expected_ - 1)) {
    // Sent again: our ACK was lost. A YMODEM sender whose block 0 it was
    // waits for 'C' as well.
    Reply(options_.batch && !data_came_ ? kAckThenStart : kAckOnly, now_ms);
  } else {
    // Any other number means a block was lost for good: abort with CANs.
    Fail(TransferFailure::kOutOfSync, true);
  }
}

void BlockReceiver::EndOfFile(std::int64_t now_ms) {
  // While a block 0 is awaited, an EOT is a repeat of the one already accepted.
  if (expect_file_info_) {
    // The sender missed the answer to its EOT.
    if (files_ > 0) Reply(kAckThenStart, now_ms);
    return;
  }
  // An EOT before any file is open is ignored.
  if (!file_open_) return;
  if (!eot_refused_) {
    eot_refused_ = true;
    // The first EOT is refused, so the sender has to send it again before the file is closed.
    Reply(std::string_view(&kNak, 1), now_ms);
    return;
  }
  file_open_ = false;
  // Closed as complete; a failing close fails the transfer.
  const SinkResult closed = sink_.Close(true);
  if (closed != SinkResult::kOk) {
    Fail(FailureOfSink(closed), true);
    return;
  }
  ++files_;
  tries_ = 0;
  if (!options_.batch) {
    Reply(kAckOnly, now_ms);
    Finish();
    return;
  }
  // YMODEM goes on to the next block 0, which may be the empty one ending the batch.
  expect_file_info_ = true;
  Reply(kAckThenStart, now_ms);
}

void BlockReceiver::OpenFile(std::string_view name, std::optional<std::uint64_t> size, std::string data,
                             std::string reply, std::int64_t now_ms) {
  pending_data_ = std::move(data);
  pending_reply_ = std::move(reply);
  // Feed drops the sender's repeats while the sink decides.
  phase_ = Phase::kWaitingOpen;
  after_can_ = false;
  const SinkResult result = sink_.Open(name, size);
  // Any answer other than kLater is handled at once; kLater waits for a call to Opened.
  if (result != SinkResult::kLater) Opened(result, now_ms);
}

void BlockReceiver::Opened(SinkResult result, std::int64_t now_ms) {
  // An Opened after a failure, a cancel or an answer already given does nothing.
  if (phase_ != Phase::kWaitingOpen) return;
  phase_ = Phase::kReceiving;
  if (result != SinkResult::kOk) {
    Fail(FailureOfSink(result), true);
    return;
  }
  file_open_ = true;
  const std::string data = std::exchange(pending_data_, {});
  // When the write fails, Fail has already ended the transfer and no reply goes out.
  if (!Write(data)) return;
  Reply(std::exchange(pending_reply_, {}), now_ms);
}

bool BlockReceiver::Write(std::string_view data) {
  // With a size from block 0 the data is cut to what is still missing: size 300 and a 1024-byte
  // block write 300 bytes, and later blocks write none. XMODEM has no size and writes the 0x1A
  // padding as well.
  if (size_) data = data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), *size_ - bytes_)));
  if (data.empty()) return true;
  const SinkResult result = sink_.Write(data);
  if (result != SinkResult::kOk) {
    Fail(FailureOfSink(result), true);
    return false;
  }
  // bytes_ is per file, all_bytes_ across the batch.
  bytes_ += data.size();
  all_bytes_ += data.size();
  return true;
}

void BlockReceiver::Tick(std::int64_t now_ms) {
  switch (phase_) {
    case Phase::kStarting:
      if (now_ms < deadline_) return;
      // A partial block is dropped when the start byte is sent again.
      block_length_ = 0;
      // After kStartTries start bytes, 20 x 3000 ms, the sender is taken as absent.
      if (start_tries_ >= kStartTries) {
        Fail(TransferFailure::kNoStart, true);
        return;
      }
      // XMODEM only: start_tries_ is 1 after Start, so three 'C' go out and the fourth start byte
      // onward is NAK.
      if (!options_.batch && check_ == BlockCheck::kCrc16 && start_tries_ >= kCrcTries) {
        check_ = BlockCheck::kChecksum;
      }
      output_.push_back(check_ == BlockCheck::kCrc16 ? kCrcStart : kNak);
      ++start_tries_;
      deadline_ = now_ms + kStartIntervalMs;
      return;
    case Phase::kReceiving:
      if (block_length_ > 0) {
        if (now_ms < last_byte_ms_ + kByteWaitMs) return;
        // A block cut short: the line has been quiet long enough.
        block_length_ = 0;
        // line_quiet true: the NAK can go out now.
        Trouble(false, true, now_ms);
        return;
      }
      // No block within kBlockWaitMs of our last reply.
      if (now_ms >= deadline_) Trouble(true, true, now_ms);
      return;
    case Phase::kPurging:
      // Each byte received during the purge moves the quiet time back.
      if (now_ms < last_byte_ms_ + kQuietMs) return;
      Reply(std::string(1, AskAgainByte()), now_ms);
      return;
    case Phase::kIdle:
    case Phase::kWaitingOpen:
    case Phase::kEnded:
      return;
  }
}

void BlockReceiver::Trouble(bool timed_out, bool line_quiet, std::int64_t now_ms) {
  // tries_ counts trouble in a row; a good data block, a block 0 or a closed file resets it.
  ++tries_;
  if (tries_ > kMaxTries) {
    if (expect_file_info_ && files_ > 0) {
      // Every file came whole; only the batch's end is missing.
      Finish();
    } else {
      Fail(timed_out ? TransferFailure::kTimeout : TransferFailure::kRetriesUsedUp, true);
    }
    return;
  }
  // Timeouts found by Tick pass true; a damaged block from BlockComplete passes false.
  if (line_quiet) {
    Reply(std::string(1, AskAgainByte()), now_ms);
  } else {
    // The rest of a damaged block may still be coming: NAK once it is over,
    // or it would be read as the next block.
    phase_ = Phase::kPurging;
    // The quiet time is counted from now, since the damaged block's last byte has just come.
    last_byte_ms_ = now_ms;
  }
}

char BlockReceiver::AskAgainByte() const {
  // 'C' while a block 0 is awaited or before a YMODEM file's first data block; otherwise NAK.
  return expect_file_info_ || (options_.batch && !data_came_) ? kCrcStart : kNak;
}

void BlockReceiver::Reply(std::string_view reply, std::int64_t now_ms) {
  output_.append(reply);
  // Any reply ends kStarting, kPurging or kWaitingOpen, but never undoes kEnded.
  if (phase_ != Phase::kEnded) phase_ = Phase::kReceiving;
  deadline_ = now_ms + kBlockWaitMs;
}

void BlockReceiver::Cancel(std::int64_t) {
  if (state_ != TransferState::kRunning) return;
  Fail(TransferFailure::kCancelled, true);
}

void BlockReceiver::PortClosed() {
  if (state_ != TransferState::kRunning) return;
  // A closed port cannot take CANs or replies, so nothing is queued and pending output is dropped.
  Fail(TransferFailure::kPortClosed, false);
  output_.clear();
}

std::string BlockReceiver::TakeOutput(std::size_t max_bytes, std::int64_t) {
  // The whole buffer when it fits; otherwise its front, and the rest stays in order for the next
  // call.
  if (max_bytes >= output_.size()) return std::exchange(output_, {});
  std::string taken = output_.substr(0, max_bytes);
  output_.erase(0, max_bytes);
  return taken;
}

std::int64_t BlockReceiver::Deadline() const {
  // Pending output makes the receiver due at once.
  if (!output_.empty()) return std::numeric_limits<std::int64_t>::min();
  switch (phase_) {
    case Phase::kStarting:
      return deadline_;
    case Phase::kReceiving:
      // Within a block the byte timeout counts; between blocks the reply wait does.
      return block_length_ > 0 ? last_byte_ms_ + kByteWaitMs : deadline_;
    case Phase::kPurging:
      return last_byte_ms_ + kQuietMs;
    default:
      return kNoDeadline;
  }
}

TransferStatus BlockReceiver::Status() const {
  TransferStatus status;
  status.state = state_;
  status.failure = failure_;
  status.bytes = bytes_;
  // Total is 0 when no size is known (XMODEM, or a block 0 without one).
  status.total = size_.value_or(0);
  status.all_bytes = all_bytes_;
  status.files = files_;
  status.name = name_;
  return status;
}

// output_ is kept, so the last ACK still goes out.
void BlockReceiver::Finish() {
  phase_ = Phase::kEnded;
  state_ = TransferState::kDone;
}

void BlockReceiver::Fail(TransferFailure failure, bool abort) {
  if (file_open_) {
    file_open_ = false;
    // Closed as incomplete; the result of this close is not looked at.
    sink_.Close(false);
  }
  phase_ = Phase::kEnded;
  state_ = TransferState::kFailed;
  failure_ = failure;
  // kAbortCans CAN bytes follow whatever output is still queued.
  if (abort) output_.append(kAbortCans, kCan);
}

}  // namespace quorvel
