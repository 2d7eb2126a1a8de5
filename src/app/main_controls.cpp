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
#include "platform/long_text_line_edit.h"
#include "platform/period_timer.h"
#include "platform/place_control.h"
#include "platform/ruler_strip.h"
#include "platform/shape_indicator.h"
#include "serial/port_list.h"
#include "tools/module_settings.h"

namespace quorvel {
namespace {

// The port list offers COM1 to COM30.
constexpr int kPortCount = 30;

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QComboBox* MakeList(QWidget* parent, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->setEditable(false);
  list->addItems(items);
  return list;
}

void BuildStatusBar(QMainWindow& window, MainControls& c) {
  c.状态条1 = new QStatusBar(&window);
  c.状态条1->setObjectName(QStringLiteral("状态条1"));
  window.setStatusBar(c.状态条1);
  struct Panel {
    int width;
    QString text;
    QString tip;
  };
  const Panel panels[3] = {
      {60, QStringLiteral("RX:0"), QStringLiteral("接收字节数")},
      {60, QStringLiteral("TX:0"), QStringLiteral("发送字节数")},
      {800, WelcomeText(), QString()},
  };
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel(panels[i].text, c.状态条1);
    panel->setObjectName(QStringLiteral("panel%1").arg(i));
    panel->setToolTip(panels[i].tip);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(3);
    if (i < 2) {
      panel->setFixedWidth(panels[i].width);
    } else {
      // The last panel runs past the window's edge; it must not make the
      // window wider than its design size, and it gives way to a counter
      // panel that widens.
      panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      panel->setMaximumWidth(panels[i].width);
    }
    c.状态条1->addWidget(panel, i < 2 ? 0 : 1);
    c.状态条1_面板[i] = panel;
  }
}

}  // namespace


QString WelcomeText() { return QStringLiteral("欢迎使用Quorvel串口调试v2.31"); }

MainControls BuildMainControls(QMainWindow& window) {
  MainControls c;
  window.setFont(SongTiFont(12));

  auto* client = new QWidget(&window);
  client->setObjectName(QStringLiteral("client"));
  window.setCentralWidget(client);

  c.编辑框_发送 =
      PlaceControl(new LongTextLineEdit(QStringLiteral("01 03 10 00 00 25"), client), u"编辑框_发送", 2, 4, 502, 24);
  c.编辑框_发送->setFont(SongTiFont(16));
  // What the user pastes is what is sent: no cut at QLineEdit's default
  // 32,767 characters.
  c.编辑框_发送->setMaxLength(std::numeric_limits<int>::max());
  SetTextColour(c.编辑框_发送, QPalette::Text, QColor(0, 0, 128));
  c.按钮_发送 = PlaceControl(new QPushButton(QStringLiteral("发送"), client), u"按钮_发送", 531, 4, 52, 24);
  c.图片框1 = PlaceControl(new RulerStrip(client), u"图片框1", 2, 32, 2000, 12);
  c.超级编辑框1 = PlaceControl(new LogView(client), u"超级编辑框1", 1, 45, 583, 379);
  c.分组框1 = PlaceControl(new QGroupBox(client), u"分组框1", 587, 2, 131, 174);
  c.分组框3 = PlaceControl(new QGroupBox(client), u"分组框3", 587, 173, 131, 251);
  c.分组框2 = PlaceControl(new QGroupBox(client), u"分组框2", 2, 427, 718, 61);
  c.标签 = PlaceControl(new QLabel(QStringLiteral("标签"), client), u"标签", 0, 0, 0, 0);
  c.标签->hide();

  // The port settings.
  c.端口标签 = PlaceControl(new QLabel(QStringLiteral("端口号"), c.分组框1), u"端口标签", 11, 11, 40, 24);
  c.组合框_端口 = PlaceControl(new PortList(c.分组框1), u"组合框_端口", 55, 13, 60, 20);
  for (int n = 1; n <= kPortCount; ++n) c.组合框_端口->addItem(QStringLiteral("COM%1").arg(n));
  c.波特率标签 = PlaceControl(new QLabel(QStringLiteral("波特率"), c.分组框1), u"波特率标签", 11, 34, 40, 24);
  c.组合框_波特率 = PlaceControl(
      MakeList(c.分组框1, {QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200"), QStringLiteral("2400"),
                           QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                           QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")}),
      u"组合框_波特率", 55, 36, 60, 20);
  c.校验位标签 = PlaceControl(new QLabel(QStringLiteral("校验位"), c.分组框1), u"校验位标签", 11, 57, 40, 24);
  c.组合框_校验位 = PlaceControl(MakeList(c.分组框1, {QStringLiteral("N 无"), QStringLiteral("O 奇"), QStringLiteral("E 偶"),
                                               QStringLiteral("M 标志"), QStringLiteral("S 空白")}),
                          u"组合框_校验位", 55, 59, 60, 20);
  c.数据位标签 = PlaceControl(new QLabel(QStringLiteral("数据位"), c.分组框1), u"数据位标签", 11, 80, 40, 24);
  c.组合框_数据位 = PlaceControl(MakeList(c.分组框1, {QStringLiteral("8"), QStringLiteral("7"), QStringLiteral("6")}),
                          u"组合框_数据位", 55, 82, 60, 20);
  c.停止位标签 = PlaceControl(new QLabel(QStringLiteral("停止位"), c.分组框1), u"停止位标签", 11, 103, 40, 24);
  c.组合框_停止位 = PlaceControl(MakeList(c.分组框1, {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")}),
                          u"组合框_停止位", 55, 105, 60, 20);
  c.串口状态外形框 = PlaceControl(new ShapeIndicator(c.分组框1), u"串口状态外形框", 21, 137, 20, 20);
  c.按钮_打开串口 = PlaceControl(new QPushButton(QStringLiteral("打开串口"), c.分组框1), u"按钮_打开串口", 55, 133, 60, 29);

  // The options. Each picture box holds one group of exclusive radio buttons.
  c.图片框2 = PlaceControl(new QWidget(c.分组框3), u"图片框2", 3, 9, 121, 50);
  c.单选框_16发送 = PlaceControl(new QRadioButton(QStringLiteral("16进制发送"), c.图片框2), u"单选框_16发送", 9, 2, 96, 24);
  c.单选框_16发送->setChecked(true);
  c.单选框_ASCII发送 =
      PlaceControl(new QRadioButton(QStringLiteral("ASCII码发送"), c.图片框2), u"单选框_ASCII发送", 9, 24, 96, 24);
  c.图片框3 = PlaceControl(new QWidget(c.分组框3), u"图片框3", 3, 64, 121, 50);
  c.单选框_16显示 = PlaceControl(new QRadioButton(QStringLiteral("16进制显示"), c.图片框3), u"单选框_16显示", 9, 2, 96, 24);
  c.单选框_16显示->setChecked(true);
  c.单选框_ASCII显示 =
      PlaceControl(new QRadioButton(QStringLiteral("ASCII码显示"), c.图片框3), u"单选框_ASCII显示", 9, 24, 96, 24);
  SetTextColour(c.单选框_16显示, QPalette::WindowText, QColor(128, 128, 128));
  SetTextColour(c.单选框_ASCII显示, QPalette::WindowText, QColor(128, 128, 128));
  c.CRC选择框 = PlaceControl(new QCheckBox(QStringLiteral("CRC16校验"), c.分组框3), u"CRC选择框", 13, 121, 88, 16);
  c.CRC选择框->setChecked(true);
  c.CRC反 = PlaceControl(new QCheckBox(QStringLiteral("反"), c.分组框3), u"CRC反", 91, 121, 30, 16);
  c.选择框_自动换行 = PlaceControl(new QCheckBox(QStringLiteral("自动换行"), c.分组框3), u"选择框_自动换行", 12, 142, 71, 16);
  c.编辑框1 = PlaceControl(new QLineEdit(QStringLiteral("50"), c.分组框3), u"编辑框1", 90, 141, 30, 16);
  c.编辑框1->setAlignment(Qt::AlignCenter);
  c.窗口最前选择框 =
      PlaceControl(new QCheckBox(QStringLiteral("窗口总在最前"), c.分组框3), u"窗口最前选择框", 12, 167, 100, 16);
  c.回车发送选择框 =
      PlaceControl(new QCheckBox(QStringLiteral("按回车键发送"), c.分组框3), u"回车发送选择框", 12, 186, 100, 16);
  SetTextColour(c.窗口最前选择框, QPalette::WindowText, QColor(0, 136, 255));
  SetTextColour(c.回车发送选择框, QPalette::WindowText, QColor(0, 136, 255));
  c.清除显示按钮 = PlaceControl(new QPushButton(QStringLiteral("清除"), c.分组框3), u"清除显示按钮", 11, 210, 52, 28);
  c.按钮_保存 = PlaceControl(new QPushButton(QStringLiteral("保存"), c.分组框3), u"按钮_保存", 69, 210, 52, 28);

  // The automatic sender.
  c.编辑框_循环 = PlaceControl(new QPlainTextEdit(c.分组框2), u"编辑框_循环", 4, 11, 378, 43);
  c.编辑框_循环->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  c.编辑框_循环->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  c.透明标签1 = PlaceControl(new ClickLabel(QStringLiteral("↑"), c.分组框2), u"透明标签1", 383, 11, 24, 43);
  {
    QFont arrow = c.透明标签1->font();
    arrow.setPixelSize(24);
    c.透明标签1->setFont(arrow);
  }
  c.透明标签1->setAlignment(Qt::AlignCenter);
  c.透明标签1->setCursor(Qt::PointingHandCursor);
  c.标签_间隔毫秒 = PlaceControl(new QLabel(QStringLiteral("间隔毫秒："), c.分组框2), u"标签_间隔毫秒", 415, 23, 56, 20);
  // A typed value is only text: it never becomes an item, is not completed
  // from the items and is no choice of an item, neither at Enter nor when
  // the box is left.
  c.组合框_毫秒 = PlaceControl(new EditableComboBox(c.分组框2), u"组合框_毫秒", 472, 23, 48, 20);
  c.组合框_毫秒->addItems({QStringLiteral("200"), QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("500"),
                           QStringLiteral("600"), QStringLiteral("800"), QStringLiteral("900")});
  c.选择框_循环 = PlaceControl(new QCheckBox(QStringLiteral("循环"), c.分组框2), u"选择框_循环", 536, 25, 46, 16);
  c.外形框_自动发送 = PlaceControl(new ShapeIndicator(c.分组框2), u"外形框_自动发送", 601, 23, 20, 20);
  c.按钮_自动发送 = PlaceControl(new QPushButton(QStringLiteral("自动发送"), c.分组框2), u"按钮_自动发送", 631, 17, 77, 32);

  c.时钟甲型发送 = new PeriodTimer(&window);
  c.时钟甲型发送->setObjectName(QStringLiteral("时钟甲型发送"));
  c.时钟_换行 = new PeriodTimer(&window);
  c.时钟_换行->setObjectName(QStringLiteral("时钟_换行"));
  c.气球提示框1 = new BalloonTip(&window);
  c.气球提示框1->setObjectName(QStringLiteral("气球提示框1"));

  BuildStatusBar(window, c);
  return c;
}

std::vector<PersistedList> PersistedLists(const MainControls& c) {
  namespace window = window_settings;
  const std::string& port = window::kPortSection;
  return {
      {c.组合框_端口, port, window::kPort, "0"},
      {c.组合框_波特率, port, window::kBaudRate, "5"},
      {c.组合框_校验位, port, window::kParity, "0"},
      {c.组合框_数据位, port, window::kDataBits, "0"},
      {c.组合框_停止位, port, window::kStopBits, "0"},
      {c.组合框_毫秒, module_settings::kSection, module_settings::kInterval, "3"},
  };
}

}  // namespace quorvel
