#pragma once

// File transfers as the main window offers them: 动作_发送文件 (in the log's
// context menu and in a menu on 按钮_发送) and 动作_接收文件 open the windows
// 发送文件窗口 and 接收文件窗口 over one TransferRunner. While a transfer
// runs it takes the received bytes from the traffic (the log shows its start
// and end lines instead), what it sends goes through the send path and
// counts as TX without being shown, and the port's close or loss ends it.

#include <QObject>
#include <string>
#include <string_view>

#include "receive/traffic.h"
#include "settings/settings_store.h"
#include "transfer/transfer_host.h"
#include "transmit/port_access.h"

QT_BEGIN_NAMESPACE
class QAction;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

class LogView;
class ReceiveFileWindow;
class SendFileWindow;
class SerialPort;
class TransferRunner;
struct ProgramState;

class TransferActions : public QObject, public TrafficConsumer, private TransferHost {
  Q_OBJECT

 public:
  // `window` (the main window) parents the transfer windows.
  TransferActions(QWidget* window, Traffic& traffic, const PortAccess& port, SerialPort* serial, LogView* log,
                  ProgramState& state, SettingsWriter write_setting);
  ~TransferActions() override;

  QAction* SendAction() const { return send_; }
  QAction* ReceiveAction() const { return receive_; }
  SendFileWindow* SendWindow() const { return send_window_; }
  ReceiveFileWindow* ReceiveWindow() const { return receive_window_; }
  TransferRunner& Runner() { return *runner_; }
  bool IsRunning() const;

  // The port is no longer open (closed, lost or connecting): a transfer
  // under way fails.
  void PortClosed();

  void Received(std::string_view bytes) override;

 private:
  void ShowSendWindow();
  void ShowReceiveWindow();

  bool PortIsOpen() const override;
  bool SendBytes(std::string_view bytes) override;
  std::uint64_t QueuedBytes() const override;
  void LogLine(std::string_view gbk_line) override;
  std::string ReadSetting(std::string_view section, std::string_view key,
                          std::string_view default_value) const override;
  void WriteSetting(std::string_view section, std::string_view key, std::string_view value) override;

  QWidget* window_;
  Traffic& traffic_;
  const PortAccess& port_;
  SerialPort* serial_;
  LogView* log_;
  ProgramState& state_;
  SettingsWriter write_setting_;
  TransferRunner* runner_;
  QAction* send_;
  QAction* receive_;
  SendFileWindow* send_window_ = nullptr;
  ReceiveFileWindow* receive_window_ = nullptr;
};

}  // namespace quorvel
