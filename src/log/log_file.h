#pragma once

// Saving the log: the save dialog and the write of the log's bytes.

#include <QFileDialog>
#include <QString>
#include <functional>
#include <string_view>

namespace quorvel {

class BusyProgress;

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
// path, or an empty text when the user cancels.
QString ChooseLogSavePath(QWidget* parent);

// Makes `bytes` the entire content of the file at `path`, nothing added. The
// bytes go to a temporary file in the same folder that replaces the target
// only once all of them are written and on disk, so a failed save leaves an
// existing file as it was and no temporary file behind. Where the folder
// allows no new file but the existing file may be written, the file is
// written in place instead (a failure part way then leaves it partly
// written). False when the save failed.
bool WriteLogFile(const QString& path, std::string_view bytes);

// The same for bytes that `produce` hands, in order, to the sink it is given
// (which returns false once a write failed); `produce` returns false when it
// stopped early, and nothing is then saved.
//
// The file is written and committed on a thread of its own: a slow disk, and
// the wait until the file is on disk, never hold up the caller's thread. The
// caller's thread only produces the pieces (a bounded amount is queued) and
// waits for the writer; while it waits, `progress` steps (the window paints
// and takes received data). Without `progress` the caller just waits.
using LogFileSink = std::function<bool(std::string_view bytes)>;
bool StreamLogFile(const QString& path, const std::function<bool(const LogFileSink& sink)>& produce,
                   BusyProgress* progress = nullptr);

}  // namespace quorvel
