#pragma once

// Saving the log: its save dialog. The bytes are written by StreamFile
// (platform/file_writer.h).

#include <QFileDialog>
#include <QString>

namespace quorvel {

// The save dialog of the log (通用对话框1): save mode, opening in
// `initial_folder`, the filters "文本文档（*.txt）" (preselected) and
// "word文档（*.doc）" shown as written, confirmation before overwriting, and
// no extension added to a typed name. A name in a folder that does not exist
// is refused with a warning and the dialog stays open.
class LogSaveDialog : public QFileDialog {
  Q_OBJECT

 public:
  explicit LogSaveDialog(const QString& initial_folder, QWidget* parent = nullptr);

  void accept() override;
};

// Shows LogSaveDialog modally, opening in the program's folder; the chosen
// path, or an empty text when the user cancels. The dialog is kept for the
// program's life (kept_file_dialog.h).
QString ChooseLogSavePath(QWidget* parent);

}  // namespace quorvel
