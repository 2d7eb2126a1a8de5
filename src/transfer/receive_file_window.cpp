/*
 * Builds the receive dialog from a protocol list, a folder field with a browse button, a start
 * button and the base window's progress bar, result label and cancel button. StartReceiving checks
 * the folder, asks for a target file when the protocol is XMODEM, and hands a ReceiveRequest to
 * the runner. Only a successful start saves the choices and calls Started. While a transfer runs,
 * the runner's nameTaken signal opens a non-blocking question whose answer goes back through
 * AnswerTaken, and the runner's finished signal throws away a question still open. The constructor
 * loads the choices from the settings, and StoreChoices writes back only the values that changed.
 */
#include "transfer/receive_file_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/kept_file_dialog.h"
#include "platform/gbk_codec.h"
#include "transfer/lrzsz_session.h"
#include "transfer/transfer_host.h"
#include "transfer/transfer_runner.h"
#include "transfer/transfer_settings.h"

namespace quorvel {
namespace {

// Used as the window title and as the title of both overwrite questions.
const QString kTitle = QStringLiteral("接收文件");

QString TakenText(const QString& path) {
  return QStringLiteral("文件已存在：%1").arg(QDir::toNativeSeparators(path));
}

}  // namespace

ReceiveFileWindow::ReceiveFileWindow(TransferRunner& runner, TransferHost& host, QWidget* parent)
    : TransferWindow(runner, host, parent) {
  setObjectName(QStringLiteral("接收文件窗口"));
  setWindowTitle(kTitle);
  // Returns the first path ExecKeptFileDialog gives, or an empty string when it gives none.
  // folder_edit_ is assigned further down, but the chooser only runs after construction, from
  // Browse.
  choose_folder_ = [this](QWidget* chooser_parent) {
    const QStringList folders = ExecKeptFileDialog(
        chooser_parent, QStringLiteral("接收目录对话框"),
        [](QWidget* owner) { return new QFileDialog(owner, QStringLiteral("选择接收目录")); },
        [this](QFileDialog& dialog) {
          dialog.setFileMode(QFileDialog::Directory);
          dialog.setOption(QFileDialog::ShowDirsOnly);
          dialog.setDirectory(folder_edit_->text());
        });
    return folders.isEmpty() ? QString() : folders.constFirst();
  };
  choose_xmodem_file_ = [this](QWidget* chooser_parent) {
    const QStringList files = ExecKeptFileDialog(
        chooser_parent, QStringLiteral("XMODEM文件对话框"),
        [](QWidget* owner) {
          // Save mode lets the user type a name that does not exist yet.
          auto* dialog = new QFileDialog(owner, QStringLiteral("XMODEM 接收到文件"));
          dialog->setAcceptMode(QFileDialog::AcceptSave);
          // An existing file is asked about once, afterwards.
          dialog->setOption(QFileDialog::DontConfirmOverwrite);
          return dialog;
        },
        [this](QFileDialog& dialog) { dialog.setDirectory(folder_edit_->text()); });
    return files.isEmpty() ? QString() : files.constFirst();
  };

  protocol_box_ = new QComboBox(this);
  protocol_box_->setObjectName(QStringLiteral("协议框"));
  // The enum value is stored as item data, which StartReceiving and the settings lookup read back.
  // ZMODEM is listed only when LrzszSession::Available() is true.
  for (const TransferProtocol protocol : {TransferProtocol::kXmodem, TransferProtocol::kYmodem, TransferProtocol::kZmodem}) {
    if (protocol == TransferProtocol::kZmodem && !LrzszSession::Available()) continue;
    protocol_box_->addItem(ProtocolName(protocol), static_cast<int>(protocol));
  }

  folder_edit_ = new QLineEdit(this);
  folder_edit_->setObjectName(QStringLiteral("目录框"));
  folder_edit_->setMinimumWidth(320);
  browse_button_ = new QPushButton(QStringLiteral("浏览..."), this);
  browse_button_->setObjectName(QStringLiteral("按钮_浏览目录"));
  // Only the start button, made default below, should react to Enter.
  browse_button_->setAutoDefault(false);
  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(folder_edit_);
  folder_row->addWidget(browse_button_);

  start_button_ = new QPushButton(QStringLiteral("开始接收"), this);
  start_button_->setObjectName(QStringLiteral("按钮_开始接收"));
  start_button_->setDefault(true);
  auto* button_row = new QHBoxLayout;
  button_row->addStretch();
  button_row->addWidget(start_button_);
  button_row->addWidget(cancel_button());

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("协议："), protocol_box_);
  form->addRow(QStringLiteral("目录："), folder_row);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(progress_bar());
  column->addWidget(result_label());
  column->addLayout(button_row);

  connect(browse_button_, &QPushButton::clicked, this, &ReceiveFileWindow::Browse);
  connect(start_button_, &QPushButton::clicked, this, &ReceiveFileWindow::StartReceiving);
  // A nameTaken signal that arrives after the transfer has ended is ignored.
  connect(&runner_, &TransferRunner::nameTaken, this, [this](const QString& path) {
    if (IsTransferring()) AskTaken(path);
  });
  // Clearing taken_question_ makes the answer lambda in AskTaken return without calling
  // AnswerTaken, so an ended transfer gets no late answer.
  connect(&runner_, &TransferRunner::finished, this, [this] {
    // A question the transfer's end has overtaken.
    if (taken_question_ != nullptr) taken_question_->deleteLater();
    taken_question_ = nullptr;
  });
  // The protocol box must already be filled, because RestoreChoices looks up the saved protocol by
  // its text.
  RestoreChoices();
  UpdateControls();
}

// Locks every input while a transfer runs. The cancel button is not touched here.
void ReceiveFileWindow::UpdateControls() {
  const bool idle = !IsTransferring();
  protocol_box_->setEnabled(idle);
  folder_edit_->setEnabled(idle);
  browse_button_->setEnabled(idle);
  start_button_->setEnabled(idle);
}

void ReceiveFileWindow::Browse() {
  // An empty result means the dialog was dismissed, and the field keeps its text.
  const QString path = choose_folder_(this);
  if (!path.isEmpty()) folder_edit_->setText(QDir::toNativeSeparators(path));
}

void ReceiveFileWindow::StartReceiving() {
  if (RefuseWhileBusy()) return;
  // Trims the text and switches to '/' separators: " C:\recv " becomes "C:/recv".
  const QString folder = QDir::fromNativeSeparators(folder_edit_->text().trimmed());
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    Warn(folder.isEmpty() ? QStringLiteral("请选择接收目录。")
                          : QStringLiteral("目录不存在：%1").arg(QDir::toNativeSeparators(folder)));
    return;
  }
  ReceiveRequest request;
  request.protocol = static_cast<TransferProtocol>(protocol_box_->currentData().toInt());
  request.folder = folder;
  // For YMODEM and ZMODEM, xmodem_path stays empty and the file names come from the sender.
  if (request.protocol == TransferProtocol::kXmodem) {
    // XMODEM sends no name: the user gives it.
    request.xmodem_path = QDir::fromNativeSeparators(choose_xmodem_file_(this));
    // An empty path means the user dismissed the dialog, so nothing is warned.
    if (request.xmodem_path.isEmpty()) return;
    if (QFileInfo(request.xmodem_path).isDir()) {
      Warn(QStringLiteral("请选择要保存的文件。"));
      return;
    }
    // Asked here, synchronously, before the transfer starts. Any way of closing the box other than
    // pressing Replace stops the start.
    if (QFileInfo::exists(request.xmodem_path)) {
      QMessageBox ask(QMessageBox::Question, kTitle, TakenText(request.xmodem_path) + QStringLiteral("\n替换它吗？"),
                      QMessageBox::NoButton, this);
      ask.setObjectName(QStringLiteral("文件已存在询问"));
      QPushButton* replace = ask.addButton(QStringLiteral("替换"), QMessageBox::AcceptRole);
      ask.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
      ask.exec();
      if (ask.clickedButton() != replace) return;
    }
  }
  // On a failed start the choices are not stored, so the saved settings keep their old values.
  switch (runner_.StartReceive(request)) {
    case TransferFailure::kNone:
      StoreChoices();
      Started();
      return;
    case TransferFailure::kPortClosed:
      Warn(QStringLiteral("串口未打开，无法接收文件。"));
      return;
    case TransferFailure::kWriteFailed:
      Warn(QStringLiteral("目录不存在：%1").arg(QDir::toNativeSeparators(folder)));
      return;
    // Every failure kind not listed above gets this message.
    default:
      Warn(QStringLiteral("无法启动 rz（lrzsz），ZMODEM 接收未开始。"));
      return;
  }
}

// Deletes any earlier question first. open() returns at once, so the transfer keeps processing
// bytes while only this window is blocked.
void ReceiveFileWindow::AskTaken(const QString& path) {
  delete taken_question_;
  taken_question_ = new QMessageBox(QMessageBox::Question, kTitle,
                                    TakenText(path) + QStringLiteral("\n替换它，还是两个都保留？"), QMessageBox::NoButton,
                                    this);
  taken_question_->setObjectName(QStringLiteral("文件已存在询问"));
  taken_question_->setWindowModality(Qt::WindowModal);
  QPushButton* replace = taken_question_->addButton(QStringLiteral("替换"), QMessageBox::AcceptRole);
  QPushButton* keep_both = taken_question_->addButton(QStringLiteral("保留两者"), QMessageBox::ActionRole);
  taken_question_->addButton(QStringLiteral("取消接收"), QMessageBox::RejectRole);
  // std::exchange takes the box exactly once, so a second emission does nothing. deleteLater is
  // used because this code runs inside the box's own signal. Pressing Cancel receive, or closing
  // the box, maps to kRefuse.
  connect(taken_question_, &QMessageBox::finished, this, [this, replace, keep_both] {
    QMessageBox* question = std::exchange(taken_question_, nullptr);
    if (question == nullptr) return;
    const QAbstractButton* clicked = question->clickedButton();
    question->deleteLater();
    runner_.AnswerTaken(clicked == replace     ? FolderSink::Taken::kReplace
                        : clicked == keep_both ? FolderSink::Taken::kKeepBoth
                                               : FolderSink::Taken::kRefuse);
  });
  taken_question_->open();
}

void ReceiveFileWindow::RestoreChoices() {
  using namespace transfer_settings;
  // Looks up the saved protocol by its display text. When that text is missing from the list (for
  // example, ZMODEM was saved but lrzsz is now unavailable), the YMODEM row is selected instead.
  const int row = protocol_box_->findText(FromGbk(host_.ReadSetting(kReceiveSection, kReceiveProtocol, "YMODEM")));
  protocol_box_->setCurrentIndex(row >= 0 ? row : protocol_box_->findText(QStringLiteral("YMODEM")));
  folder_edit_->setText(QDir::toNativeSeparators(FromGbk(host_.ReadSetting(kReceiveSection, kReceiveFolder, ""))));
}

void ReceiveFileWindow::StoreChoices() {
  using namespace transfer_settings;
  // Compares each value with the saved one, or with the default when nothing is saved, and writes
  // only on a difference. With YMODEM never saved, the read returns "YMODEM" and nothing is
  // written.
  auto store = [this](const std::string& key, const char* default_value, const QString& value) {
    const std::string gbk = ToGbk(value);
    if (host_.ReadSetting(kReceiveSection, key, default_value) != gbk) host_.WriteSetting(kReceiveSection, key, gbk);
  };
  store(kReceiveProtocol, "YMODEM", protocol_box_->currentText());
  store(kReceiveFolder, "", QDir::fromNativeSeparators(folder_edit_->text().trimmed()));
}

}  // namespace quorvel
