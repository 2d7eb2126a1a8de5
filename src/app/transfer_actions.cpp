#include "app/transfer_actions.h"

#include <QAction>
#include <QWidget>

#include "app/program_state.h"
#include "log/log_view.h"
#include "serial/serial_port.h"
#include "transfer/receive_file_window.h"
#include "transfer/send_file_window.h"
#include "transfer/transfer_runner.h"

namespace quorvel {

TransferActions::TransferActions(QWidget* window, Traffic& traffic, const PortAccess& port, SerialPort* serial,
                                 LogView* log, ProgramState& state, SettingsWriter write_setting)
    : QObject(window),
      window_(window),
      traffic_(traffic),
      port_(port),
      serial_(serial),
      log_(log),
      state_(state),
      write_setting_(std::move(write_setting)),
      runner_(new TransferRunner(*this, this)) {
  setObjectName(QStringLiteral("transferActions"));
  traffic_.AddConsumer(this, this);
  // The received bytes are the transfer's while it runs; the runner writes
  // the log's lines of its start and end itself.
  connect(runner_, &TransferRunner::started, this, [this] { traffic_.Take(this, {}); });
  connect(runner_, &TransferRunner::finished, this, [this] { traffic_.GiveBack(this, {}); });

  // The actions live as long as the window, so that tests and shortcuts
  // reach them whether a menu is open or not.
  send_ = new QAction(QStringLiteral("发送文件..."), this);
  send_->setObjectName(QStringLiteral("动作_发送文件"));
  connect(send_, &QAction::triggered, this, &TransferActions::ShowSendWindow);
  receive_ = new QAction(QStringLiteral("接收文件..."), this);
  receive_->setObjectName(QStringLiteral("动作_接收文件"));
  connect(receive_, &QAction::triggered, this, &TransferActions::ShowReceiveWindow);
}

// The windows are the main window's children, made after this object, and
// hold the runner and this host: they go first.
TransferActions::~TransferActions() {
  delete send_window_;
  delete receive_window_;
}

bool TransferActions::IsRunning() const { return runner_->IsRunning(); }

void TransferActions::PortClosed() { runner_->PortClosed(); }

void TransferActions::Received(std::string_view bytes) { runner_->Received(bytes); }

void TransferActions::ShowSendWindow() {
  if (send_window_ == nullptr) send_window_ = new SendFileWindow(*runner_, *this, window_);
  send_window_->show();
  send_window_->raise();
  send_window_->activateWindow();
}

void TransferActions::ShowReceiveWindow() {
  if (receive_window_ == nullptr) receive_window_ = new ReceiveFileWindow(*runner_, *this, window_);
  receive_window_->show();
  receive_window_->raise();
  receive_window_->activateWindow();
}

bool TransferActions::PortIsOpen() const { return port_.PortIsOpen(); }

bool TransferActions::SendBytes(std::string_view bytes) {
  if (!port_.PortIsOpen() || !port_.PortSendBytes(bytes)) return false;
  state_.Counters.CountTx(static_cast<std::int64_t>(bytes.size()));
  return true;
}

std::uint64_t TransferActions::QueuedBytes() const {
  return static_cast<std::uint64_t>(std::max<qint64>(serial_->QueuedBytes(), 0));
}

void TransferActions::LogLine(std::string_view gbk_line) {
  log_->AppendLine(gbk_line, state_.Stamps.style);
  log_->ScrollToEnd();
}

std::string TransferActions::ReadSetting(std::string_view section, std::string_view key,
                                         std::string_view default_value) const {
  return state_.Settings.ReadSetting(section, key, default_value);
}

void TransferActions::WriteSetting(std::string_view section, std::string_view key, std::string_view value) {
  write_setting_(section, key, value);
}

}  // namespace quorvel
