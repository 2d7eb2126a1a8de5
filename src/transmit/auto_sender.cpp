#include "transmit/auto_sender.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QWidget>

#include "engine/gbk_text.h"
#include "log/log_view.h"
#include "log/text_style.h"
#include "receive/traffic_counters.h"
#include "platform/balloon_tip.h"
#include "platform/click_label.h"
#include "platform/gbk_codec.h"
#include "platform/message_box.h"
#include "platform/period_timer.h"
#include "platform/relayout.h"
#include "platform/shape_indicator.h"
#include "sendbox/long_text_line_edit.h"
#include "transmit/mode_send.h"
#include "transmit/send_list.h"

namespace quorvel {
namespace {

constexpr std::uint32_t kBlinkYellow = 0x0000FFFF;  // COLORREF: red and green full
constexpr int kHintOffset = 50;                     // pixels into 分组框2, both ways

}  // namespace

void BindAutoSendOptions(QComboBox* interval, QAbstractButton* loop, AutoSendOptions& options, QObject* context) {
  auto interval_ms = [](const QString& text) { return TextToInteger(ToGbk(text)); };
  options.interval_ms = interval_ms(interval->currentText());
  QObject::connect(interval, &QComboBox::currentTextChanged, context,
                   [&options, interval_ms](const QString& text) { options.interval_ms = interval_ms(text); });
  options.loop = loop->isChecked();
  QObject::connect(loop, &QAbstractButton::toggled, context, [&options](bool checked) { options.loop = checked; });
}

AutoSender::AutoSender(AutoSendControls controls, PortAccess port, std::vector<std::string>& send_list,
                       int& send_index, TrafficCounters& counters, const TextStyle& tx_style,
                       const TextStyle& list_style, QWidget* window, QObject* parent)
    : QObject(parent),
      controls_(controls),
      port_(std::move(port)),
      send_list_(send_list),
      send_index_(send_index),
      counters_(counters),
      tx_style_(tx_style),
      list_style_(list_style),
      window_(window) {
  connect(controls_.toggle, &QAbstractButton::clicked, this, &AutoSender::Toggle);
  connect(controls_.timer, &PeriodTimer::tick, this, &AutoSender::Tick);
  connect(controls_.copy_label, &ClickLabel::leftButtonReleased, this, &AutoSender::CopyListToLog);
}

std::string AutoSender::ListText() const { return ToGbkLines(controls_.list->toPlainText()); }

void AutoSender::SetRunning(bool running) {
  running_ = running;
  controls_.toggle->setText(running ? QStringLiteral("停止发送") : QStringLiteral("自动发送"));
  controls_.send_button->setEnabled(!running);
  controls_.open_button->setEnabled(!running);
  controls_.save_button->setEnabled(!running);
}

void AutoSender::Toggle() {
  const std::string list_text = ListText();
  // Checked first, so that a click on "停止发送" with an emptied list box
  // only shows the hint and the sender keeps running.
  if (IsSendListEmpty(list_text)) {
    ShowSendListHint();
    return;
  }
  send_list_ = SplitSendList(list_text);
  if (IsRunning()) {
    Stop();
  } else {
    Start();
  }
}

void AutoSender::Start() {
  // Without a positive interval no tick would ever come: the sender would
  // look busy and send nothing. Checked first, so that a refusal leaves the
  // port as it was.
  const int period = controls_.auto_options->interval_ms;
  if (period <= 0) {
    ShowMessage(window_, QStringLiteral("发送间隔无效！"), QStringLiteral("提示"));
    return;
  }
  if (!OpenForSending(port_)) return;
  controls_.timer->SetPeriod(period);
  SetRunning(true);
  send_index_ = 1;
}

void AutoSender::Stop() {
  controls_.timer->SetPeriod(0);
  blink_lit_ = false;
  controls_.indicator->SetFillColour(kNoFill);
  SetRunning(false);
}

void AutoSender::Tick() {
  // The warning's box runs a nested event loop; a tick delivered there is
  // dropped, so boxes never pile up, and the first tick after the box has
  // closed tries the same item again. While a file transfer holds the line
  // the ticks pause the same way.
  if (warning_up_ || port_.PortIsBusy()) return;

  blink_lit_ = !blink_lit_;
  controls_.indicator->SetFillColour(blink_lit_ ? kBlinkYellow : kNoFill);

  // SendIndex stays within SendList while running: SendList is only rebuilt
  // from a list that is not empty, and the index is reset at every start.
  const std::string item = send_list_.at(static_cast<std::size_t>(send_index_ - 1));
  controls_.send_text->SetGbkText(ChosenText(item));
  // What is sent is what the box now holds.
  const std::string send_text = controls_.send_text->GbkText();

  // A text item goes out without its spaces and is counted before the
  // write. Without a CRC of its own a hexadecimal item is logged as listed,
  // annotation and all.
  const SendRules rules{.text_without_spaces = true, .text_counted_first = true, .logged_without_crc = item};
  const std::optional<std::string> logged = SendInMode(*controls_.options, send_text, rules, port_, counters_);
  if (!logged) {
    warning_up_ = true;
    ShowMessage(window_, QStringLiteral("数据输入长度错误"), QStringLiteral("警告"));
    warning_up_ = false;
    return;
  }
  LogSent(*controls_.log, *logged, tx_style_, controls_.stamps);

  ++send_index_;
  if (send_index_ > static_cast<int>(send_list_.size())) {
    if (controls_.auto_options->loop) {
      send_index_ = 1;
    } else {
      Stop();
    }
  }
}

void AutoSender::CopyListToLog() {
  const std::string list_text = ListText();
  if (IsSendListEmpty(list_text)) {
    ShowSendListHint();
    return;
  }
  LogView* log = controls_.log;
  log->Append("\r\n" + list_text, list_style_);
  // The focus shows the caret after the copy.
  RelayoutAround(*log, [log] { log->setFocus(); });
}

void AutoSender::ShowSendListHint() {
  controls_.tip->ShowTipAt(*window_, *controls_.group, QPoint(kHintOffset, kHintOffset),
                           QStringLiteral("请输入要自动发送的数据，一行为一条数据！"), 0);
}

}  // namespace quorvel
