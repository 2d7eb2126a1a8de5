#include "transfer/progress_meter.h"

#include <cmath>

namespace quorvel {

void ProgressMeter::Restart(std::int64_t now_ms) {
  samples_.clear();
  samples_.push_back({now_ms, 0});
}

void ProgressMeter::Update(std::uint64_t bytes, std::int64_t now_ms) {
  if (samples_.empty()) samples_.push_back({now_ms, 0});
  if (now_ms < samples_.back().ms) return;
  if (bytes < samples_.back().bytes) samples_.clear();  // counted anew (the next file of a batch)
  samples_.push_back({now_ms, bytes});
  // Keep one sample at or before the window's start, so that the rate
  // covers the whole window.
  while (samples_.size() > 2 && samples_[1].ms <= now_ms - kWindowMs) samples_.pop_front();
}

double ProgressMeter::BytesPerSecond() const {
  if (samples_.size() < 2) return 0;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  if (last.ms <= first.ms) return 0;
  return static_cast<double>(last.bytes - first.bytes) * 1000.0 / static_cast<double>(last.ms - first.ms);
}

std::int64_t ProgressMeter::MsLeft(std::uint64_t total) const {
  const double rate = BytesPerSecond();
  if (total == 0 || rate <= 0 || samples_.empty()) return -1;
  const std::uint64_t done = samples_.back().bytes;
  if (done >= total) return 0;
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(total - done) * 1000.0 / rate));
}

}  // namespace quorvel
