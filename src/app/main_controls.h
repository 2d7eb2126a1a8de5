#pragma once

// Every control of the main window, built in its design state: kind, name
// (also its objectName), container, place, texts and list items. The window
// wires them to the parts; nothing here handles an event.

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

#include "transmit/mode_send.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QWidget;
QT_END_NAMESPACE

namespace quorvel {

class BalloonTip;
class ClickLabel;
class EditableComboBox;
class LogView;
class LongTextLineEdit;
class PeriodTimer;
class PortList;
class RulerStrip;
class ShapeIndicator;

struct MainControls {
  // On the window.
  LongTextLineEdit* send_edit = nullptr;
  QPushButton* send_button = nullptr;
  RulerStrip* ruler = nullptr;
  LogView* log_view = nullptr;
  QGroupBox* port_group = nullptr;
  QGroupBox* option_group = nullptr;
  QGroupBox* auto_group = nullptr;
  QStatusBar* status_bar = nullptr;
  QLabel* status_panels[3] = {};
  QLabel* hotkey_label = nullptr;

  // In port_group: the port settings.
  QLabel* port_label = nullptr;
  PortList* port_list = nullptr;
  QLabel* baud_label = nullptr;
  QComboBox* baud_list = nullptr;
  QLabel* parity_label = nullptr;
  QComboBox* parity_list = nullptr;
  QLabel* data_bits_label = nullptr;
  QComboBox* data_bits_list = nullptr;
  QLabel* stop_bits_label = nullptr;
  QComboBox* stop_bits_list = nullptr;
  ShapeIndicator* port_lamp = nullptr;
  QPushButton* open_button = nullptr;

  // In option_group: the options.
  QWidget* send_mode_box = nullptr;
  QRadioButton* hex_send_button = nullptr;
  QRadioButton* text_send_button = nullptr;
  QWidget* display_mode_box = nullptr;
  QRadioButton* hex_display_button = nullptr;
  QRadioButton* text_display_button = nullptr;
  QCheckBox* crc_check = nullptr;
  QCheckBox* crc_low_first_check = nullptr;
  QCheckBox* wrap_check = nullptr;
  QLineEdit* wrap_interval_edit = nullptr;
  QCheckBox* on_top_check = nullptr;
  QCheckBox* enter_send_check = nullptr;
  QPushButton* clear_button = nullptr;
  QPushButton* save_button = nullptr;

  // In auto_group: the automatic sender.
  QPlainTextEdit* send_list_edit = nullptr;
  ClickLabel* copy_list_label = nullptr;
  QLabel* interval_label = nullptr;
  EditableComboBox* interval_list = nullptr;
  QCheckBox* loop_check = nullptr;
  ShapeIndicator* auto_lamp = nullptr;
  QPushButton* auto_button = nullptr;

  // Without a visible body. The serial port port_ is with the serial link.
  PeriodTimer* auto_send_timer = nullptr;
  PeriodTimer* wrap_timer = nullptr;
  BalloonTip* balloon = nullptr;
};

// Builds every control on `window` (the central widget, the status bar and
// the components without a body included) and returns them. The port list
// holds COM1 to COM30; no list has a selection the user would see before
// the settings are read.
MainControls BuildMainControls(QMainWindow& window);

// The usual text of the status bar's third panel.
QString WelcomeText();

// A list whose selected index the settings file keeps: the decimal text of
// the index under `key` in `section` (GBK names), `default_index` when the
// file has none.
struct PersistedList {
  QComboBox* list;
  std::string section;
  std::string key;
  std::string default_index;
};

// The five line-setting lists and the interval list, with their keys
// (window_settings.h, module_settings.h).
std::vector<PersistedList> PersistedLists(const MainControls& controls);

}  // namespace quorvel
