/*
 * Keeps the link's open, closed or waiting state and shows it on the lists, the button caption and
 * the indicator. SetState is the only place the state changes, and it announces every change.
 * TogglePort acts for the user, and DeviceLost starts the waiting. While waiting, the timer and
 * the folder watch both call TryReopen until the device opens again or the port list points at
 * another port.
 */
#include "serial/port_switch.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "engine/colour.h"
#include "platform/gbk_codec.h"
#include "platform/message_box.h"
#include "platform/shape_indicator.h"
#include "serial/device_watch.h"
#include "serial/line_settings.h"
#include "serial/port_naming.h"
#include "serial/serial_port.h"

namespace quorvel {
namespace {

// The port number the port list selects; no selection opens port 1.
int SelectedPortNumber(const QComboBox* list) { return std::max(1, list->currentIndex() + 1); }

}  // namespace

PortSwitch::PortSwitch(LineLists lists, QPushButton* button, ShapeIndicator* indicator, SerialPort* port,
                       QWidget* message_parent, QObject* parent)
    : QObject(parent),
      lists_(lists),
      button_(button),
      indicator_(indicator),
      port_(port),
      message_parent_(message_parent),
      reopen_check_(new QTimer(this)),
      device_watch_(new DeviceWatch(this)) {
  reopen_check_->setInterval(kReopenCheckMs);
  // The timer and the watch both lead to TryReopen, which returns at once outside waiting, so a
  // tick or report that arrives after the state moved on is ignored.
  connect(reopen_check_, &QTimer::timeout, this, &PortSwitch::TryReopen);
  connect(device_watch_, &DeviceWatch::changed, this, &PortSwitch::TryReopen);
  connect(lists_.port, &QComboBox::activated, this, &PortSwitch::OnPortChosen);
}

void PortSwitch::CopyLists() {
  // With no entry chosen the index is -1 and the text empty.
  port_->SetLineSettings(LineSettingsFromLists(lists_.port->currentIndex(), ToGbk(lists_.baud_rate->currentText()),
                                               ToGbk(lists_.data_bits->currentText()), lists_.stop_bits->currentIndex(),
                                               lists_.parity->currentIndex()));
}

void PortSwitch::TogglePort() {
  // The lists are copied on every call, also before a close.
  CopyLists();
  if (state_ == State::kOpen) {
    // The window shows the port closed while the queue drains.
    SetState(State::kClosed);
    port_->PortClose();
    return;
  }
  if (!port_->PortOpen()) {
    // A device still missing after a loss stays waited for.
    ShowMessage(message_parent_, QStringLiteral("端口打开失败！"), QStringLiteral("错误"));
    return;
  }
  SetState(State::kOpen);
}

void PortSwitch::DeviceLost() {
  // The number comes from the settings that CopyLists last stored in the port, not from the list
  // as it is now.
  lost_port_number_ = port_->CurrentLineSettings().port_number;
  SetState(State::kWaiting);
}

void PortSwitch::SetReopenCheckMs(int ms) { reopen_check_->setInterval(ms); }

void PortSwitch::TryReopen() {
  if (state_ != State::kWaiting) return;
  // No selection counts as port 1. While waiting for COM2 (list index 1), picking index 2 gives 3,
  // so the waiting ends in the closed state.
  if (SelectedPortNumber(lists_.port) != lost_port_number_) {
    SetState(State::kClosed);
    return;
  }
  // The lists stay enabled while waiting, so edits made then reach the reopen.
  CopyLists();
  // A failed reopen leaves the state waiting for the next tick or report.
  if (port_->PortReopen()) SetState(State::kOpen, true);
}

void PortSwitch::OnPortChosen() {
  if (state_ == State::kWaiting && SelectedPortNumber(lists_.port) != lost_port_number_) SetState(State::kClosed);
}

void PortSwitch::SetState(State state, bool by_device) {
  state_ = state;
  const bool open = state == State::kOpen;
  for (QComboBox* list : {lists_.port, lists_.baud_rate, lists_.data_bits, lists_.stop_bits, lists_.parity}) {
    list->setEnabled(!open);
  }
  indicator_->SetFillColour(open ? kPortOpenFill : kNoFill);
  button_->setText(open ? QStringLiteral("关闭串口") : QStringLiteral("打开串口"));
  if (state == State::kWaiting) {
    reopen_check_->start();
    // The watched folders are worked out anew each time waiting starts, from the port's folders at
    // that moment.
    device_watch_->Start(DeviceFolders(port_->SettingsFolder(), port_->StableNamesFolder()));
  } else {
    reopen_check_->stop();
    device_watch_->Stop();
  }
  // Emitted on every call, even when the state equals the one already held.
  emit stateChanged(state, by_device);
}

}  // namespace quorvel
