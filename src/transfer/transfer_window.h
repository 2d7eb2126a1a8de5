#pragma once

// What 发送文件窗口 and 接收文件窗口 share: the progress bar 发送进度 with
// the bytes, the rate and the time left, the result's line, 按钮_取消发送,
// and the bond to the one TransferRunner, whose transfers either window may
// start (one at a time). A window follows the runner only while a transfer
// it started runs; closing it cancels that transfer.

#include <QDialog>
#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QProgressBar;
class QPushButton;
QT_END_NAMESPACE

namespace quorvel {

class TransferHost;
class TransferRunner;

class TransferWindow : public QDialog {
  Q_OBJECT

 public:
  // Asks the user for a path (a file or a folder); empty for a cancel.
  using PathChooser = std::function<QString(QWidget* parent)>;

  // This window's transfer runs.
  bool IsTransferring() const { return transferring_; }

 protected:
  // `runner` and `host` outlive the window.
  TransferWindow(TransferRunner& runner, TransferHost& host, QWidget* parent);

  // The progress bar, the result's line and the cancel button, built here
  // for the subclass's layout.
  QProgressBar* progress_bar() const { return progress_bar_; }
  QLabel* result_label() const { return result_label_; }
  QPushButton* cancel_button() const { return cancel_button_; }

  // A transfer of this window has started.
  void Started();
  // Brings the window's controls in line with whether a transfer runs.
  virtual void UpdateControls() = 0;
  // The runner is busy with another window's transfer: a message, true.
  bool RefuseWhileBusy();
  // A warning titled with the window's title.
  void Warn(const QString& text);

  void closeEvent(QCloseEvent* event) override;
  void reject() override;

  TransferRunner& runner_;
  TransferHost& host_;

 private:
  void ShowProgress();
  void Finished(bool ok, const QString& text);

  QProgressBar* progress_bar_;
  QLabel* result_label_;
  QPushButton* cancel_button_;
  bool transferring_ = false;
};

}  // namespace quorvel
