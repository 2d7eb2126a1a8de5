#pragma once

// The window 接收文件窗口: the protocol (协议框: XMODEM, YMODEM, and ZMODEM
// where Debian's lrzsz is installed), the folder (目录框 with a browse
// button), 按钮_开始接收, and while it runs the progress 发送进度 and
// 按钮_取消发送. XMODEM, which sends no name, asks for the file; YMODEM and
// ZMODEM take the sender's names, never writing outside the folder. A file
// that exists is asked about, never replaced silently (ZMODEM, which
// cannot wait for the answer, keeps both: rz names the new one "name.1").

#include "transfer/transfer_window.h"

QT_BEGIN_NAMESPACE
class QComboBox;
class QLineEdit;
class QMessageBox;
QT_END_NAMESPACE

namespace quorvel {

class ReceiveFileWindow : public TransferWindow {
  Q_OBJECT

 public:
  // The choices come from section 接收文件 of the settings and are written
  // back when a receive starts with other ones.
  ReceiveFileWindow(TransferRunner& runner, TransferHost& host, QWidget* parent = nullptr);

  // Replace the browse button's folder dialog and XMODEM's file dialog.
  void SetFolderChooser(PathChooser chooser) { choose_folder_ = std::move(chooser); }
  void SetXmodemFileChooser(PathChooser chooser) { choose_xmodem_file_ = std::move(chooser); }

  // 按钮_开始接收: checks the folder (and asks XMODEM's file), tells what is
  // wrong or starts the receive.
  void StartReceiving();

 protected:
  void UpdateControls() override;

 private:
  void Browse();
  // A received file's name is taken: the question 文件已存在询问, answered
  // without stopping the window (the sender repeats its block meanwhile).
  void AskTaken(const QString& path);
  void RestoreChoices();
  void StoreChoices();

  PathChooser choose_folder_;
  PathChooser choose_xmodem_file_;
  QComboBox* protocol_box_;
  QLineEdit* folder_edit_;
  QPushButton* browse_button_;
  QPushButton* start_button_;
  QMessageBox* taken_question_ = nullptr;
};

}  // namespace quorvel
