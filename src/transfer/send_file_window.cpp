/*
 * Builds the send dialog from a file field with a browse button, a protocol list and two pause
 * boxes that are editable only for raw sends. StartSending checks that the path names an existing
 * file, builds a SendRequest from the fields and hands it to the runner. Each failure kind the
 * runner reports is turned into a warning, and only a successful start stores the choices and
 * calls Started. Changing the protocol reruns UpdateControls, so the pause boxes follow the
 * selection. The choices are loaded from the settings at construction and written back only when
 * they differ.
 */
#include "transfer/send_file_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QStringList>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/kept_file_dialog.h"
#include "platform/gbk_codec.h"
#include "transfer/lrzsz_session.h"
#include "transfer/transfer_host.h"
#include "transfer/transfer_runner.h"
#include "transfer/transfer_settings.h"

namespace quorvel {
namespace {

// Limits each pause to one minute. The spin boxes clamp both typed and restored values to the
// range 0 to 60000.
constexpr int kMaxPauseMs = 60000;

// Shared by the per-character and per-line pause boxes, so both get the same range and unit.
QSpinBox* PauseBox(const QString& name, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(0, kMaxPauseMs);
  box->setSuffix(QStringLiteral(" 毫秒"));
  return box;
}

}  // namespace

SendFileWindow::SendFileWindow(TransferRunner& runner, TransferHost& host, QWidget* parent)
    : TransferWindow(runner, host, parent) {
  setObjectName(QStringLiteral("发送文件窗口"));
  setWindowTitle(QStringLiteral("发送文件"));
  // ExistingFile mode allows only a file that exists, and the dialog preselects the path currently
  // in the field.
  choose_file_ = [this](QWidget* chooser_parent) {
    const QStringList files = ExecKeptFileDialog(
        chooser_parent, QStringLiteral("发送文件对话框"),
        [](QWidget* owner) {
          auto* dialog = new QFileDialog(owner, QStringLiteral("选择要发送的文件"));
          dialog->setFileMode(QFileDialog::ExistingFile);
          return dialog;
        },
        [this](QFileDialog& dialog) { dialog.selectFile(file_edit_->text()); });
    return files.isEmpty() ? QString() : files.constFirst();
  };

  file_edit_ = new QLineEdit(this);
  file_edit_->setObjectName(QStringLiteral("文件框"));
  file_edit_->setMinimumWidth(320);
  browse_button_ = new QPushButton(QStringLiteral("浏览..."), this);
  browse_button_->setObjectName(QStringLiteral("按钮_浏览文件"));
  browse_button_->setAutoDefault(false);
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(file_edit_);
  file_row->addWidget(browse_button_);

  protocol_box_ = new QComboBox(this);
  protocol_box_->setObjectName(QStringLiteral("协议框"));
  // The enum value is stored as item data, which UpdateControls and StartSending read back. ZMODEM
  // is listed only when lrzsz is available.
  for (const TransferProtocol protocol : {TransferProtocol::kRaw, TransferProtocol::kXmodem, TransferProtocol::kXmodem1k,
                                          TransferProtocol::kYmodem, TransferProtocol::kZmodem}) {
    if (protocol == TransferProtocol::kZmodem && !LrzszSession::Available()) continue;
    protocol_box_->addItem(ProtocolName(protocol), static_cast<int>(protocol));
  }

  char_pause_box_ = PauseBox(QStringLiteral("字符间隔框"), this);
  line_pause_box_ = PauseBox(QStringLiteral("行间隔框"), this);
  auto* pause_row = new QHBoxLayout;
  pause_row->addWidget(new QLabel(QStringLiteral("每个字符后"), this));
  pause_row->addWidget(char_pause_box_);
  pause_row->addWidget(new QLabel(QStringLiteral("每行后"), this));
  pause_row->addWidget(line_pause_box_);
  pause_row->addStretch();

  start_button_ = new QPushButton(QStringLiteral("开始发送"), this);
  start_button_->setObjectName(QStringLiteral("按钮_开始发送"));
  start_button_->setDefault(true);
  auto* button_row = new QHBoxLayout;
  button_row->addStretch();
  button_row->addWidget(start_button_);
  button_row->addWidget(cancel_button());

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("文件："), file_row);
  form->addRow(QStringLiteral("协议："), protocol_box_);
  form->addRow(QStringLiteral("停顿（原始）："), pause_row);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addWidget(progress_bar());
  column->addWidget(result_label());
  column->addLayout(button_row);

  connect(browse_button_, &QPushButton::clicked, this, &SendFileWindow::Browse);
  connect(start_button_, &QPushButton::clicked, this, &SendFileWindow::StartSending);
  // Re-enables or disables the pause boxes when the protocol changes.
  connect(protocol_box_, &QComboBox::currentIndexChanged, this, &SendFileWindow::UpdateControls);
  RestoreChoices();
  UpdateControls();
}

// The raw protocol is detected from the item data, not the display text. The pause boxes need both
// an idle window and a raw send.
void SendFileWindow::UpdateControls() {
  const bool idle = !IsTransferring();
  const bool raw = static_cast<TransferProtocol>(protocol_box_->currentData().toInt()) == TransferProtocol::kRaw;
  file_edit_->setEnabled(idle);
  browse_button_->setEnabled(idle);
  protocol_box_->setEnabled(idle);
  char_pause_box_->setEnabled(idle && raw);
  line_pause_box_->setEnabled(idle && raw);
  start_button_->setEnabled(idle);
}

void SendFileWindow::Browse() {
  const QString path = choose_file_(this);
  if (!path.isEmpty()) file_edit_->setText(QDir::toNativeSeparators(path));
}

void SendFileWindow::StartSending() {
  if (RefuseWhileBusy()) return;
  // Trims the text and switches to '/' separators. The native form is rebuilt below only for the
  // messages.
  const QString path = QDir::fromNativeSeparators(file_edit_->text().trimmed());
  const auto protocol = static_cast<TransferProtocol>(protocol_box_->currentData().toInt());
  if (path.isEmpty()) {
    Warn(QStringLiteral("请选择要发送的文件。"));
    return;
  }
  const QString shown = QDir::toNativeSeparators(path);
  // isFile() is false both for a missing path and for a folder.
  if (!QFileInfo(path).isFile()) {
    Warn(QStringLiteral("文件不存在：%1").arg(shown));
    return;
  }
  SendRequest request;
  request.path = path;
  request.protocol = protocol;
  // The pacing is filled in whatever the protocol. The boxes are editable only for raw sends, so
  // for other protocols they keep their last values.
  request.pacing = RawPacing{char_pause_box_->value(), line_pause_box_->value()};
  switch (runner_.StartSend(request)) {
    case TransferFailure::kNone:
      StoreChoices();
      Started();
      return;
    case TransferFailure::kPortClosed:
      Warn(QStringLiteral("串口未打开，无法发送文件。"));
      return;
    case TransferFailure::kFileUnreadable:
      Warn(QStringLiteral("文件无法读取：%1").arg(shown));
      return;
    // A raw send gets the "nothing to send" text. Every other protocol gets the text that names
    // XMODEM.
    case TransferFailure::kEmptyFile:
      Warn(protocol == TransferProtocol::kRaw ? QStringLiteral("文件为空，没有可发送的内容：%1").arg(shown)
                                              : QStringLiteral("文件为空，XMODEM 不能发送空文件：%1").arg(shown));
      return;
    // Every failure kind not listed above gets this message.
    default:
      Warn(QStringLiteral("无法启动 sz（lrzsz），ZMODEM 发送未开始。"));
      return;
  }
}

void SendFileWindow::RestoreChoices() {
  using namespace transfer_settings;
  file_edit_->setText(QDir::toNativeSeparators(FromGbk(host_.ReadSetting(kSendSection, kSendFile, ""))));
  // Falls back to YMODEM when the saved text matches no row, for example a saved ZMODEM while
  // lrzsz is unavailable.
  const int row = protocol_box_->findText(FromGbk(host_.ReadSetting(kSendSection, kSendProtocol, "YMODEM")));
  protocol_box_->setCurrentIndex(row >= 0 ? row : protocol_box_->findText(QStringLiteral("YMODEM")));
  // toInt() gives 0 for text that is not a number, and setValue clamps to the box range, so
  // "90000" becomes 60000.
  char_pause_box_->setValue(FromGbk(host_.ReadSetting(kSendSection, kCharPause, "0")).toInt());
  line_pause_box_->setValue(FromGbk(host_.ReadSetting(kSendSection, kLinePause, "0")).toInt());
}

void SendFileWindow::StoreChoices() {
  using namespace transfer_settings;
  // Written only where they differ from what the window started with.
  auto store = [this](const std::string& key, const char* default_value, const QString& value) {
    const std::string gbk = ToGbk(value);
    if (host_.ReadSetting(kSendSection, key, default_value) != gbk) host_.WriteSetting(kSendSection, key, gbk);
  };
  store(kSendFile, "", QDir::fromNativeSeparators(file_edit_->text().trimmed()));
  store(kSendProtocol, "YMODEM", protocol_box_->currentText());
  // Pauses are stored as decimal text, so 250 is stored as "250".
  store(kCharPause, "0", QString::number(char_pause_box_->value()));
  store(kLinePause, "0", QString::number(line_pause_box_->value()));
}

}  // namespace quorvel
