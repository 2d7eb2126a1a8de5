#include "transmit/send_action.h"

#include <optional>
#include <string>

#include "platform/message_box.h"
#include "sendbox/long_text_line_edit.h"
#include "transmit/mode_send.h"

namespace quorvel {

SendAction::SendAction(SendControls controls, PortAccess port, LogView& log, TrafficCounters& counters,
                       const TextStyle& tx_style, QWidget* message_parent)
    : controls_(controls),
      port_(std::move(port)),
      log_(log),
      counters_(counters),
      tx_style_(tx_style),
      message_parent_(message_parent) {}

void SendAction::Send() {
  if (!OpenForSending(port_)) return;

  // Read after the open: its message box lets events run, the user's typing
  // among them.
  const std::string send_text = controls_.send_text->GbkText();
  if (send_text.empty()) {
    ShowMessage(message_parent_, QStringLiteral("无输入数据"), QStringLiteral("提示"));
    return;
  }

  // The text goes out unchanged and is counted after the write.
  const std::optional<std::string> logged =
      SendInMode(*controls_.options, send_text, SendRules{}, port_, counters_);
  if (!logged) {
    ShowMessage(message_parent_, QStringLiteral("数据输入长度错误"), QStringLiteral("警告"));
    return;
  }
  LogSent(log_, *logged, tx_style_, controls_.stamps);
}

}  // namespace quorvel
