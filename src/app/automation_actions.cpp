/*
 * Bridges the automation window to the rest of the program: as a TrafficConsumer it passes each
 * received batch to the window, and as its AutomationHost it sends through PortAccess, drives the
 * serial port's control lines, writes script lines to the log, and reads and writes settings. The
 * constructor registers with the traffic, makes the action and the window, and gives the window
 * its file choosers and a writer that saves behind a progress window and reports failures.
 */
#include "app/automation_actions.h"

#include <QAction>
#include <QTimer>
#include <QWidget>

#include "app/program_state.h"
#include "automation/automation_window.h"
#include "engine/hex_frame.h"
#include "log/log_view.h"
#include "platform/busy_progress.h"
#include "platform/file_writer.h"
#include "platform/kept_file_dialog.h"
#include "platform/message_box.h"
#include "serial/serial_port.h"
#include "transmit/mode_send.h"

namespace quorvel {
namespace {

// One non-native dialog serves both opening and saving; save picks the accept and file modes, and
// an empty result means a cancel.
QString ChooseScript(QWidget* parent, bool save) {
  const QStringList files = ExecKeptFileDialog(
      parent, QStringLiteral("脚本文件对话框"), [](QWidget* owner) { return new QFileDialog(owner); },
      [save](QFileDialog& dialog) {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setWindowTitle(save ? QStringLiteral("保存脚本") : QStringLiteral("打开脚本"));
        dialog.setNameFilters({QStringLiteral("Lua脚本 (*.lua)"), QStringLiteral("所有文件 (*)")});
      });
  return files.isEmpty() ? QString() : files.constFirst();
}

}  // namespace

AutomationActions::AutomationActions(QWidget* window, Traffic& traffic, const PortAccess& port, SerialPort* serial,
                                     LogView* log, ProgramState& state, SettingsWriter write_setting)
    : QObject(window),
      port_(port),
      serial_(serial),
      log_(log),
      state_(state),
      write_setting_(std::move(write_setting)) {
  setObjectName(QStringLiteral("automationActions"));
  traffic.AddConsumer(this, this);
  // The action lives as long as the window, so that tests and shortcuts
  // reach it whether the menu is open or not.
  open_ = new QAction(QStringLiteral("自动化..."), this);
  open_->setObjectName(QStringLiteral("动作_自动化"));
  connect(open_, &QAction::triggered, this, &AutomationActions::Show);

  // The window holds *this as its host, so it must not outlive this object, which the destructor
  // ensures.
  automation_ = new AutomationWindow(*this, window);
  automation_->SetOpenChooser([](QWidget* parent) { return ChooseScript(parent, false); });
  automation_->SetSaveChooser([](QWidget* parent) { return ChooseScript(parent, true); });
  automation_->SetFileWriter([this](QString path, std::string bytes) {
    int error_number = 0;
    bool written = false;
    {
      // The braces close the progress window before any failure message is shown.
      BusyProgress progress(automation_, QStringLiteral("正在保存……"));
      written = WriteFile(path, bytes, &progress, &error_number);
    }
    if (!written) ShowMessage(automation_, QStringLiteral("保存失败！") + FileErrorText(error_number), QStringLiteral("错误"));
  });
}

// The window is the main window's child, made after this object, and holds
// this host: it goes first.
AutomationActions::~AutomationActions() { delete automation_; }

void AutomationActions::Show() {
  automation_->show();
  automation_->raise();
  automation_->activateWindow();
}

void AutomationActions::Received(std::string_view bytes) { automation_->Received(bytes); }

bool AutomationActions::SendBytes(std::string_view bytes) {
  // A script's or a rule's send never opens the port: it fails, and says so.
  if (!port_.PortIsOpen() || !port_.PortSendBytes(bytes)) return false;
  state_.Counters.CountTx(static_cast<std::int64_t>(bytes.size()));
  // Shown as a send of the mode in force shows it: the frame's hex groups,
  // or the text.
  std::string shown;
  if (state_.Sending.mode == SendMode::kHex) {
    shown = HexGroups(bytes);
    // The last character of HexGroups' text is dropped, and an empty result stays empty.
    if (!shown.empty()) shown.pop_back();
  } else {
    shown.assign(bytes);
  }
  LogSent(*log_, shown, state_.TxStyle, &state_.Stamps);
  return true;
}

void AutomationActions::SetDtr(bool on) {
  // All control lines are read and only DTR is changed, so the other lines stay as they are.
  ControlLines lines = serial_->Control().Lines();
  lines.dtr = on;
  serial_->Control().SetControlLines(lines);
}

void AutomationActions::SetRts(bool on) {
  ControlLines lines = serial_->Control().Lines();
  lines.rts = on;
  serial_->Control().SetControlLines(lines);
}

bool AutomationActions::PulseReset() { return serial_->Control().PulseReset(); }

bool AutomationActions::SendBreak(int ms) {
  // The BREAK of the length asked for; the port menu's own length comes
  // back afterwards.
  ControlLines lines = serial_->Control().Lines();
  // The asked length must be set before SendBreak starts the break; the menu's length is restored
  // right after.
  const int menu_ms = lines.break_ms;
  lines.break_ms = ms;
  serial_->Control().SetControlLines(lines);
  const bool started = serial_->Control().SendBreak();
  lines.break_ms = menu_ms;
  serial_->Control().SetControlLines(lines);
  return started;
}

void AutomationActions::WriteLogLine(std::string_view text) {
  log_->AppendLine(text, state_.ScriptStyle);
  // Scrolls so that the newest script line is in view.
  log_->ScrollToEnd();
}

std::string AutomationActions::ReadSetting(std::string_view section, std::string_view key,
                                           std::string_view fallback) {
  // Reads go straight to the settings held in ProgramState, while writes go through the
  // write_setting_ given to the constructor.
  return state_.Settings.ReadSetting(section, key, fallback);
}

std::vector<std::optional<std::string>> AutomationActions::ReadSettings(std::string_view section,
                                                                      const std::vector<std::string>& keys) {
  return state_.Settings.ReadSettings(section, keys);
}

void AutomationActions::WriteSetting(std::string_view section, std::string_view key, std::string_view value) {
  write_setting_(section, key, value);
}

}  // namespace quorvel
