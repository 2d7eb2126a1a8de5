/*
 * Ties the port group's lists, button and indicator to a PortLink. The link calls ChosenSettings
 * whenever it needs the lists' current choices. It reports each state change, which Show turns
 * into enabled or disabled lists, a caption and a fill before passing it on. It also reports
 * failed connects, whose reason is emitted as text before the failure message.
 */
#include "app/port_switch.h"

#include <QComboBox>
#include <QPushButton>

#include "engine/colour.h"
#include "platform/gbk_codec.h"
#include "platform/message_box.h"
#include "platform/shape_indicator.h"
#include "serial/line_settings.h"
#include "serial/network_port.h"

namespace quorvel {
namespace {

// Why a connect failed, in the user's words.
QString ConnectFailureText(const ConnectFailure& failure) {
  // Any kind not named here, kOther included, falls back to the failure's own detail text.
  switch (failure.kind) {
    case ConnectFailure::Kind::kUnknownHost: return QStringLiteral("找不到主机 %1").arg(FromGbk(failure.host));
    case ConnectFailure::Kind::kRefused: return QStringLiteral("连接被拒绝");
    case ConnectFailure::Kind::kUnreachable: return QStringLiteral("主机无法到达");
    case ConnectFailure::Kind::kTimedOut: return QStringLiteral("连接超时");
    case ConnectFailure::Kind::kNoAnswer:
      // Shown in whole seconds, rounded down by the integer division.
      return QStringLiteral("连接超时：%1 秒内无应答").arg(NetworkPort::kConnectTimeoutMs / 1000);
    case ConnectFailure::Kind::kClosedByServer: return QStringLiteral("连接被服务器关闭");
    case ConnectFailure::Kind::kOther: break;
  }
  return QString::fromStdString(failure.detail);
}

}  // namespace

PortSwitch::PortSwitch(LineLists lists, QPushButton* button, ShapeIndicator* indicator, SerialPort* port,
                       QWidget* message_parent, QObject* parent)
    : QObject(parent),
      lists_(lists),
      button_(button),
      indicator_(indicator),
      message_parent_(message_parent),
      link_(new PortLink(port, [this] { return ChosenSettings(); }, this)) {
  connect(link_, &PortLink::stateChanged, this, &PortSwitch::Show);
  // activated fires only for the user's choice, not for a selection set in code.
  connect(lists_.port, &QComboBox::activated, link_, &PortLink::PortChosen);
  connect(link_, &PortLink::openFailed, this, [this](const ConnectFailure& failure) {
    emit openFailedBecause(ConnectFailureText(failure));
    SayOpenFailed();
  });
}

LineSettings PortSwitch::ChosenSettings() const {
  // With no entry chosen the index is -1 and the text empty.
  return LineSettingsFromLists(lists_.port->currentIndex(), ToGbk(lists_.baud_rate->currentText()),
                               ToGbk(lists_.data_bits->currentText()), lists_.stop_bits->currentIndex(),
                               lists_.parity->currentIndex());
}

void PortSwitch::TogglePort() {
  // A false return is a failure known at once. A connect that fails later arrives through
  // openFailed instead.
  if (!link_->Toggle()) SayOpenFailed();
}

void PortSwitch::SayOpenFailed() {
  ShowMessage(message_parent_, QStringLiteral("端口打开失败！"), QStringLiteral("错误"));
}

void PortSwitch::Show(State state, bool by_device) {
  const bool open = state == State::kOpen;
  const bool connecting = state == State::kConnecting;
  for (QComboBox* list : {lists_.port, lists_.baud_rate, lists_.data_bits, lists_.stop_bits, lists_.parity}) {
    // The lists stay locked while connecting too, when the caption reads 取消连接.
    list->setEnabled(!open && !connecting);
  }
  // Only the open state fills the indicator; connecting shows it unfilled.
  indicator_->SetFillColour(open ? kPortOpenFill : kNoFill);
  button_->setText(open         ? QStringLiteral("关闭串口")
                   : connecting ? QStringLiteral("取消连接")
                                : QStringLiteral("打开串口"));
  // Emitted after the widgets are updated, so receivers see the new caption and lists.
  emit stateChanged(state, by_device);
}

}  // namespace quorvel
