/*
 * Builds every widget of the main window in its design state and hands them back as one
 * MainControls of pointers, each owned by the Qt parent it was created under. BuildMainControls
 * fills the window's central widget group by group, then adds the bodiless timers and balloon and,
 * last, the status bar. The status bar's three labels land in status_panels in the order RX, TX,
 * message. PersistedLists pairs six of the lists with the settings keys and default indexes under
 * which their selected index is stored.
 */
#include "app/main_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <limits>

#include "app/window_settings.h"
#include "log/log_view.h"
#include "platform/balloon_tip.h"
#include "platform/cjk_font.h"
#include "platform/click_label.h"
#include "platform/editable_combo_box.h"
#include "platform/gbk_codec.h"
#include "platform/period_timer.h"
#include "platform/place_control.h"
#include "platform/ruler_strip.h"
#include "platform/shape_indicator.h"
#include "sendbox/long_text_line_edit.h"
#include "serial/network_address.h"
#include "serial/port_list.h"
#include "tools/module_settings.h"

namespace quorvel {
namespace {


// Works on a copy of the widget's own palette, so only this widget's `role` changes and other
// roles keep what the style gave them.
void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// A fixed-choice list: the user picks one of `items` and cannot type.
QComboBox* MakeList(QWidget* parent, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->setEditable(false);
  list->addItems(items);
  return list;
}

// The panels are created in order and stored in status_panels[0..2]: RX count, TX count, then the
// message panel that StatusLine drives.
void BuildStatusBar(QMainWindow& window, MainControls& c) {
  c.status_bar = new QStatusBar(&window);
  c.status_bar->setObjectName(QStringLiteral("状态条1"));
  window.setStatusBar(c.status_bar);
  struct Panel {
    int width;
    QString text;
    QString tip;
  };
  // The two counter panels are 60 px each; the third's 800 is only a maximum, not a fixed width.
  const Panel panels[3] = {
      {60, QStringLiteral("RX:0"), QStringLiteral("接收字节数")},
      {60, QStringLiteral("TX:0"), QStringLiteral("发送字节数")},
      {800, WelcomeText(), QString()},
  };
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel(panels[i].text, c.status_bar);
    panel->setObjectName(QStringLiteral("panel%1").arg(i));
    panel->setToolTip(panels[i].tip);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(3);
    // The counters keep their fixed width and stretch 0, while the message panel gets stretch 1
    // and so takes whatever room is left.
    if (i < 2) {
      panel->setFixedWidth(panels[i].width);
    } else {
      // The last panel runs past the window's edge; it must not make the
      // window wider than its design size, and it gives way to a counter
      // panel that widens.
      panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      panel->setMaximumWidth(panels[i].width);
    }
    c.status_bar->addWidget(panel, i < 2 ? 0 : 1);
    c.status_panels[i] = panel;
  }
}

}  // namespace


// This same text is the third panel's initial text and the idle text that StatusLine returns to.
QString WelcomeText() { return QStringLiteral("欢迎使用Quorvel串口调试v2.31"); }

// Sets the window's base font first, so every control created after it inherits 12-point SongTi
// unless it sets its own.
MainControls BuildMainControls(QMainWindow& window) {
  MainControls c;
  window.setFont(SongTiFont(12));

  // Every top-level control below is a child of this central widget; the group boxes then parent
  // their own contents.
  auto* client = new QWidget(&window);
  client->setObjectName(QStringLiteral("client"));
  window.setCentralWidget(client);

  // The design text is a sample command in hexadecimal, because the hex-send button below starts
  // checked.
  c.send_edit =
      PlaceControl(new LongTextLineEdit(QStringLiteral("01 03 10 00 00 25"), client), u"编辑框_发送", 2, 4, 502, 24);
  c.send_edit->setFont(SongTiFont(16));
  // What the user pastes is what is sent: no cut at QLineEdit's default
  // 32,767 characters.
  c.send_edit->setMaxLength(std::numeric_limits<int>::max());
  SetTextColour(c.send_edit, QPalette::Text, QColor(0, 0, 128));
  c.send_button = PlaceControl(new QPushButton(QStringLiteral("发送"), client), u"按钮_发送", 531, 4, 52, 24);
  // The 2000-wide strip is wider than the window; ApplyLayout and AlignRuler in the window later
  // place it and align its marks over the log's hex columns.
  c.ruler = PlaceControl(new RulerStrip(client), u"图片框1", 2, 32, 2000, 12);
  c.log_view = PlaceControl(new LogView(client), u"超级编辑框1", 1, 45, 583, 379);
  c.port_group = PlaceControl(new QGroupBox(client), u"分组框1", 587, 2, 131, 174);
  c.option_group = PlaceControl(new QGroupBox(client), u"分组框3", 587, 173, 131, 251);
  c.auto_group = PlaceControl(new QGroupBox(client), u"分组框2", 2, 427, 718, 61);
  // Zero-sized and hidden, this label is never seen: the window registers the Enter key against it
  // and accepts a key report only when its receiver is this label.
  c.hotkey_label = PlaceControl(new QLabel(QStringLiteral("标签"), client), u"标签", 0, 0, 0, 0);
  c.hotkey_label->hide();

  // The port settings.
  c.port_label = PlaceControl(new QLabel(QStringLiteral("端口号"), c.port_group), u"端口标签", 11, 11, 40, 24);
  c.port_list = PlaceControl(new PortList(c.port_group), u"组合框_端口", 55, 13, 60, 20);
  // Only the local names COM1 up to kLocalPortCount go in here; ports on other machines are added
  // after them by NetworkPorts.
  for (int n = 1; n <= kLocalPortCount; ++n) c.port_list->addItem(QStringLiteral("COM%1").arg(n));
  c.baud_label = PlaceControl(new QLabel(QStringLiteral("波特率"), c.port_group), u"波特率标签", 11, 34, 40, 24);
  // Index 5 of these ten rates is "9600", which is the default that PersistedLists gives the baud
  // list.
  c.baud_list = PlaceControl(
      MakeList(c.port_group, {QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200"), QStringLiteral("2400"),
                           QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                           QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")}),
      u"组合框_波特率", 55, 36, 60, 20);
  c.parity_label = PlaceControl(new QLabel(QStringLiteral("校验位"), c.port_group), u"校验位标签", 11, 57, 40, 24);
  // The first character of each item names the parity (N, O, E, M, S) and the Chinese word
  // describes it.
  c.parity_list = PlaceControl(MakeList(c.port_group, {QStringLiteral("N 无"), QStringLiteral("O 奇"), QStringLiteral("E 偶"),
                                               QStringLiteral("M 标志"), QStringLiteral("S 空白")}),
                          u"组合框_校验位", 55, 59, 60, 20);
  c.data_bits_label = PlaceControl(new QLabel(QStringLiteral("数据位"), c.port_group), u"数据位标签", 11, 80, 40, 24);
  c.data_bits_list = PlaceControl(MakeList(c.port_group, {QStringLiteral("8"), QStringLiteral("7"), QStringLiteral("6")}),
                          u"组合框_数据位", 55, 82, 60, 20);
  c.stop_bits_label = PlaceControl(new QLabel(QStringLiteral("停止位"), c.port_group), u"停止位标签", 11, 103, 40, 24);
  c.stop_bits_list = PlaceControl(MakeList(c.port_group, {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")}),
                          u"组合框_停止位", 55, 105, 60, 20);
  c.port_lamp = PlaceControl(new ShapeIndicator(c.port_group), u"串口状态外形框", 21, 137, 20, 20);
  c.open_button = PlaceControl(new QPushButton(QStringLiteral("打开串口"), c.port_group), u"按钮_打开串口", 55, 133, 60, 29);

  // The options. Each picture box holds one group of exclusive radio buttons.
  c.send_mode_box = PlaceControl(new QWidget(c.option_group), u"图片框2", 3, 9, 121, 50);
  // Each pair of radio buttons has its own parent widget, so Qt's auto-exclusivity keeps the send
  // pair and the display pair independent of each other.
  c.hex_send_button = PlaceControl(new QRadioButton(QStringLiteral("16进制发送"), c.send_mode_box), u"单选框_16发送", 9, 2, 96, 24);
  // The design state is hex send, hex display and CRC16 on, which matches the sample command in
  // the send box.
  c.hex_send_button->setChecked(true);
  c.text_send_button =
      PlaceControl(new QRadioButton(QStringLiteral("ASCII码发送"), c.send_mode_box), u"单选框_ASCII发送", 9, 24, 96, 24);
  c.display_mode_box = PlaceControl(new QWidget(c.option_group), u"图片框3", 3, 64, 121, 50);
  c.hex_display_button = PlaceControl(new QRadioButton(QStringLiteral("16进制显示"), c.display_mode_box), u"单选框_16显示", 9, 2, 96, 24);
  c.hex_display_button->setChecked(true);
  c.text_display_button =
      PlaceControl(new QRadioButton(QStringLiteral("ASCII码显示"), c.display_mode_box), u"单选框_ASCII显示", 9, 24, 96, 24);
  SetTextColour(c.hex_display_button, QPalette::WindowText, QColor(128, 128, 128));
  SetTextColour(c.text_display_button, QPalette::WindowText, QColor(128, 128, 128));
  c.crc_check = PlaceControl(new QCheckBox(QStringLiteral("CRC16校验"), c.option_group), u"CRC选择框", 13, 121, 88, 16);
  c.crc_check->setChecked(true);
  c.crc_low_first_check = PlaceControl(new QCheckBox(QStringLiteral("反"), c.option_group), u"CRC反", 91, 121, 30, 16);
  c.wrap_check = PlaceControl(new QCheckBox(QStringLiteral("自动换行"), c.option_group), u"选择框_自动换行", 12, 142, 71, 16);
  // "50" matches the default that RestoreSettings reads for the wrap interval; when the stored
  // text equals it, the window calls the change handler itself, because setText would not fire.
  c.wrap_interval_edit = PlaceControl(new QLineEdit(QStringLiteral("50"), c.option_group), u"编辑框1", 90, 141, 30, 16);
  c.wrap_interval_edit->setAlignment(Qt::AlignCenter);
  c.on_top_check =
      PlaceControl(new QCheckBox(QStringLiteral("窗口总在最前"), c.option_group), u"窗口最前选择框", 12, 167, 100, 16);
  c.enter_send_check =
      PlaceControl(new QCheckBox(QStringLiteral("按回车键发送"), c.option_group), u"回车发送选择框", 12, 186, 100, 16);
  SetTextColour(c.on_top_check, QPalette::WindowText, QColor(0, 136, 255));
  SetTextColour(c.enter_send_check, QPalette::WindowText, QColor(0, 136, 255));
  c.clear_button = PlaceControl(new QPushButton(QStringLiteral("清除"), c.option_group), u"清除显示按钮", 11, 210, 52, 28);
  c.save_button = PlaceControl(new QPushButton(QStringLiteral("保存"), c.option_group), u"按钮_保存", 69, 210, 52, 28);

  // The automatic sender.
  c.send_list_edit = PlaceControl(new QPlainTextEdit(c.auto_group), u"编辑框_循环", 4, 11, 378, 43);
  c.send_list_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  c.send_list_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  c.copy_list_label = PlaceControl(new ClickLabel(QStringLiteral("↑"), c.auto_group), u"透明标签1", 383, 11, 24, 43);
  {
    // Changes the pixel size on a copy of the label's font, so only the arrow is drawn at 24 px.
    QFont arrow = c.copy_list_label->font();
    arrow.setPixelSize(24);
    c.copy_list_label->setFont(arrow);
  }
  c.copy_list_label->setAlignment(Qt::AlignCenter);
  c.copy_list_label->setCursor(Qt::PointingHandCursor);
  c.interval_label = PlaceControl(new QLabel(QStringLiteral("间隔毫秒："), c.auto_group), u"标签_间隔毫秒", 415, 23, 56, 20);
  // A typed value is only text: it never becomes an item, is not completed
  // from the items and is no choice of an item, neither at Enter nor when
  // the box is left.
  c.interval_list = PlaceControl(new EditableComboBox(c.auto_group), u"组合框_毫秒", 472, 23, 48, 20);
  // Index 3 of these seven is "500", which is the stored default for this list.
  c.interval_list->addItems({QStringLiteral("200"), QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("500"),
                           QStringLiteral("600"), QStringLiteral("800"), QStringLiteral("900")});
  c.loop_check = PlaceControl(new QCheckBox(QStringLiteral("循环"), c.auto_group), u"选择框_循环", 536, 25, 46, 16);
  c.auto_lamp = PlaceControl(new ShapeIndicator(c.auto_group), u"外形框_自动发送", 601, 23, 20, 20);
  c.auto_button = PlaceControl(new QPushButton(QStringLiteral("自动发送"), c.auto_group), u"按钮_自动发送", 631, 17, 77, 32);

  // Both timers and the balloon are parented to the window, not to the central widget, because
  // they have no place on screen.
  c.auto_send_timer = new PeriodTimer(&window);
  c.auto_send_timer->setObjectName(QStringLiteral("时钟甲型发送"));
  c.wrap_timer = new PeriodTimer(&window);
  c.wrap_timer->setObjectName(QStringLiteral("时钟_换行"));
  c.balloon = new BalloonTip(&window);
  c.balloon->setObjectName(QStringLiteral("气球提示框1"));

  // The status bar is built after the central widget, and WelcomeText fills its third panel.
  BuildStatusBar(window, c);
  return c;
}

// The window binds these lists to the settings file, so each selection is restored at start and
// written back when it changes.
std::vector<PersistedList> PersistedLists(const MainControls& c) {
  namespace window = window_settings;
  const std::string& port = window::kPortSection;
  // The five line lists share the port section, while the interval list is stored under the module
  // settings section. Defaults trace as port "0" to COM1, baud "5" to 9600, parity "0" to "N 无",
  // data bits "0" to 8, stop bits "0" to 1, and interval "3" to 500.
  return {
      {c.port_list, port, window::kPort, "0"},
      {c.baud_list, port, window::kBaudRate, "5"},
      {c.parity_list, port, window::kParity, "0"},
      {c.data_bits_list, port, window::kDataBits, "0"},
      {c.stop_bits_list, port, window::kStopBits, "0"},
      {c.interval_list, module_settings::kSection, module_settings::kInterval, "3"},
  };
}

}  // namespace quorvel
