#pragma once

// The rate of a transfer and the time it still needs, from its byte count
// looked at now and then: the rate over the last kWindowMs, so that it
// follows a line that speeds up or stalls.
//   0 bytes at 0 ms, 11520 at 1000 ms: 11520 bytes/s; of 23040, 1000 ms left

#include <cstdint>
#include <deque>

namespace quorvel {

class ProgressMeter {
 public:
  static constexpr std::int64_t kWindowMs = 3000;

  // The transfer starts anew at `now_ms`.
  void Restart(std::int64_t now_ms);
  // `bytes` have gone (or come) by `now_ms`. A count lower than the last
  // starts the measure anew.
  void Update(std::uint64_t bytes, std::int64_t now_ms);

  // Bytes per second over the last kWindowMs (or since the start); 0 until
  // time has passed.
  double BytesPerSecond() const;
  // Milliseconds until `total` bytes at that rate; -1 when there is no rate
  // or no total.
  std::int64_t MsLeft(std::uint64_t total) const;

 private:
  struct Sample {
    std::int64_t ms;
    std::uint64_t bytes;
  };
  std::deque<Sample> samples_;
};

}  // namespace quorvel
