#pragma once

// The port group's open/close switch: the five line-setting lists, the
// button 按钮_打开串口 and the port-status indicator 串口状态外形框, which show
// the state of the serial link (PortLink) and hand it the user's choices.

#include <QObject>
#include <QtGlobal>
#include <cstdint>

#include "serial/port_link.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QPushButton;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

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
  // Closed: the lists enabled, the caption "打开串口", the indicator
  // unfilled. Open: the lists disabled, "关闭串口", the indicator green.
  // Waiting shows as closed.
  using State = PortLink::State;

  // Creates the link over `port`. Messages are shown over `message_parent`.
  // Nothing is owned.
  PortSwitch(LineLists lists, QPushButton* button, ShapeIndicator* indicator, SerialPort* port, QWidget* message_parent,
             QObject* parent = nullptr);

  // The action of 按钮_打开串口 (PortLink::Toggle with the lists' choices);
  // a failed open says "端口打开失败！" titled "错误", as does a connect
  // that fails later (openFailedBecause tells why first).
  void TogglePort();

  bool PortIsOpen() const { return link_->IsOpen(); }
  State CurrentState() const { return link_->CurrentState(); }

  // The device went away while open: see PortLink::DeviceLost.
  void DeviceLost() { link_->DeviceLost(); }

  void SetReopenCheckMs(int ms) { link_->SetReopenCheckMs(ms); }

 signals:
  // The link's state changed; `by_device` when the device's return opened
  // the port.
  void stateChanged(quorvel::PortLink::State state, bool by_device);
  // A connect failed, for the reason given ("连接被拒绝"), just before the
  // message says so.
  void openFailedBecause(const QString& why);

 private:
  LineSettings ChosenSettings() const;
  void SayOpenFailed();
  void Show(State state, bool by_device);

  LineLists lists_;
  QPushButton* button_;
  ShapeIndicator* indicator_;
  QWidget* message_parent_;
  PortLink* link_;
};

}  // namespace quorvel
