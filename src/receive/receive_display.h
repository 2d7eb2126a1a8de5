#pragma once

// The display of the received bytes, the last of the traffic's parts: decodes
// each batch with the options in force at that moment and applies the result
// to the wrap timer 时钟_换行 and the log.

#include <QObject>
#include <string_view>

#include "receive/receive_decoder.h"
#include "receive/traffic.h"

namespace quorvel {

class LogView;
class PeriodTimer;
struct LineStamps;
struct TextStyle;

// What the display reads, held by the window (the buttons and boxes show
// them) and read when a batch arrives, so later changes count; and what it
// writes. Nothing is owned.
struct ReceiveState {
  const bool* wrap = nullptr;                // 选择框_自动换行 ticked
  const DisplayMode* display = nullptr;      // 单选框_16显示 / 单选框_ASCII显示
  const int* wrap_interval_ms = nullptr;     // WrapIntervalMs
  const TextStyle* rx_style = nullptr;       // RxStyle
  const LineStamps* stamps = nullptr;
  PeriodTimer* wrap_timer = nullptr;         // 时钟_换行
  LogView* log = nullptr;                    // 超级编辑框1
};

class ReceiveDisplay : public QObject, public TrafficConsumer {
  Q_OBJECT

 public:
  // Registers itself as the display of `traffic`.
  ReceiveDisplay(ReceiveState state, Traffic& traffic, QObject* parent = nullptr);

  // A batch of received bytes, in arrival order: a pending line break when
  // line wrap is ticked, then the bytes in RxStyle (each line they start
  // stamped with the batch's time when stamps are on), the log scrolled to
  // its end.
  void Received(std::string_view bytes) override;

  // The tick of the wrap timer: the next batch starts a new line; the timer
  // stops.
  void OnWrapTick();

 private:
  ReceiveState state_;
  ReceiveDecoder decoder_;
};

}  // namespace quorvel
