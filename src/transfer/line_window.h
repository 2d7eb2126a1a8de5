#pragma once

// How many bytes a transfer may hand to the port now: enough that the line
// never runs dry between two looks, few enough that a cancel stops soon and
// the progress shows what really went out. The window follows the rate at
// which the line has been taking bytes: about kAheadMs of it, at least
// kMinBytes (two 1K blocks with their frames), at most kMaxBytes.
//   A 115200-baud line (11.5 bytes/ms) keeps 2048 bytes queued; a
//   pseudo-terminal taking 10 MB/s keeps 500 KB.

#include <cstddef>
#include <cstdint>

namespace quorvel {

class LineWindow {
 public:
  static constexpr std::size_t kMinBytes = 2048;
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
  static constexpr std::int64_t kAheadMs = 50;
  // The rate is measured over spans of at least this.
  static constexpr std::int64_t kSpanMs = 20;

  // `handed`: all bytes handed to the port so far; `queued`: those of them
  // the line has not sent yet. The bytes that may be handed now.
  std::size_t Room(std::uint64_t handed, std::uint64_t queued, std::int64_t now_ms);

  // The bytes the window holds now.
  std::size_t Size() const { return size_; }

 private:
  std::size_t size_ = kMinBytes;
  bool measuring_ = false;
  std::uint64_t span_sent_ = 0;
  std::int64_t span_start_ms_ = 0;
};

}  // namespace quorvel
