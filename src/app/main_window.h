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
#include "transmit/port_access.h"

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace quorvel {

class CaptureActions;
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
  // action of the open button), PortSendText and PortSendBytes.
  const PortAccess& PortLink() const { return port_access_; }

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
  // Every choice the window keeps goes through here.
  void WriteSetting(std::string_view section, std::string_view key, std::string_view value);
  void Connect();
  void RunCreationHandler(std::string config_path);

  void OnWrapIntervalChanged();
  void OnAlwaysOnTopClicked();

  void ApplyLayout();
  void AlignRuler();
  MainLayoutRects CurrentLayoutRects() const;

  ProgramState state_;
  SavePathChooser choose_save_path_;
  bool layout_done_once_ = false;
  // What the third panel shows when it has nothing else to tell.
  QString idle_status_ = WelcomeText();
  // 727 x 536 outside, centred on the screen when first shown.
  OuterSize outer_size_{QSize(727, 536), OuterSize::Border::kResizable};

  // Every control, by its role.
  MainControls ui_;
  CounterPanels* counter_panels_ = nullptr;
  SettingsBinding* settings_ = nullptr;

  // The serial link, the receive path and the manual send with the Enter key.
  void WireSerialLink();
  // The device went away while open: the closed state and one message.
  void OnPortLost();
  // The third status-bar panel tells of a lost device that is waited for,
  // and for a while of its return.
  void ShowLinkStatus(PortSwitch::State state, bool by_device);
  void ShowWrapIntervalHint();
  void OnEnterSendClicked();
  void OnEnterKeyFeedback(QObject* receiver, int id);

  SerialPort* port_ = nullptr;
  EnterKeyService* enter_key_service_ = nullptr;
  PortSwitch* port_switch_ = nullptr;
  QTimer* link_status_shown_ = nullptr;
  // The sends a failed connect dropped, said after its reason.
  QString held_dropped_note_;
  std::unique_ptr<ReceiveDisplay> receive_display_;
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
  // Flow control, DTR and RTS, reset and BREAK, and the status lines.
  ControlLinesPanel* control_lines_ = nullptr;
  // The ports on other machines in the port list.
  NetworkPorts* network_ports_ = nullptr;
};

}  // namespace quorvel
