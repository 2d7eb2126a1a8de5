/*
 * Turns each batch of received bytes into changes to the log. The decoder decides what to do from
 * the batch and the current options, and ShowReceivedBytes carries that out on the wrap timer, the
 * log and the traffic counters. The wrap timer's tick goes back into the decoder, which then
 * starts the next batch on a new line, and the timer is set to period zero.
 */
#include "log/receive_display.h"

#include <QAbstractButton>

#include "log/line_stamp.h"
#include "log/log_view.h"
#include "log/text_style.h"
#include "log/traffic_counters.h"
#include "platform/period_timer.h"

namespace quorvel {

ReceiveDisplay::ReceiveDisplay(ReceiveControls controls, const int& wrap_interval_ms, const TextStyle& rx_style,
                               const LineStamps& stamps, TrafficCounters& counters)
    : controls_(controls),
      wrap_interval_ms_(wrap_interval_ms),
      rx_style_(rx_style),
      stamps_(stamps),
      counters_(counters) {}

void ReceiveDisplay::ShowReceivedBytes(std::string_view bytes) {
  // The options are built anew for every batch, so the wrap box, the display mode and the interval
  // count from the next batch after they change.
  ReceiveOptions options;
  options.wrap = controls_.wrap->isChecked();
  options.display = *controls_.display;
  options.WrapIntervalMs = wrap_interval_ms_;
  const ReceiveOutput out = decoder_.DecodeReceivedBytes(bytes, options);

  if (out.wrap_period) controls_.wrap_timer->SetPeriod(*out.wrap_period);
  // The break is written before the receive style is applied, in whatever
  // format the insertion point has.
  if (out.wrap_only_open_line) {
    controls_.log->EndOpenLine();
  } else if (out.wrap_break) {
    controls_.log->Append("\r\n");
  }
  // The stamped appends take the receive style as an argument, so `set_style` is acted on only in
  // the unstamped branch.
  if (out.append && stamps_.on) {
    // Each line the batch starts gets the batch's time.
    const std::string stamp = stamps_.Now();
    if (out.hex_bytes.empty()) {
      controls_.log->AppendStamped(out.text, rx_style_, stamp, stamps_.style);
    } else {
      controls_.log->AppendHexStamped(out.hex_bytes, rx_style_, stamp, stamps_.style);
    }
  } else {
    if (out.set_style) controls_.log->SetStyle(rx_style_);
    if (out.append) {
      if (out.hex_bytes.empty()) {
        controls_.log->Append(out.text);
      } else {
        controls_.log->AppendHex(out.hex_bytes);
      }
    }
  }
  if (out.scroll) controls_.log->ScrollToEnd();
  // The count is added once for the whole batch and only when it is positive.
  if (out.count > 0) counters_.CountRx(static_cast<std::int64_t>(out.count));
}

void ReceiveDisplay::OnWrapTick() {
  decoder_.OnWrapTick();
  controls_.wrap_timer->SetPeriod(0);
}

}  // namespace quorvel
