#pragma once

// Receiving by XMODEM (one file, its name chosen here) or YMODEM (a batch:
// each file's name and size from its block 0, until the empty block 0).
//
// The receiver starts the transfer: 'C' (CRC-16) every kStartIntervalMs;
// XMODEM falls back to NAK (checksums) after kCrcTries of them, or starts
// with NAK when asked to. A sender that has not begun after kStartTries
// (the standard's minute) fails the transfer with kNoStart. Each good block
// is written and acknowledged; a damaged one (a bad check, a number that
// does not match its complement, a byte missing for kByteWaitMs) is
// refused with NAK once the line has been quiet for kQuietMs, and no block
// for kBlockWaitMs asks again; kMaxTries such answers in a row end the
// transfer. A block sent again (its ACK was lost) is acknowledged without
// being written. The first EOT is refused with NAK and the second accepted,
// so that a damaged byte read as EOT cannot end a file. YMODEM writes
// exactly the size block 0 gave; XMODEM keeps the 0x1A that fill the last
// block. CAN CAN from the sender ends the transfer; a cancel here, or a
// failure, sends CANs.
//   YMODEM, the sender sends block 0 "fw.bin\0" "300", a 1K block, EOT,
//   EOT, the empty block 0: the receiver says C, ACK C, ACK, NAK, ACK C,
//   ACK; the sink gets Open("fw.bin", 300), the first 300 bytes of the
//   block, Close(true).

#include <cstdint>
#include <optional>
#include <string>

#include "transfer/block_framing.h"
#include "transfer/transfer_machine.h"

namespace quorvel {

struct BlockReceiveOptions {
  bool batch = false;      // YMODEM, else XMODEM
  bool crc = true;         // XMODEM: start with 'C'; false: NAK (checksums) from the start
  std::string fallback_name = "received.bin";  // for a YMODEM name that SafeFileName empties
};

class BlockReceiver final : public TransferMachine {
 public:
  static constexpr std::int64_t kStartIntervalMs = 3000;
  static constexpr int kStartTries = 20;  // 60 s in all
  static constexpr int kCrcTries = 3;
  static constexpr std::int64_t kBlockWaitMs = 10000;
  static constexpr std::int64_t kByteWaitMs = 1000;
  static constexpr std::int64_t kQuietMs = 200;
  static constexpr int kMaxTries = 10;
  static constexpr int kAbortCans = 8;

  // `sink` outlives the receiver.
  BlockReceiver(BlockReceiveOptions options, TransferSink& sink);

  void Start(std::int64_t now_ms) override;
  void Feed(std::string_view bytes, std::int64_t now_ms) override;
  void Tick(std::int64_t now_ms) override;
  void Cancel(std::int64_t now_ms) override;
  void PortClosed() override;
  std::string TakeOutput(std::size_t max_bytes, std::int64_t now_ms) override;
  std::int64_t Deadline() const override;
  TransferStatus Status() const override;

  // True while the sink's Open said kLater: the transfer waits (the sender's
  // repeats are dropped) until Opened gives the answer.
  bool WaitingForOpen() const { return phase_ == Phase::kWaitingOpen; }
  // The answer to an Open that said kLater: kOk goes on, anything else ends
  // the transfer (kRefused as kRefused).
  void Opened(SinkResult result, std::int64_t now_ms);

 private:
  enum class Phase {
    kIdle,
    kStarting,     // sending the start byte, no block yet
    kReceiving,
    kPurging,      // after a damaged block, until the line is quiet
    kWaitingOpen,  // for Opened
    kEnded,
  };

  void Take(char byte, std::int64_t now_ms);
  void BlockComplete(std::int64_t now_ms);
  void FileInfo(std::string_view data, std::int64_t now_ms);
  void DataBlock(std::uint8_t number, std::string_view data, std::int64_t now_ms);
  void EndOfFile(std::int64_t now_ms);
  // Asks the sink for a file; `reply` goes out once it is open, after
  // `data` is written.
  void OpenFile(std::string_view name, std::optional<std::uint64_t> size, std::string data, std::string reply,
                std::int64_t now_ms);
  bool Write(std::string_view data);
  // A damaged (`timed_out` false) or missing block: NAK (or the start
  // byte) now when the line is quiet, else once it is, or the end after
  // kMaxTries.
  void Trouble(bool timed_out, bool line_quiet, std::int64_t now_ms);
  // What asks the sender for the next block after trouble: NAK, or 'C'
  // where a YMODEM sender waits for one (before block 0 and block 1).
  char AskAgainByte() const;
  void Reply(std::string_view reply, std::int64_t now_ms);
  void Fail(TransferFailure failure, bool abort);
  void Finish();

  BlockReceiveOptions options_;
  TransferSink& sink_;
  Phase phase_ = Phase::kIdle;
  TransferState state_ = TransferState::kRunning;
  TransferFailure failure_ = TransferFailure::kNone;
  BlockCheck check_ = BlockCheck::kCrc16;
  int start_tries_ = 0;
  int tries_ = 0;
  bool expect_file_info_ = false;  // YMODEM: the next block is a block 0
  bool file_open_ = false;
  bool data_came_ = false;         // a data block of this file came
  bool eot_refused_ = false;
  bool after_can_ = false;
  std::uint8_t expected_ = 1;      // the number of the next data block
  std::optional<std::uint64_t> size_;
  std::uint64_t bytes_ = 0;
  std::uint64_t all_bytes_ = 0;
  int files_ = 0;
  std::string name_;
  // The block being read: its first byte SOH or STX, then the rest as it comes.
  std::string block_;
  std::size_t block_length_ = 0;   // its whole length, 0 between blocks
  std::int64_t last_byte_ms_ = 0;
  // What a kLater open holds back.
  std::string pending_data_;
  std::string pending_reply_;
  std::string output_;
  std::int64_t deadline_ = kNoDeadline;
};

}  // namespace quorvel
