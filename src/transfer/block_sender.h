#pragma once

// Sending one file by XMODEM (128-byte or 1K blocks) or YMODEM (a batch of
// one file: block 0 with its name and size, the data, EOT, then the empty
// block 0 that ends the batch).
//
// The receiver starts the transfer with 'C' (CRC-16) or NAK (checksums);
// the sender waits kStartWaitMs for that. Each block then waits
// kReplyWaitMs for ACK; NAK (or 'C'), or no answer, sends it again, up to
// kMaxTries times in all (see kTurnaroundMs for when). CAN CAN from the receiver ends the transfer; a
// cancel here, or a failure after the start, sends CANs.
//   A YMODEM send of "fw.bin" (300 bytes, 1K blocks) to a receiver that
//   says C, ACK C, ACK, ACK, C, ACK: block 0 "fw.bin\0" "300", block 1 (the
//   300 bytes, then 0x1A), EOT, the empty block 0; done.

#include <cstdint>
#include <string>

#include "transfer/block_framing.h"
#include "transfer/transfer_machine.h"

namespace quorvel {

struct BlockSendOptions {
  bool batch = false;                    // YMODEM, else XMODEM
  std::size_t block_size = kShortBlock;  // or kLongBlock: 1K blocks
  std::string name;                      // YMODEM: the name block 0 gives (GBK bytes)
  std::uint64_t size = 0;                // the file's size: the most that is read and sent
};

class BlockSender final : public TransferMachine {
 public:
  // How long the receiver has to start, from Start: a minute, as the
  // standard gives.
  static constexpr std::int64_t kStartWaitMs = 60000;
  // How long a block (or EOT) waits for its answer before it goes again:
  // longer than a receiver's 10 s, so that a lost block is sent again on
  // the receiver's NAK alone. Sent again for both, it would bring a second
  // ACK that the next block would take for its own.
  static constexpr std::int64_t kReplyWaitMs = 15000;
  // How long after the receiver's start byte ('C' or NAK) the block that
  // answers it goes, and after a NAK the block sent again: a receiver may
  // clear its input right after it asks (lrzsz does), and a block already
  // there would be lost with it. After ACK the next block goes at once,
  // until a block has had to go again; from then on it waits too, as the
  // receiver seems to clear its input after every answer. A serial line's
  // own delay is longer than this; a pseudo-terminal's or a network's is
  // not.
  static constexpr std::int64_t kTurnaroundMs = 2;
  // How often a block is sent at most.
  static constexpr int kMaxTries = 10;
  // EOT and the empty block 0 wait less, and go fewer times: every block
  // was acknowledged by then, and a receiver that has ended may never
  // answer (lrzsz clears its line as it ends, which can take its last
  // answer with it on a pseudo-terminal). Unanswered, they end the
  // transfer as done; refused each time, as failed.
  static constexpr std::int64_t kEndWaitMs = 3000;
  static constexpr int kEndTries = 3;
  // CANs of an abort: more than the two that are needed, since a receiver
  // may have taken some for noise.
  static constexpr int kAbortCans = 8;

  // `source` is read from its start and outlives the sender. With 1K
  // blocks, a last part of at most 128 bytes goes in a 128-byte block; a
  // last block is filled with 0x1A (YMODEM's size tells where the file
  // ends). XMODEM has no empty file: Start fails with kEmptyFile.
  BlockSender(BlockSendOptions options, TransferSource& source);

  void Start(std::int64_t now_ms) override;
  void Feed(std::string_view bytes, std::int64_t now_ms) override;
  void Tick(std::int64_t now_ms) override;
  void Cancel(std::int64_t now_ms) override;
  void PortClosed() override;
  std::string TakeOutput(std::size_t max_bytes, std::int64_t now_ms) override;
  std::int64_t Deadline() const override;
  TransferStatus Status() const override;

 private:
  enum class Phase {
    kIdle,
    kWaitStart,      // for 'C' or NAK
    kWaitAck,        // for the answer to what was sent last
    kWaitDataStart,  // YMODEM: block 0 acknowledged, for 'C' before block 1
    kWaitBatchEnd,   // YMODEM: the file acknowledged, for 'C' before the empty block 0
    kEnded,
  };
  enum class Sent { kFileInfo, kData, kEot, kBatchEnd };

  // Sends `bytes` after `delay_ms` (none: at once).
  void Send(Sent what, std::string bytes, std::int64_t now_ms, std::int64_t delay_ms);
  // The next data block, or EOT at the end of the file.
  void SendNext(std::int64_t now_ms, std::int64_t delay_ms);
  void Acknowledged(std::int64_t now_ms);
  // The last thing sent must go again, after a NAK or none in time.
  void Again(bool timed_out, std::int64_t now_ms);
  // Sends `last_sent_` after `delay_ms`.
  void Hold(std::int64_t now_ms, std::int64_t delay_ms);
  // EOT or the empty block 0 was sent last.
  bool AtTheEnd() const;
  void Finish();
  void Fail(TransferFailure failure, bool abort);

  BlockSendOptions options_;
  TransferSource& source_;
  Phase phase_ = Phase::kIdle;
  TransferState state_ = TransferState::kRunning;
  TransferFailure failure_ = TransferFailure::kNone;
  BlockCheck check_ = BlockCheck::kCrc16;
  Sent sent_ = Sent::kFileInfo;
  std::string last_sent_;
  std::size_t last_data_bytes_ = 0;
  std::uint32_t number_ = 0;
  int tries_ = 0;
  std::uint64_t read_ = 0;
  std::uint64_t acknowledged_ = 0;
  int files_ = 0;
  bool after_can_ = false;
  std::int64_t ack_turnaround_ms_ = 0;
  std::string held_;               // `last_sent_`, until release_ms_
  std::int64_t release_ms_ = 0;
  std::string output_;
  std::int64_t deadline_ = kNoDeadline;
};

}  // namespace quorvel
