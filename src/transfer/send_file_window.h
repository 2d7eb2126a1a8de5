#pragma once

// The window 发送文件窗口: the file (文件框 with a browse button), the
// protocol (协议框: 原始, XMODEM, XMODEM-1K, YMODEM, and ZMODEM where
// Debian's lrzsz is installed), for raw sends a pause after each character
// and after each line (字符间隔框, 行间隔框, ms), 按钮_开始发送; while it runs
// the progress 发送进度 and 按钮_取消发送.

#include "transfer/transfer_window.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QLineEdit;
class QSpinBox;
QT_END_NAMESPACE

namespace quorvel {

class SendFileWindow : public TransferWindow {
  Q_OBJECT

 public:
  // The choices come from section 发送文件 of the settings and are written
  // back when a send starts with other ones.
  SendFileWindow(TransferRunner& runner, TransferHost& host, QWidget* parent = nullptr);

  // Replaces the browse button's file dialog (the default is Qt's).
  void SetFileChooser(PathChooser chooser) { choose_file_ = std::move(chooser); }

  // 按钮_开始发送: checks the choice, tells what is wrong (a missing,
  // unreadable or empty file, a closed port, a transfer under way) or
  // starts the send.
  void StartSending();

 protected:
  void UpdateControls() override;

 private:
  void Browse();
  void RestoreChoices();
  void StoreChoices();

  PathChooser choose_file_;
  QLineEdit* file_edit_;
  QPushButton* browse_button_;
  QComboBox* protocol_box_;
  QSpinBox* char_pause_box_;
  QSpinBox* line_pause_box_;
  QPushButton* start_button_;
};

}  // namespace quorvel
