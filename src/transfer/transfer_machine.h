#pragma once

// What every transfer of the Qt-free core has in common: it is driven by the
// bytes the other side sends and by a clock the caller passes in, reads the
// file to send through a TransferSource, writes a received file through a
// TransferSink, and hands out the bytes to write to the line.
//
// The caller's loop, with `now` in milliseconds of a steady clock:
//   machine.Start(now);
//   on received bytes:  machine.Feed(bytes, now);
//   at Deadline():      machine.Tick(now);
//   after each call:    write machine.TakeOutput(room, now) to the line;
//   until Status().state is no longer kRunning.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "transfer/transfer_failure.h"

namespace quorvel {

inline constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();

// The file being sent, read from its start in order.
class TransferSource {
 public:
  virtual ~TransferSource() = default;
  // Appends up to `max_bytes` of the file, from where the last read ended,
  // to `out`: fewer only at the end of the file, none after it. False when
  // the file could not be read.
  virtual bool Read(std::size_t max_bytes, std::string& out) = 0;
};

enum class SinkResult {
  kOk,
  kLater,     // Open only: the answer comes later (BlockReceiver::Opened)
  kRefused,   // Open only: the file is not to be written (it exists)
  kDiskFull,
  kFailed,
};

// Where a received file goes.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  // A new file begins: `name` as SafeFileName made it (empty for XMODEM,
  // which sends none), `size` where the sender told it.
  virtual SinkResult Open(std::string_view name, std::optional<std::uint64_t> size) = 0;
  // The next bytes of the file opened last.
  virtual SinkResult Write(std::string_view bytes) = 0;
  // The file opened last ends: `complete` when all of it came, false when
  // the transfer failed (the partial file is then to be dropped). A failure
  // to finish a complete file is the transfer's failure. Called once for
  // each Open that answered kOk (or kLater, then Opened with kOk).
  virtual SinkResult Close(bool complete) = 0;
};

enum class TransferState { kRunning, kDone, kFailed };

struct TransferStatus {
  TransferState state = TransferState::kRunning;
  TransferFailure failure = TransferFailure::kNone;
  std::uint64_t bytes = 0;   // of the file now under way, sent and acknowledged or received
  std::uint64_t total = 0;   // its size, 0 when unknown
  std::uint64_t all_bytes = 0;  // of every file of the transfer so far
  int files = 0;             // files completed
  std::string name;          // of the file now under way, when told (received)
};

class TransferMachine {
 public:
  virtual ~TransferMachine() = default;

  // Begins: the first bytes to write (a receiver's start) and the first
  // deadline.
  virtual void Start(std::int64_t now_ms) = 0;
  // Bytes the other side sent, in arrival order.
  virtual void Feed(std::string_view bytes, std::int64_t now_ms) = 0;
  // Time has passed; call at Deadline() (calling earlier does no harm).
  virtual void Tick(std::int64_t now_ms) = 0;
  // The user cancels: the abort goes out (CAN CAN for the protocols) and
  // the transfer fails with kCancelled. Nothing happens once it has ended.
  virtual void Cancel(std::int64_t now_ms) = 0;
  // The port has gone: the transfer fails with kPortClosed (nothing more
  // goes out).
  virtual void PortClosed() = 0;

  // Up to `max_bytes` of the bytes to write to the line now, in order.
  virtual std::string TakeOutput(std::size_t max_bytes, std::int64_t now_ms) = 0;
  // When Tick is next due: kNoDeadline when nothing waits for time, `now`
  // (or earlier) when output is due.
  virtual std::int64_t Deadline() const = 0;
  virtual TransferStatus Status() const = 0;
};

}  // namespace quorvel
