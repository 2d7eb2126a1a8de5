/*
 * Drives PortLink's state from the user's Toggle, the port's connect reports and the device's
 * return. Entering kWaiting starts both the reopen_check_ timer and the DeviceWatch on the device
 * folders, and every other state stops both, so they run only while waiting; each of them calls
 * TryReopen. Every change goes through SetState, which emits stateChanged.
 */
#include "serial/port_link.h"

#include <QTimer>

#include "serial/device_watch.h"
#include "serial/port_naming.h"
#include "serial/serial_port.h"

namespace quorvel {

PortLink::PortLink(SerialPort* port, std::function<LineSettings()> chosen, QObject* parent)
    : QObject(parent),
      port_(port),
      chosen_(std::move(chosen)),
      reopen_check_(new QTimer(this)),
      device_watch_(new DeviceWatch(this)) {
  reopen_check_->setInterval(kReopenCheckMs);
  connect(reopen_check_, &QTimer::timeout, this, &PortLink::TryReopen);
  connect(device_watch_, &DeviceWatch::changed, this, &PortLink::TryReopen);
  connect(port_, &SerialPort::connected, this, &PortLink::OnConnected);
  connect(port_, &SerialPort::connectFailed, this, &PortLink::OnConnectFailed);
}

bool PortLink::Toggle() {
  // The chosen settings are taken on every call, also before a close.
  port_->SetLineSettings(chosen_());
  if (state_ == State::kOpen || state_ == State::kConnecting) {
    // The window shows the port closed while the queue drains.
    SetState(State::kClosed);
    port_->PortClose();
    return true;
  }
  // A device still missing after a loss stays waited for.
  if (!port_->PortOpen()) return false;
  SetState(port_->IsConnecting() ? State::kConnecting : State::kOpen);
  return true;
}

void PortLink::OnConnected() {
  if (state_ == State::kConnecting) {
    SetState(State::kOpen);
  } else if (state_ == State::kWaiting) {
    // A connect started by a reopen while waiting came up: the device's return counts, so
    // by_device is true.
    SetState(State::kOpen, true);
  }
}

void PortLink::OnConnectFailed(const ConnectFailure& failure) {
  // While waiting, the next look tries again.
  if (state_ != State::kConnecting) return;
  SetState(State::kClosed);
  emit openFailed(failure);
}

void PortLink::DeviceLost() {
  // Kept so that a later choice of another port ends the waiting.
  lost_port_number_ = port_->CurrentLineSettings().port_number;
  SetState(State::kWaiting);
}

void PortLink::PortChosen() {
  if (WaitingForAnotherPort()) SetState(State::kClosed);
}

void PortLink::SetReopenCheckMs(int ms) { reopen_check_->setInterval(ms); }

bool PortLink::WaitingForAnotherPort() const {
  // Lost port 3 and the user now chooses 5: true, and the next look or PortChosen closes instead
  // of reopening.
  return state_ == State::kWaiting && ClampLineSettings(chosen_()).port_number != lost_port_number_;
}

void PortLink::TryReopen() {
  if (state_ != State::kWaiting) return;
  if (WaitingForAnotherPort()) {
    SetState(State::kClosed);
    return;
  }
  // Taken fresh, so a reopen uses what the user has chosen by now.
  port_->SetLineSettings(chosen_());
  if (port_->PortReopen()) SetState(State::kOpen, true);
}

void PortLink::SetState(State state, bool by_device) {
  state_ = state;
  if (state == State::kWaiting) {
    reopen_check_->start();
    device_watch_->Start(DeviceFolders(port_->SettingsFolder(), port_->StableNamesFolder()));
  } else {
    reopen_check_->stop();
    device_watch_->Stop();
  }
  emit stateChanged(state, by_device);
}

}  // namespace quorvel
