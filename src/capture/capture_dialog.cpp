/*
 * Builds the dialog that asks how to start a capture, then asks what to do with a file that
 * already exists. The constructor fills the widgets from the last choice. Choice() reads them back
 * into a CaptureChoice, turning megabytes into bytes. accept() refuses a path that is empty or a
 * folder, and Browse() puts the file picked in a save dialog into the path box. AskCaptureChoice
 * runs the dialog and, for an existing path, asks whether to append or replace; a cancel at either
 * step gives nullopt.
 */
#include "capture/capture_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/kept_file_dialog.h"

namespace quorvel {
namespace {

constexpr int kDefaultSplitMb = 100;
// 1024 * 1024 MB is 2^40 bytes, and as a count of megabytes it still fits in the spin box's int
// range.
constexpr int kMaxSplitMb = 1024 * 1024;  // 1 TB

}  // namespace

CaptureDialog::CaptureDialog(const CaptureChoice& last, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("记录对话框"));
  setWindowTitle(QStringLiteral("开始记录"));

  // The box shows native separators; Choice() turns them back with fromNativeSeparators, so the
  // stored path keeps '/'.
  path_edit_ = new QLineEdit(QDir::toNativeSeparators(last.path), this);
  path_edit_->setObjectName(QStringLiteral("记录文件框"));
  path_edit_->setMinimumWidth(320);
  auto* browse = new QPushButton(QStringLiteral("浏览..."), this);
  browse->setObjectName(QStringLiteral("记录浏览按钮"));
  // Without auto-default the browse button never becomes the dialog's default, so Enter in the
  // path box keeps meaning 开始.
  browse->setAutoDefault(false);
  auto* path_row = new QHBoxLayout;
  path_row->addWidget(path_edit_);
  path_row->addWidget(browse);

  shown_button_ = new QRadioButton(QStringLiteral("与显示相同的文本（含时间戳与标记行）"), this);
  shown_button_->setObjectName(QStringLiteral("记录形式_文本"));
  raw_button_ = new QRadioButton(QStringLiteral("原始接收字节（不加任何内容）"), this);
  raw_button_->setObjectName(QStringLiteral("记录形式_原始"));
  (last.form == CaptureForm::kRaw ? raw_button_ : shown_button_)->setChecked(true);
  auto* form_column = new QVBoxLayout;
  form_column->addWidget(shown_button_);
  form_column->addWidget(raw_button_);

  split_list_ = new QComboBox(this);
  split_list_->setObjectName(QStringLiteral("记录分割"));
  split_list_->addItems({QStringLiteral("不分割"), QStringLiteral("每天零点换新文件"), QStringLiteral("达到大小时换新文件")});
  split_size_box_ = new QSpinBox(this);
  split_size_box_->setObjectName(QStringLiteral("记录分割大小"));
  split_size_box_->setRange(1, kMaxSplitMb);
  // Bytes become whole megabytes by dropping the low 20 bits: 157286400 gives 150. A split size of
  // 0 shows the default of 100. A size under 1 MB gives 0, which the spin box raises to its
  // minimum of 1.
  split_size_box_->setValue(last.split_bytes > 0 ? static_cast<int>(last.split_bytes >> 20) : kDefaultSplitMb);
  split_size_box_->setSuffix(QStringLiteral(" MB"));
  // The combo index is used as a CaptureSplit value and back, so the list's items must stay in the
  // order of that enum's values.
  split_list_->setCurrentIndex(static_cast<int>(last.split));
  split_size_box_->setEnabled(last.split == CaptureSplit::kSize);
  // The size box is editable only while the size split is picked, at start and after each change
  // of the list.
  connect(split_list_, &QComboBox::currentIndexChanged, this,
          [this](int index) { split_size_box_->setEnabled(index == static_cast<int>(CaptureSplit::kSize)); });
  auto* split_row = new QHBoxLayout;
  split_row->addWidget(split_list_);
  split_row->addWidget(split_size_box_);
  split_row->addStretch();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("开始"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));

  // Built with the dialog as its parent, this layout becomes the dialog's own; each row layout is
  // reparented when it is added.
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("文件："), path_row);
  form->addRow(QStringLiteral("内容："), form_column);
  form->addRow(QStringLiteral("分割："), split_row);
  form->addRow(buttons);

  connect(browse, &QPushButton::clicked, this, &CaptureDialog::Browse);
  connect(buttons, &QDialogButtonBox::accepted, this, &CaptureDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CaptureDialog::reject);
}

// append keeps its default of true here and is decided only by AskCaptureChoice. The cast to
// uint64 happens before the shift, so even 1048576 MB gives 2^40 bytes without int overflow; 100
// MB gives 104857600. Every split other than the size split stores 0 bytes.
CaptureChoice CaptureDialog::Choice() const {
  CaptureChoice choice;
  choice.path = QDir::fromNativeSeparators(path_edit_->text().trimmed());
  choice.form = raw_button_->isChecked() ? CaptureForm::kRaw : CaptureForm::kShown;
  choice.split = static_cast<CaptureSplit>(split_list_->currentIndex());
  choice.split_bytes = choice.split == CaptureSplit::kSize ? std::uint64_t(split_size_box_->value()) << 20 : 0;
  return choice;
}

// A path that does not exist yet passes this check; only an empty path or an existing folder keeps
// the dialog open with a warning.
void CaptureDialog::accept() {
  const QString path = Choice().path;
  if (path.isEmpty() || QFileInfo(path).isDir()) {
    QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("请选择记录文件。"));
    return;
  }
  QDialog::accept();
}

// The factory lambda builds a save-mode file dialog, and the second lambda preselects the path
// box's text in it. An empty result, as from a cancel, leaves the box unchanged.
void CaptureDialog::Browse() {
  const QStringList files = ExecKeptFileDialog(
      this, QStringLiteral("记录文件对话框"),
      [](QWidget* owner) {
        auto* dialog = new QFileDialog(owner, QStringLiteral("记录到文件"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // An existing file is asked about once, after this dialog: append or replace.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->setNameFilters({QStringLiteral("文本文档（*.txt）"), QStringLiteral("所有文件（*）")});
        return dialog;
      },
      [&](QFileDialog& dialog) { dialog.selectFile(path_edit_->text()); });
  if (!files.isEmpty()) path_edit_->setText(QDir::toNativeSeparators(files.first()));
}

// The dialog lives on the stack, so nothing of it outlives this call.
std::optional<CaptureChoice> AskCaptureChoice(const CaptureChoice& last, QWidget* parent) {
  CaptureDialog dialog(last, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  CaptureChoice choice = dialog.Choice();
  // True is also right for a path that does not exist, because a new file starts empty whether it
  // is opened for appending or truncating.
  choice.append = true;
  if (QFileInfo(choice.path).exists()) {
    QMessageBox ask(QMessageBox::Question, QStringLiteral("开始记录"),
                    QStringLiteral("文件已存在：%1\n追加到它的末尾，还是替换它？").arg(QDir::toNativeSeparators(choice.path)),
                    QMessageBox::NoButton, parent);
    ask.setObjectName(QStringLiteral("记录追加询问"));
    QPushButton* append = ask.addButton(QStringLiteral("追加"), QMessageBox::AcceptRole);
    QPushButton* replace = ask.addButton(QStringLiteral("替换"), QMessageBox::DestructiveRole);
    ask.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Enter keeps the existing data rather than replacing it.
    ask.setDefaultButton(append);
    ask.exec();
    // 取消, or any other way of closing the box, leaves clickedButton at neither of the two buttons,
    // and the start is cancelled.
    if (ask.clickedButton() == replace) {
      choice.append = false;
    } else if (ask.clickedButton() != append) {
      return std::nullopt;
    }
  }
  return choice;
}

}  // namespace quorvel
