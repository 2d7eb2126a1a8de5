#pragma once

// Sending a file as it is, optionally paced for a device that needs time:
// a pause after each character and a further pause after each line. The
// file is read in pieces as the bytes are handed out, never whole.
//
// A character is a byte, or two where the program reads GBK (a byte of
// 0x80 or above and the one after it); a line ends at LF, and at a CR that
// no LF follows. Without pauses everything is due at once and the caller's
// line decides the pace (TakeOutput's `max_bytes`).
//   "ab\r\nc", 10 ms after each character, 100 after each line: "a" at 0,
//   "b" at 10, "\r" at 20, "\n" at 30, "c" at 140.

#include <cstdint>
#include <string>

#include "transfer/transfer_machine.h"

namespace quorvel {

struct RawPacing {
  int char_pause_ms = 0;  // after each character, 0 for none
  int line_pause_ms = 0;  // after each line's end, in addition
};

class RawSender final : public TransferMachine {
 public:
  // Bytes read from the file at a time.
  static constexpr std::size_t kReadBytes = 64 * 1024;

  // Sends the first `size` bytes of `source` (fewer if it ends first);
  // `source` outlives the sender. An empty file fails with kEmptyFile.
  RawSender(TransferSource& source, std::uint64_t size, RawPacing pacing);

  void Start(std::int64_t now_ms) override;
  // The other side's bytes do not matter to a raw send.
  void Feed(std::string_view bytes, std::int64_t now_ms) override;
  void Tick(std::int64_t now_ms) override;
  void Cancel(std::int64_t now_ms) override;
  void PortClosed() override;
  // The bytes due by `now_ms`, at most `max_bytes`; the send is done when
  // the last byte has been handed out.
  std::string TakeOutput(std::size_t max_bytes, std::int64_t now_ms) override;
  // When the next byte is due (at once without pauses); kNoDeadline at the end.
  std::int64_t Deadline() const override;
  // `bytes` counts the bytes handed out.
  TransferStatus Status() const override;

 private:
  bool Paced() const { return pacing_.char_pause_ms > 0 || pacing_.line_pause_ms > 0; }
  // Reads until at least `want` bytes are buffered or the file has ended.
  bool Fill(std::size_t want);
  void Fail(TransferFailure failure);

  TransferSource& source_;
  std::uint64_t size_;
  RawPacing pacing_;
  bool started_ = false;
  TransferState state_ = TransferState::kRunning;
  TransferFailure failure_ = TransferFailure::kNone;
  std::string buffer_;
  std::size_t pos_ = 0;       // the first byte of `buffer_` not handed out
  std::uint64_t read_ = 0;
  bool file_ended_ = false;
  std::uint64_t handed_ = 0;
  std::int64_t due_ms_ = std::numeric_limits<std::int64_t>::min();
};

}  // namespace quorvel
