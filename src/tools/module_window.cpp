#include "tools/module_window.h"

#include <QAction>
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
    controls_group_->setFont(parent->font());
    for (QWidget* control : controls_group_->findChildren<QWidget*>()) control->setFont(parent->font());
  }
  outer_size_.Apply(this);
  RestoreChoices();
  Connect();
}

ModuleWindow::~ModuleWindow() {
  // The focus leaving the boxes while the window goes reaches nothing.
  for (EditableComboBox* box : {start_address_box_, end_address_box_}) box->disconnect(this);
}

void ModuleWindow::BuildControls() {
  ruler_ = PlaceControl(new RulerStrip(this), u"图片框1", 5, 3, 2000, 12);

  frames_edit_ = PlaceControl(new QPlainTextEdit(this), u"编辑框1", 4, 16, 608, 389);
  frames_edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  frames_edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  frames_edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frames_edit_->setFont(OutputFont());
  QPalette palette = frames_edit_->palette();
  palette.setColor(QPalette::Text, ToQColor(kOutputColour));
  palette.setColor(QPalette::Base, Qt::white);
  frames_edit_->setPalette(palette);
  frames_edit_->setPlainText(kInitialOutput);

  controls_group_ = PlaceControl(new QGroupBox(this), u"分组框2", 2, 413, 614, 50);
  // The address boxes cover the ten spaces between "：" and "至".
  address_label_ = PlaceControl(new QLabel(QStringLiteral("发送地址：          至"), controls_group_), u"标签_发送地址",
                                12, 17, 141, 20);
  start_address_box_ = PlaceControl(new EditableComboBox(controls_group_), u"组合框_地址起", 77, 17, 53, 20);
  end_address_box_ = PlaceControl(new EditableComboBox(controls_group_), u"组合框_地址终", 148, 17, 53, 20);
  for (EditableComboBox* box : {start_address_box_, end_address_box_}) {
    box->SetTypingLimit(kAddressLength);
    box->ShowText(QStringLiteral("0"));
  }
  channels_box_ = PlaceControl(new QComboBox(controls_group_), u"组合框_路数", 222, 17, 48, 20);
  channels_box_->addItems({QStringLiteral("1路"), QStringLiteral("4路"), QStringLiteral("9路")});
  channels_box_->setCurrentIndex(2);
  type_box_ = PlaceControl(new QComboBox(controls_group_), u"组合框_模块类型", 286, 17, 74, 20);
  type_box_->addItems({FromGbk(kModuleTypeA), FromGbk(kModuleTypeB)});
  type_box_->setCurrentIndex(0);
  generate_button_ = PlaceControl(new QPushButton(QStringLiteral("生成数据"), controls_group_), u"按钮_生成", 410, 12, 77, 32);
  add_button_ = PlaceControl(new QPushButton(QStringLiteral("加入"), controls_group_), u"按钮_加入", 495, 12, 50, 32);
  close_button_ = PlaceControl(new QPushButton(QStringLiteral("关闭"), controls_group_), u"按钮_关闭", 552, 11, 50, 32);
  // Enter in an address box is no click on a button.
  for (QPushButton* button : {generate_button_, add_button_, close_button_}) button->setAutoDefault(false);

  // Reached by a right click on whatever has no menu of its own: no
  // control moves for it.
  auto* show_data = new QAction(QStringLiteral("模块数据..."), this);
  show_data->setObjectName(QStringLiteral("动作_打开模块数据"));
  connect(show_data, &QAction::triggered, this, [this] { host_.ShowModuleData(); });
  addAction(show_data);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void ModuleWindow::Connect() {
  // The values follow every change of a box, the restore's included; the
  // user's choice is also written.
  connect(type_box_, &QComboBox::currentIndexChanged, this, [this](int row) { kind_ = ModuleKindAt(row); });
  connect(channels_box_, &QComboBox::currentIndexChanged, this, [this](int row) { channels_ = ChannelsAt(row); });
  connect(type_box_, &QComboBox::activated, this, &ModuleWindow::OnTypeChanged);
  connect(channels_box_, &QComboBox::activated, this, &ModuleWindow::OnChannelChanged);
  connect(start_address_box_, &EditableComboBox::itemChosen, this, &ModuleWindow::StartAddressChanged);
  // textEdited comes from the user's typing only, not from the program.
  connect(start_address_box_->lineEdit(), &QLineEdit::textEdited, this, &ModuleWindow::StartAddressChanged);
  connect(end_address_box_, &EditableComboBox::itemChosen, this, &ModuleWindow::EndAddressChanged);
  connect(end_address_box_, &EditableComboBox::left, this, &ModuleWindow::EndAddressChanged);
  connect(generate_button_, &QPushButton::clicked, this, &ModuleWindow::GenerateFrames);
  connect(add_button_, &QPushButton::clicked, this, &ModuleWindow::AddFramesToSendList);
  connect(close_button_, &QPushButton::clicked, this, &QDialog::reject);
}

void ModuleWindow::RestoreChoices() {
  SelectClamped(type_box_, TextToInteger(host_.ReadSetting(keys::kSection, keys::kType, "0")));
  SelectClamped(channels_box_, TextToInteger(host_.ReadSetting(keys::kSection, keys::kChannels, "2")));
  start_address_box_->ShowText(FromGbk(host_.ReadSetting(keys::kSection, keys::kStart, "0")));
  end_address_box_->ShowText(FromGbk(host_.ReadSetting(keys::kSection, keys::kEnd, "251")));
  // The rows restored are the values the boxes start with; their changes
  // follow (Connect).
  kind_ = ModuleKindAt(type_box_->currentIndex());
  channels_ = ChannelsAt(channels_box_->currentIndex());
  if (kind_ == ModuleKind::kB) channels_box_->setEnabled(false);
  FillAddressLists(AddressListSize(kind_));
}

void ModuleWindow::FillAddressLists(int count) {
  QStringList items;
  items.reserve(count);
  for (int i = 1; i <= count; ++i) items << QString::number(i);
  for (EditableComboBox* box : {start_address_box_, end_address_box_}) {
    // Refilling an editable box rewrites its text; the text shown stays.
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->ShowText(text);
  }
}

void ModuleWindow::OnTypeChanged() {
  channels_box_->setEnabled(kind_ == ModuleKind::kA);
  FillAddressLists(AddressListSize(kind_));
  host_.WriteSetting(keys::kSection, keys::kType, std::to_string(type_box_->currentIndex()));
}

void ModuleWindow::StartAddressChanged() {
  if (IntegerValue(end_address_box_) < IntegerValue(start_address_box_)) {
    end_address_box_->ShowText(start_address_box_->currentText());
  }
  WriteAddresses();
}

void ModuleWindow::EndAddressChanged() {
  if (IntegerValue(end_address_box_) < IntegerValue(start_address_box_)) {
    start_address_box_->ShowText(end_address_box_->currentText());
  }
  WriteAddresses();
}

void ModuleWindow::WriteAddresses() {
  host_.WriteSetting(keys::kSection, keys::kStart, ToGbk(start_address_box_->currentText()));
  host_.WriteSetting(keys::kSection, keys::kEnd, ToGbk(end_address_box_->currentText()));
}

void ModuleWindow::OnChannelChanged() {
  host_.WriteSetting(keys::kSection, keys::kChannels, std::to_string(channels_box_->currentIndex()));
}

void ModuleWindow::GenerateFrames() {
  // The emptied box is shown while the lines are built.
  frames_edit_->clear();
  PauseWithEvents(1);
  const int start = IntegerValue(start_address_box_);
  const int end = IntegerValue(end_address_box_);
  const std::string lines =
      quorvel::GenerateFrames(start, end, kind_, channels_, host_.CrcLowByteFirst());
  frames_edit_->setPlainText(FromGbkLines(lines));
}

void ModuleWindow::AddFramesToSendList() { host_.AddToSendList(frames_edit_->toPlainText()); }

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
  const QFontMetricsF metrics(frames_edit_->font());
  ruler_->AlignOver(*frames_edit_, frames_edit_->document()->documentMargin(),
                    metrics.horizontalAdvance(QStringLiteral("00 ")));
}

}  // namespace quorvel
