#pragma once

// The module window "模块发送数据生成窗口": the polling frames for a range of
// module addresses, one line per address, handed on to the automatic
// sender's list box in the main window.

#include <QDialog>
#include <QString>
#include <string>
#include <string_view>

#include "platform/outer_size.h"
#include "tools/frame_generator.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
QT_END_NAMESPACE

namespace quorvel {

class EditableComboBox;
class RulerStrip;

// What the module window needs of the main window.
class ModuleWindowHost {
 public:
  // ReadSetting and WriteSetting of the settings file; GBK texts.
  virtual std::string ReadSetting(std::string_view section, std::string_view key,
                                  std::string_view default_value) const = 0;
  virtual void WriteSetting(std::string_view section, std::string_view key, std::string_view value) = 0;
  // The main window's CRC反 is ticked: the CRC's low byte first.
  virtual bool CrcLowByteFirst() const = 0;
  // Replaces the text of the main window's list box 编辑框_循环 by `lines`
  // (a box's text, LF line breaks) and unticks its CRC选择框.
  virtual void AddToSendList(const QString& lines) = 0;
  // Shows the window of the modules' answers, when the host has one.
  virtual void ShowModuleData() {}

 protected:
  ~ModuleWindowHost() = default;
};

class ModuleWindow : public QDialog {
  Q_OBJECT

 public:
  // Modal, 625 x 500 outside, fixed in size, centred on the screen, with a
  // close box only; `host` outlives it. The user picks a module type, a
  // channel count and an address range (1 to 506, or to 255 for 乙型模块,
  // which has no channel choice; the end is never left below the start);
  // "生成数据" fills the output with one polling frame per address in the
  // host's CRC order, and "加入" hands the output to the host.
  // Each choice is restored from section "MoKuai" at creation and written
  // back as it changes: "类型" and "路数", the chosen rows (defaults "0" and
  // "2"); "地址起" and "地址终", the address texts (defaults "0" and "251").
  // The window's context menu (a right click on its free space or the group
  // box) offers the host's window of the modules' answers.
  explicit ModuleWindow(ModuleWindowHost& host, QWidget* parent = nullptr);
  ~ModuleWindow() override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void Connect();
  void RestoreChoices();
  void FillAddressLists(int count);
  void OnTypeChanged();
  void StartAddressChanged();
  void EndAddressChanged();
  void OnChannelChanged();
  void WriteAddresses();
  void GenerateFrames();
  void AddFramesToSendList();
  void AlignRuler();

  ModuleWindowHost& host_;
  OuterSize outer_size_{QSize(625, 500), OuterSize::Border::kFixed};
  // What the type and channel boxes show, as values (nothing while no row
  // is selected).
  std::optional<ModuleKind> kind_;
  Channels channels_ = Channels::kNone;

  RulerStrip* ruler_ = nullptr;
  QPlainTextEdit* frames_edit_ = nullptr;
  QGroupBox* controls_group_ = nullptr;

  // In controls_group_.
  QLabel* address_label_ = nullptr;
  EditableComboBox* start_address_box_ = nullptr;
  EditableComboBox* end_address_box_ = nullptr;
  QComboBox* channels_box_ = nullptr;
  QComboBox* type_box_ = nullptr;
  QPushButton* generate_button_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* close_button_ = nullptr;
};

}  // namespace quorvel
