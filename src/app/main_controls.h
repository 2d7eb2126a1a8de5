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
  LongTextLineEdit* 编辑框_发送 = nullptr;
  QPushButton* 按钮_发送 = nullptr;
  RulerStrip* 图片框1 = nullptr;
  LogView* 超级编辑框1 = nullptr;
  QGroupBox* 分组框1 = nullptr;
  QGroupBox* 分组框3 = nullptr;
  QGroupBox* 分组框2 = nullptr;
  QStatusBar* 状态条1 = nullptr;
  QLabel* 状态条1_面板[3] = {};
  QLabel* 标签 = nullptr;

  // In 分组框1: the port settings.
  QLabel* 端口标签 = nullptr;
  PortList* 组合框_端口 = nullptr;
  QLabel* 波特率标签 = nullptr;
  QComboBox* 组合框_波特率 = nullptr;
  QLabel* 校验位标签 = nullptr;
  QComboBox* 组合框_校验位 = nullptr;
  QLabel* 数据位标签 = nullptr;
  QComboBox* 组合框_数据位 = nullptr;
  QLabel* 停止位标签 = nullptr;
  QComboBox* 组合框_停止位 = nullptr;
  ShapeIndicator* 串口状态外形框 = nullptr;
  QPushButton* 按钮_打开串口 = nullptr;

  // In 分组框3: the options.
  QWidget* 图片框2 = nullptr;
  QRadioButton* 单选框_16发送 = nullptr;
  QRadioButton* 单选框_ASCII发送 = nullptr;
  QWidget* 图片框3 = nullptr;
  QRadioButton* 单选框_16显示 = nullptr;
  QRadioButton* 单选框_ASCII显示 = nullptr;
  QCheckBox* CRC选择框 = nullptr;
  QCheckBox* CRC反 = nullptr;
  QCheckBox* 选择框_自动换行 = nullptr;
  QLineEdit* 编辑框1 = nullptr;
  QCheckBox* 窗口最前选择框 = nullptr;
  QCheckBox* 回车发送选择框 = nullptr;
  QPushButton* 清除显示按钮 = nullptr;
  QPushButton* 按钮_保存 = nullptr;

  // In 分组框2: the automatic sender.
  QPlainTextEdit* 编辑框_循环 = nullptr;
  ClickLabel* 透明标签1 = nullptr;
  QLabel* 标签_间隔毫秒 = nullptr;
  EditableComboBox* 组合框_毫秒 = nullptr;
  QCheckBox* 选择框_循环 = nullptr;
  ShapeIndicator* 外形框_自动发送 = nullptr;
  QPushButton* 按钮_自动发送 = nullptr;

  // Without a visible body. The serial port 端口1 is with the serial link.
  PeriodTimer* 时钟甲型发送 = nullptr;
  PeriodTimer* 时钟_换行 = nullptr;
  BalloonTip* 气球提示框1 = nullptr;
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
