#pragma once

// The program's one main window: every control of the working surface, the
// program-wide state, and the wiring between the parts.

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/main_controls.h"
#include "app/program_state.h"
#include "platform/outer_size.h"
#include "app/port_switch.h"
#include "settings/settings_store.h"
#include "transmit/port_access.h"

namespace quorvel {

class AutomationActions;
class CaptureActions;
class PlotterActions;
class TransferActions;
class ModuleAnswers;
class ControlLinesPanel;
class CounterPanels;
class NetworkPorts;
class SettingsBinding;
struct MainLayoutRects;

// The serial link, the receive path and the manual send.
class EnterKeyService;
class ReceiveDisplay;
class SendAction;
class SerialPort;
class StatusLine;
class Traffic;

// The automatic sender and the module tools.
class AutoSender;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Asks the user for the path to save the log to; empty for a cancel.
  using SavePathChooser = std::function<QString(QWidget* parent)>;

  // Builds every control (BuildMainControls), then runs the creation
  // handler: the control skin, ConfigPath (`config_path`, by default
  // DefaultConfigPath()), the text styles and the choices restored from the
  // settings file.
  explicit MainWindow(QWidget* parent = nullptr);
  explicit MainWindow(std::string config_path, QWidget* parent = nullptr);
  ~MainWindow() override;

  ProgramState& State() { return state_; }
  const ProgramState& State() const { return state_; }

  // Add to TxCount / RxCount and show the new total in the status bar.
  void CountTx(std::int64_t n);
  void CountRx(std::int64_t n = 1);

  // The clear button (清除显示按钮): empties the log and both counters.
  void LogClear();
  // The save button (按钮_保存): writes the log's text to a file the user chooses.
  void LogSave();

  // Replaces the save dialog, e.g. by a test that answers it.
  void SetSavePathChooser(SavePathChooser chooser) { choose_save_path_ = std::move(chooser); }

  // What the senders need of the serial link: PortIsOpen, TogglePort (the
  // action of the open button), PortSendText and PortSendBytes (through the
  // traffic), PortIsConnecting.
  const PortAccess& Port() const { return port_access_; }

  // The one owner of the bytes in and out, for the parts that read or send.
  Traffic& PortTraffic() { return *traffic_; }

 signals:
  // The left mouse button went down on the line-wrap interval box,
  // the second press of a double click included.
  void wrapIntervalPressed();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Every choice the window keeps goes through here; the parts get it as a
  // SettingsWriter.
  void WriteSetting(std::string_view section, std::string_view key, std::string_view value);
  SettingsWriter Writer();
  // The counters' panels, the settings binding, the status line, the
  // option values and the window's own buttons.
  void WireControls();
  // The creation handler: the control skin, ConfigPath, the text styles and
  // the choices restored from the settings file.
  void RestoreSettings(std::string config_path);

  void OnWrapIntervalChanged();
  void OnAlwaysOnTopClicked();

  void ApplyLayout();
  void AlignRuler();
  MainLayoutRects CurrentLayoutRects() const;

  ProgramState state_;
  SavePathChooser choose_save_path_;
  bool layout_done_once_ = false;
  // 727 x 536 outside, centred on the screen when first shown.
  OuterSize outer_size_{QSize(727, 536), OuterSize::Border::kResizable};

  // Every control, by its role.
  MainControls ui_;
  CounterPanels* counter_panels_ = nullptr;
  SettingsBinding* settings_ = nullptr;
  // The third panel of the status bar.
  StatusLine* status_ = nullptr;

  // The serial link, the receive path and the manual send with the Enter key.
  void WireSerialLink();
  // The device went away while open: the closed state and one message.
  void OnPortLost();
  // The third status-bar panel tells of a lost device that is waited for,
  // and for a while of its return, of a connect under way and of why one
  // failed.
  void ShowLinkStatus(PortSwitch::State state, bool by_device);
  void ShowConnectFailed(const QString& why);
  void ShowHeldSendsDropped(qint64 bytes);
  void ShowWrapIntervalHint();
  void OnEnterSendClicked();
  void OnEnterKeyFeedback(QObject* receiver, int id);

  SerialPort* port_ = nullptr;
  Traffic* traffic_ = nullptr;
  EnterKeyService* enter_key_service_ = nullptr;
  PortSwitch* port_switch_ = nullptr;
  // The link's message on the status line, and the sends a failed connect
  // dropped, said after its reason.
  int link_message_ = 0;
  QString held_dropped_note_;
  ReceiveDisplay* receive_display_ = nullptr;
  std::unique_ptr<SendAction> send_action_;
  PortAccess port_access_;

  // The automatic sender, the module window and the selection radix tip.
  void WireAutoSender();
  void WireTools();
  // The log's context menu: find, the time stamps' option and the capture.
  void WireLogMenu();
  // OpenModuleWindow: the module window, modal, created afresh.
  void OpenModuleWindow();

  AutoSender* auto_sender_ = nullptr;
  // The capture to a file, offered in the log's context menu.
  CaptureActions* capture_ = nullptr;
  // The modules' answers to the polls, offered in the log's context menu.
  ModuleAnswers* answers_ = nullptr;
  // The plotter of numbers in received lines, and the answer rules and
  // scripts, offered in the log's context menu.
  PlotterActions* plotter_ = nullptr;
  AutomationActions* automation_ = nullptr;
  // File transfers, offered in the log's menu and the send button's.
  TransferActions* transfers_ = nullptr;
  // Flow control, DTR and RTS, reset and BREAK, and the status lines.
  ControlLinesPanel* control_lines_ = nullptr;
  // The ports on other machines in the port list.
  NetworkPorts* network_ports_ = nullptr;
};

}  // namespace quorvel
