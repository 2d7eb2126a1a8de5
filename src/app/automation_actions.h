#pragma once

// The automation as the main window offers it: the action 动作_自动化 (in the
// log's context menu) shows the window 自动化窗口, which is made with the main
// window and runs whether shown or not, so that the rules kept in the
// settings answer from the start. It reads every received batch from the
// traffic; what its rules and scripts send goes through the send path
// (queued on the port, counted as TX, shown in the log in the TX style); a
// script's log() writes a line in a purple of its own.

#include <QObject>
#include <string>
#include <string_view>

#include "automation/automation_host.h"
#include "receive/traffic.h"
#include "settings/settings_store.h"
#include "transmit/port_access.h"

QT_BEGIN_NAMESPACE
class QAction;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

class AutomationWindow;
class LogView;
class SerialPort;
struct ProgramState;

class AutomationActions : public QObject, public TrafficConsumer, private AutomationHost {
  Q_OBJECT

 public:
  // `window` (the main window) parents the automation's window. `port` is
  // the send path, `serial` the port whose control lines scripts drive.
  AutomationActions(QWidget* window, Traffic& traffic, const PortAccess& port, SerialPort* serial, LogView* log,
                    ProgramState& state, SettingsWriter write_setting);
  ~AutomationActions() override;

  // 动作_自动化: shows the window.
  QAction* OpenAction() const { return open_; }
  void Show();
  AutomationWindow* Window() const { return automation_; }

  void Received(std::string_view bytes) override;

 private:
  bool SendBytes(std::string_view bytes) override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  bool PulseReset() override;
  bool SendBreak(int ms) override;
  void WriteLogLine(std::string_view text) override;
  std::string ReadSetting(std::string_view section, std::string_view key, std::string_view fallback) override;
  void WriteSetting(std::string_view section, std::string_view key, std::string_view value) override;
  std::vector<std::optional<std::string>> ReadSettings(std::string_view section,
                                                       const std::vector<std::string>& keys) override;

  const PortAccess& port_;
  SerialPort* serial_;
  LogView* log_;
  ProgramState& state_;
  SettingsWriter write_setting_;
  QAction* open_;
  AutomationWindow* automation_ = nullptr;
};

}  // namespace quorvel
