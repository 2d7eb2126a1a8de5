#pragma once

// The open/close switch of the serial link: the five line-setting lists, the
// button 按钮_打开串口 and the port-status indicator 串口状态外形框, over the
// serial port 端口1. The switch holds the link's state; the button, the
// indicator and the lists only show it.
//
// When the device goes away while open, the switch waits for it: it looks for
// the lost port's device whenever an entry changes in the folders where
// devices and their names appear (DeviceWatch), and every kReopenCheckMs
// besides, and opens it again, as the user's open would, once it is back.
// Only a loss starts the waiting; the user's close, a successful open, or
// choosing another port in the port list ends it.

#include <QObject>
#include <QtGlobal>
#include <cstdint>

QT_BEGIN_NAMESPACE
class QComboBox;
class QPushButton;
class QTimer;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

class DeviceWatch;
class SerialPort;
class ShapeIndicator;

// The indicator's fill while the port is open: pure green (0x00BBGGRR).
inline constexpr std::uint32_t kPortOpenFill = 0x00FF00;

// The five lists, in the order they are disabled and enabled.
struct LineLists {
  QComboBox* port = nullptr;       // 组合框_端口
  QComboBox* baud_rate = nullptr;  // 组合框_波特率
  QComboBox* data_bits = nullptr;  // 组合框_数据位
  QComboBox* stop_bits = nullptr;  // 组合框_停止位
  QComboBox* parity = nullptr;     // 组合框_校验位
};

class PortSwitch : public QObject {
  Q_OBJECT

 public:
  enum class State {
    kClosed,   // the lists enabled, the caption "打开串口", the indicator unfilled
    kOpen,     // the lists disabled, the caption "关闭串口", the indicator green
    kWaiting,  // shown as closed; the lost device is looked for
  };

  // How often a lost device is looked for besides the watch on its folders,
  // in case a change there goes unreported.
  static constexpr int kReopenCheckMs = 300;

  // Messages are shown over `message_parent`. Nothing is owned.
  PortSwitch(LineLists lists, QPushButton* button, ShapeIndicator* indicator, SerialPort* port, QWidget* message_parent,
             QObject* parent = nullptr);

  // The action of 按钮_打开串口. Copies the lists into the port's line
  // settings, then, when open, shows the closed state and closes the port
  // (letting its queue drain, see SerialPort::PortClose); otherwise opens it
  // (on failure "端口打开失败！" titled "错误", and the state stays as it
  // was, waiting included; on success the open state).
  void TogglePort();

  // True in the open state.
  bool PortIsOpen() const { return state_ == State::kOpen; }
  State CurrentState() const { return state_; }

  // The device went away while open (the port has closed already): the
  // closed state shows, and the waiting for the device begins.
  void DeviceLost();

  // The period of the look besides the watch (kReopenCheckMs unless set);
  // a test makes it long to see the watch at work.
  void SetReopenCheckMs(int ms);

 signals:
  // The state changed; `by_device` when the device's return opened the port.
  void stateChanged(quorvel::PortSwitch::State state, bool by_device);

 private:
  void CopyLists();
  void SetState(State state, bool by_device = false);
  void TryReopen();
  void OnPortChosen();

  LineLists lists_;
  QPushButton* button_;
  ShapeIndicator* indicator_;
  SerialPort* port_;
  QWidget* message_parent_;
  QTimer* reopen_check_;
  DeviceWatch* device_watch_;
  State state_ = State::kClosed;
  // The port number whose device is waited for.
  int lost_port_number_ = 0;
};

}  // namespace quorvel
