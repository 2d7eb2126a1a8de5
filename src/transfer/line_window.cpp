/*
 * Room turns the bytes the line has really sent (handed less queued) into a rate over spans of at
 * least kSpanMs; the first call only starts a span.
 */
#include "transfer/line_window.h"

#include <algorithm>

namespace quorvel {

std::size_t LineWindow::Room(std::uint64_t handed, std::uint64_t queued, std::int64_t now_ms) {
  const std::uint64_t sent = handed - std::min(queued, handed);
  if (!measuring_) {
    measuring_ = true;
    span_sent_ = sent;
    span_start_ms_ = now_ms;
  } else if (now_ms - span_start_ms_ >= kSpanMs) {
    const double per_ms = static_cast<double>(sent - span_sent_) / static_cast<double>(now_ms - span_start_ms_);
    const double wanted = per_ms * static_cast<double>(kAheadMs);
    // 230 bytes in 20 ms is 11.5 per ms, so 575 are wanted, which is clamped up to 2048.
    size_ = static_cast<std::size_t>(std::clamp(wanted, double(kMinBytes), double(kMaxBytes)));
    span_sent_ = sent;
    span_start_ms_ = now_ms;
  }
  return queued >= size_ ? 0 : size_ - static_cast<std::size_t>(queued);
}

}  // namespace quorvel
