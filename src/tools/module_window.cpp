#include "tools/module_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "engine/gbk_text.h"
#include "platform/cjk_font.h"
#include "platform/editable_combo_box.h"
#include "platform/event_pause.h"
#include "platform/gbk_codec.h"
#include "platform/list_select.h"
#include "platform/place_control.h"
#include "platform/qt_colour.h"
#include "platform/ruler_strip.h"
#include "tools/frame_generator.h"
#include "tools/module_settings.h"

namespace quorvel {
namespace {

// Characters the user may type into an address box. Texts the program puts
// there, a stored "1000" among them, are shown whole.
constexpr int kAddressLength = 3;
constexpr std::uint32_t kOutputColour = 0x008000;  // dark green, 0x00BBGGRR

namespace keys = module_settings;

// The frame for address 233 with nine channels, shown until the first
// generation.
const QString kInitialOutput = QStringLiteral("E9 03 10 00 00 25 F9 97");

// A 16-pixel CJK face with the digits and the space equally wide, so that
// the frames' bytes stand in columns under the ruler.
QFont OutputFont() {
  QFont font = CjkMonoFont();
  font.setPixelSize(16);
  return font;
}

int IntegerValue(const QComboBox* box) { return TextToInteger(ToGbk(box->currentText())); }

}  // namespace

ModuleWindow::ModuleWindow(ModuleWindowHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      host_(host) {
  setWindowTitle(QStringLiteral("模块发送数据生成窗口"));
  setModal(true);
  BuildControls();
  // The controls speak in the main window's font. Under the program's style
  // sheet a font set on a window does not reach the controls inside a group
  // box, so each of them is given it.
  if (parent != nullptr) {
    setFont(parent->font());
    分组框2->setFont(parent->font());
    for (QWidget* control : 分组框2->findChildren<QWidget*>()) control->setFont(parent->font());
  }
  outer_size_.Apply(this);
  ModuleWindowInit();
  Connect();
}

ModuleWindow::~ModuleWindow() {
  // The focus leaving the boxes while the window goes reaches nothing.
  for (EditableComboBox* box : {组合框_地址起, 组合框_地址终}) box->disconnect(this);
}

void ModuleWindow::BuildControls() {
  图片框1 = PlaceControl(new RulerStrip(this), u"图片框1", 5, 3, 2000, 12);

  编辑框1 = PlaceControl(new QPlainTextEdit(this), u"编辑框1", 4, 16, 608, 389);
  编辑框1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  编辑框1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  编辑框1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  编辑框1->setFont(OutputFont());
  QPalette palette = 编辑框1->palette();
  palette.setColor(QPalette::Text, ToQColor(kOutputColour));
  palette.setColor(QPalette::Base, Qt::white);
  编辑框1->setPalette(palette);
  编辑框1->setPlainText(kInitialOutput);

  分组框2 = PlaceControl(new QGroupBox(this), u"分组框2", 2, 413, 614, 50);
  // The address boxes cover the ten spaces between "：" and "至".
  标签_发送地址 = PlaceControl(new QLabel(QStringLiteral("发送地址：          至"), 分组框2), u"标签_发送地址", 12, 17, 141, 20);
  组合框_地址起 = PlaceControl(new EditableComboBox(分组框2), u"组合框_地址起", 77, 17, 53, 20);
  组合框_地址终 = PlaceControl(new EditableComboBox(分组框2), u"组合框_地址终", 148, 17, 53, 20);
  for (EditableComboBox* box : {组合框_地址起, 组合框_地址终}) {
    box->SetTypingLimit(kAddressLength);
    box->ShowText(QStringLiteral("0"));
  }
  组合框_路数 = PlaceControl(new QComboBox(分组框2), u"组合框_路数", 222, 17, 48, 20);
  组合框_路数->addItems({QStringLiteral("1路"), QStringLiteral("4路"), QStringLiteral("9路")});
  组合框_路数->setCurrentIndex(2);
  组合框_模块类型 = PlaceControl(new QComboBox(分组框2), u"组合框_模块类型", 286, 17, 74, 20);
  组合框_模块类型->addItems({FromGbk(kModuleTypeA), FromGbk(kModuleTypeB)});
  组合框_模块类型->setCurrentIndex(0);
  按钮_生成 = PlaceControl(new QPushButton(QStringLiteral("生成数据"), 分组框2), u"按钮_生成", 410, 12, 77, 32);
  按钮_加入 = PlaceControl(new QPushButton(QStringLiteral("加入"), 分组框2), u"按钮_加入", 495, 12, 50, 32);
  按钮_关闭 = PlaceControl(new QPushButton(QStringLiteral("关闭"), 分组框2), u"按钮_关闭", 552, 11, 50, 32);
  // Enter in an address box is no click on a button.
  for (QPushButton* button : {按钮_生成, 按钮_加入, 按钮_关闭}) button->setAutoDefault(false);
}

void ModuleWindow::Connect() {
  connect(组合框_模块类型, &QComboBox::activated, this, &ModuleWindow::OnTypeChanged);
  connect(组合框_路数, &QComboBox::activated, this, &ModuleWindow::OnChannelChanged);
  connect(组合框_地址起, &EditableComboBox::itemChosen, this, &ModuleWindow::StartAddressChanged);
  // textEdited comes from the user's typing only, not from the program.
  connect(组合框_地址起->lineEdit(), &QLineEdit::textEdited, this, &ModuleWindow::StartAddressChanged);
  connect(组合框_地址终, &EditableComboBox::itemChosen, this, &ModuleWindow::EndAddressChanged);
  connect(组合框_地址终, &EditableComboBox::left, this, &ModuleWindow::EndAddressChanged);
  connect(按钮_生成, &QPushButton::clicked, this, &ModuleWindow::GenerateFrames);
  connect(按钮_加入, &QPushButton::clicked, this, &ModuleWindow::AddFramesToSendList);
  connect(按钮_关闭, &QPushButton::clicked, this, &QDialog::reject);
}

void ModuleWindow::ModuleWindowInit() {
  SelectClamped(组合框_模块类型, TextToInteger(host_.ReadSetting(keys::kSection, keys::kType, "0")));
  SelectClamped(组合框_路数, TextToInteger(host_.ReadSetting(keys::kSection, keys::kChannels, "2")));
  组合框_地址起->ShowText(FromGbk(host_.ReadSetting(keys::kSection, keys::kStart, "0")));
  组合框_地址终->ShowText(FromGbk(host_.ReadSetting(keys::kSection, keys::kEnd, "251")));
  const ModuleType type = ModuleTypeAt(组合框_模块类型->currentIndex());
  if (type == ModuleType::kB) 组合框_路数->setEnabled(false);
  FillAddressLists(AddressListSize(type));
}

void ModuleWindow::FillAddressLists(int count) {
  QStringList items;
  items.reserve(count);
  for (int i = 1; i <= count; ++i) items << QString::number(i);
  for (EditableComboBox* box : {组合框_地址起, 组合框_地址终}) {
    // Refilling an editable box rewrites its text; the text shown stays.
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->ShowText(text);
  }
}

void ModuleWindow::OnTypeChanged() {
  const ModuleType type = ModuleTypeAt(组合框_模块类型->currentIndex());
  组合框_路数->setEnabled(type == ModuleType::kA);
  FillAddressLists(AddressListSize(type));
  host_.WriteSetting(keys::kSection, keys::kType, std::to_string(组合框_模块类型->currentIndex()));
}

void ModuleWindow::StartAddressChanged() {
  if (IntegerValue(组合框_地址终) < IntegerValue(组合框_地址起)) 组合框_地址终->ShowText(组合框_地址起->currentText());
  WriteAddresses();
}

void ModuleWindow::EndAddressChanged() {
  if (IntegerValue(组合框_地址终) < IntegerValue(组合框_地址起)) 组合框_地址起->ShowText(组合框_地址终->currentText());
  WriteAddresses();
}

void ModuleWindow::WriteAddresses() {
  host_.WriteSetting(keys::kSection, keys::kStart, ToGbk(组合框_地址起->currentText()));
  host_.WriteSetting(keys::kSection, keys::kEnd, ToGbk(组合框_地址终->currentText()));
}

void ModuleWindow::OnChannelChanged() {
  host_.WriteSetting(keys::kSection, keys::kChannels, std::to_string(组合框_路数->currentIndex()));
}

void ModuleWindow::GenerateFrames() {
  // The emptied box is shown while the lines are built.
  编辑框1->clear();
  PauseWithEvents(1);
  const int start = IntegerValue(组合框_地址起);
  const int end = IntegerValue(组合框_地址终);
  const std::string lines =
      quorvel::GenerateFrames(start, end, ModuleTypeAt(组合框_模块类型->currentIndex()),
                              ChannelsAt(组合框_路数->currentIndex()), host_.CrcLowByteFirst());
  编辑框1->setPlainText(FromGbkLines(lines));
}

void ModuleWindow::AddFramesToSendList() { host_.AddToSendList(编辑框1->toPlainText()); }

void ModuleWindow::keyPressEvent(QKeyEvent* event) {
  // Only "关闭" and the close box end the window, not Escape.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool ModuleWindow::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  switch (event->type()) {
    case QEvent::Show:
      AlignRuler();
      outer_size_.AdoptFrame(this);
      break;
    case QEvent::Move:
    case QEvent::Resize:
      outer_size_.AdoptFrame(this);
      break;
    default:
      break;
  }
  return handled;
}

void ModuleWindow::AlignRuler() {
  // A frame's byte is "XX " in the output box's monospace font; the first
  // one starts at the document margin inside the box's viewport.
  const QFontMetricsF metrics(编辑框1->font());
  图片框1->AlignOver(*编辑框1, 编辑框1->document()->documentMargin(), metrics.horizontalAdvance(QStringLiteral("00 ")));
}

}  // namespace quorvel
