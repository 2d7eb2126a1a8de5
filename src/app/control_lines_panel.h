#pragma once

// The port's control lines as the main window offers them, without moving a
// control: a menu on the port group (right mouse button) with the flow
// control, DTR and RTS, 复位 (a pulse on the reset line), BREAK and the
// lengths of both; and lamps at the right of the status bar while the port
// is open: DTR and RTS (a click toggles them), CTS, DSR, DCD and RI. The
// choices are kept in [端口] 流控, DTR, RTS, 复位线, 复位毫秒 and BREAK毫秒, each
// written only when the user changes it.

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

#include "serial/control_lines.h"

QT_BEGIN_NAMESPACE
class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QStatusBar;
QT_END_NAMESPACE

#include "settings/settings_store.h"

namespace quorvel {

class ClickLabel;
class SerialPort;
class StatusLine;

class ControlLinesPanel : public QObject {
  Q_OBJECT

 public:

  // Reads the choices from `settings` and hands them to `port`. `status`
  // tells of a port without modem lines.
  ControlLinesPanel(QWidget* window, QGroupBox* port_group, QStatusBar* status_bar, StatusLine* status,
                    SerialPort* port, const SettingsStore& settings, SettingsWriter write_setting);

  // The port opened or closed (a loss included); `by_device` when the
  // device's return opened it. An open by the user of a device without
  // modem lines is told of in the status bar for a few seconds.
  void PortOpenChanged(bool open, bool by_device);

  // Adds `action` at the end of the port group's menu.
  void AddMenuAction(QAction* action) { more_actions_.push_back(action); }

  // The lengths dialog, replaceable by a test: returns the lines with the
  // user's reset line and lengths, or nothing when cancelled.
  using AskLengths = std::function<std::optional<ControlLines>(const ControlLines& lines, QWidget* parent)>;
  void SetLengthsAsker(AskLengths ask) { ask_lengths_ = std::move(ask); }

 private:
  void Choose(const ControlLines& lines);
  void ShowChoice();
  void ShowLines(const ModemLines& lines);
  void Opened(bool modem_lines);
  void AskForLengths();

  QWidget* window_;
  StatusLine* status_;
  int no_lines_message_ = 0;  // the status line's message of a port without control lines
  SerialPort* port_;
  SettingsWriter write_setting_;
  AskLengths ask_lengths_;
  bool open_ = false;
  // The third panel's text before it told of a port without modem lines,
  // and the time it tells of it.

  QActionGroup* flow_group_;
  QAction* flow_actions_[3];
  QAction* dtr_action_;
  QAction* rts_action_;
  QAction* reset_action_;
  QAction* break_action_;
  QAction* lengths_action_;
  QList<QAction*> more_actions_;  // added by AddMenuAction
  // 灯_DTR, 灯_RTS, 灯_CTS, 灯_DSR, 灯_DCD, 灯_RI.
  ClickLabel* lamps_[6];
};

// The dialog 控制线设置: the reset line and the reset pulse's and the
// BREAK's lengths.
std::optional<ControlLines> AskControlLineLengths(const ControlLines& lines, QWidget* parent);

}  // namespace quorvel
