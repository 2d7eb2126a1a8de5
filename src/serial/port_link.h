#pragma once

// The state of the serial link over the serial port 端口1: closed, open,
// waiting for a device that went away while open, or connecting to a port on
// another machine. The link holds the state; the port group's controls only
// show it (the window's PortSwitch).
//
// While waiting, the link looks for the lost port's device whenever an entry
// changes in the folders where devices and their names appear (DeviceWatch),
// and every kReopenCheckMs besides, and opens it again, as the user's open
// would, once it is back. Only a loss starts the waiting; the user's close, a
// successful open, or choosing another port ends it.
//
// A port on another machine connects asynchronously: the link is connecting
// until the port tells it connected (open) or failed (closed, openFailed).
// While waiting after its loss, it connects again on every look, one
// connect at a time.

#include <QObject>
#include <functional>

#include "serial/connect_failure.h"
#include "serial/line_settings.h"

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace quorvel {

class DeviceWatch;
class SerialPort;

class PortLink : public QObject {
  Q_OBJECT

 public:
  enum class State {
    kClosed,
    kOpen,
    kWaiting,     // closed; the lost device is looked for
    kConnecting,  // a port on another machine is connecting
  };

  // How often a lost device is looked for besides the watch on its folders,
  // in case a change there goes unreported.
  static constexpr int kReopenCheckMs = 300;

  // `chosen` gives the line settings the user has chosen now; they are
  // taken at every open, close and reopen. Nothing is owned.
  PortLink(SerialPort* port, std::function<LineSettings()> chosen, QObject* parent = nullptr);

  // The open/close button's action: when open, the closed state, then the
  // port closes (letting its queue drain, see SerialPort::PortClose);
  // otherwise the port opens and the state becomes open. False when that
  // open failed; the state then stays as it was, waiting included.
  // A port on another machine becomes connecting instead of open; a Toggle
  // while connecting gives up the connect (closed).
  bool Toggle();

  bool IsOpen() const { return state_ == State::kOpen; }
  State CurrentState() const { return state_; }

  // The device went away while open (the port has closed already): the
  // waiting for it begins.
  void DeviceLost();

  // The user chose a port: waiting for another one ends.
  void PortChosen();

  // The period of the look besides the watch (kReopenCheckMs unless set);
  // a test makes it long to see the watch at work.
  void SetReopenCheckMs(int ms);

 signals:
  // The state changed; `by_device` when the device's return opened the port.
  void stateChanged(quorvel::PortLink::State state, bool by_device);
  // The connect of a port on another machine, started by Toggle, failed;
  // the state is closed.
  void openFailed(const quorvel::ConnectFailure& failure);

 private:
  void SetState(State state, bool by_device = false);
  void TryReopen();
  void OnConnected();
  void OnConnectFailed(const ConnectFailure& failure);
  bool WaitingForAnotherPort() const;

  SerialPort* port_;
  std::function<LineSettings()> chosen_;
  QTimer* reopen_check_;
  DeviceWatch* device_watch_;
  State state_ = State::kClosed;
  // The port number whose device is waited for.
  int lost_port_number_ = 0;
};

}  // namespace quorvel
