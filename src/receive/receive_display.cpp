/*
 * Applies each batch of received bytes to the log and the wrap timer. Received reads the current
 * options through the state's pointers, has the decoder turn the bytes into a ReceiveOutput, then
 * carries out its steps in the order that struct lays down.
 */
#include "receive/receive_display.h"

#include "log/line_stamp.h"
#include "log/log_view.h"
#include "log/text_style.h"
#include "platform/period_timer.h"

namespace quorvel {

ReceiveDisplay::ReceiveDisplay(ReceiveState state, Traffic& traffic, QObject* parent)
    : QObject(parent), state_(state) {
  traffic.SetDisplay(this, this);
}

void ReceiveDisplay::Received(std::string_view bytes) {
  // The options are read afresh for each batch, so a change made between batches applies to the
  // next one.
  ReceiveOptions options;
  options.wrap = *state_.wrap;
  options.display = *state_.display;
  options.WrapIntervalMs = *state_.wrap_interval_ms;
  const ReceiveOutput out = decoder_.DecodeReceivedBytes(bytes, options);
  LogView& log = *state_.log;
  const TextStyle& rx_style = *state_.rx_style;

  if (out.wrap_period) state_.wrap_timer->SetPeriod(*out.wrap_period);
  // The break is written before the receive style is applied, in whatever
  // format the insertion point has.
  if (out.wrap_only_open_line) {
    log.EndOpenLine();
  } else if (out.wrap_break) {
    log.Append("\r\n");
  }
  // The stamped appends are handed the receive style themselves, so this path makes no separate
  // SetStyle call.
  if (out.append && state_.stamps->on) {
    // Each line the batch starts gets the batch's time.
    const std::string stamp = state_.stamps->Now();
    if (out.hex_bytes.empty()) {
      log.AppendStamped(out.text, rx_style, stamp, state_.stamps->style);
    } else {
      log.AppendHexStamped(out.hex_bytes, rx_style, stamp, state_.stamps->style);
    }
  } else {
    if (out.set_style) log.SetStyle(rx_style);
    if (out.append) {
      if (out.hex_bytes.empty()) {
        log.Append(out.text);
      } else {
        log.AppendHex(out.hex_bytes);
      }
    }
  }
  if (out.scroll) log.ScrollToEnd();
}

// Stopping the timer with period 0 leaves the break pending; the next batch with wrap ticked
// writes it and sets the period again.
void ReceiveDisplay::OnWrapTick() {
  decoder_.OnWrapTick();
  state_.wrap_timer->SetPeriod(0);
}

}  // namespace quorvel
