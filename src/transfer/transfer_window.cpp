/*
 * Builds the progress bar, result label and cancel button that both transfer dialogs share, and
 * ties them to the shared TransferRunner. Every runner signal is acted on only while transferring_
 * is set; Started sets it and Finished clears it, so a transfer started from the other window
 * leaves this one untouched. Subclasses lay out the controls and keep their own in step through
 * UpdateControls, which both Started and Finished call.
 */
#include "transfer/transfer_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "platform/message_box.h"
#include "transfer/transfer_runner.h"

namespace quorvel {

TransferWindow::TransferWindow(TransferRunner& runner, TransferHost& host, QWidget* parent)
    : QDialog(parent), runner_(runner), host_(host) {
  progress_bar_ = new QProgressBar(this);
  progress_bar_->setObjectName(QStringLiteral("发送进度"));
  // Per-mille range: 131072 of 262144 bytes gives 500.
  progress_bar_->setRange(0, 1000);
  progress_bar_->setValue(0);
  progress_bar_->setTextVisible(true);
  // An empty format hides the default percentage until the first progress text arrives.
  progress_bar_->setFormat(QString());
  progress_bar_->setMinimumWidth(360);
  result_label_ = new QLabel(this);
  result_label_->setObjectName(QStringLiteral("传输结果"));
  result_label_->setWordWrap(true);
  cancel_button_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_button_->setObjectName(QStringLiteral("按钮_取消发送"));
  cancel_button_->setAutoDefault(false);
  cancel_button_->setEnabled(false);

  connect(cancel_button_, &QPushButton::clicked, this, [this] {
    // The runner is shared, so a click here cancels only while this window's transfer runs.
    if (transferring_) runner_.Cancel();
  });
  connect(&runner_, &TransferRunner::progressed, this, [this] {
    if (transferring_) ShowProgress();
  });
  connect(&runner_, &TransferRunner::finished, this, [this](bool ok, const QString& text) {
    if (transferring_) Finished(ok, text);
  });
}

void TransferWindow::Started() {
  transferring_ = true;
  progress_bar_->setValue(0);
  progress_bar_->setFormat(QString());
  result_label_->clear();
  // Enabled after UpdateControls, so the cancel button is on whatever the subclass set.
  UpdateControls();
  cancel_button_->setEnabled(true);
}

bool TransferWindow::RefuseWhileBusy() {
  if (!runner_.IsRunning()) return false;
  Warn(QStringLiteral("正在传输文件，请等它结束或先取消。"));
  return true;
}

void TransferWindow::Warn(const QString& text) { ShowMessage(this, text, QStringLiteral("警告")); }

void TransferWindow::ShowProgress() {
  const TransferProgress progress = runner_.Progress();
  if (progress.total > 0) {
    // With an unknown total the bar stays where it was; the cap holds it at 1000 if bytes pass the
    // total.
    progress_bar_->setValue(static_cast<int>(std::min<std::uint64_t>(1000, progress.bytes * 1000 / progress.total)));
  }
  QString text = ProgressText(progress.bytes, progress.total, progress.bytes_per_second, progress.ms_left);
  if (!progress.name.isEmpty()) text = progress.name + QStringLiteral("  ") + text;
  progress_bar_->setFormat(text);
}

void TransferWindow::Finished(bool ok, const QString& text) {
  ShowProgress();
  // Success fills the bar even if the last progress fell short; a failure leaves it where it
  // stopped.
  if (ok) progress_bar_->setValue(1000);
  // Cleared before UpdateControls, so the subclass sees no transfer running.
  transferring_ = false;
  result_label_->setText(text);
  cancel_button_->setEnabled(false);
  UpdateControls();
}

void TransferWindow::closeEvent(QCloseEvent* event) {
  // Cancel ends the transfer through finished, which still reaches Finished here because
  // transferring_ is set.
  if (transferring_) runner_.Cancel();
  QDialog::closeEvent(event);
}

void TransferWindow::reject() {
  // Esc or the close box: a running transfer is cancelled with the window.
  if (transferring_) runner_.Cancel();
  QDialog::reject();
}

}  // namespace quorvel
