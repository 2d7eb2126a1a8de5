#include "log/log_file.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/message_box.h"

namespace quorvel {

LogSaveDialog::LogSaveDialog(const QString& initial_folder, QWidget* parent) : QFileDialog(parent) {
  setObjectName(QStringLiteral("通用对话框1"));
  // Qt's own dialog, so that the folder check below applies everywhere.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setDirectory(initial_folder);
  // The descriptions carry their patterns in full-width brackets; the ASCII
  // bracket pair is what Qt takes the pattern from, and is hidden.
  setOption(QFileDialog::HideNameFilterDetails);
  setNameFilters({QStringLiteral("文本文档（*.txt） (*.txt)"), QStringLiteral("word文档（*.doc） (*.doc)")});
  selectNameFilter(nameFilters().constFirst());
  setDefaultSuffix(QString());
}

void LogSaveDialog::accept() {
  const QStringList files = selectedFiles();
  if (!files.isEmpty()) {
    const QFileInfo chosen(files.constFirst());
    if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
      ShowMessage(this, QStringLiteral("路径不存在。\n请检查路径是否正确。"), QStringLiteral("警告"));
      return;
    }
  }
  QFileDialog::accept();
}

QString ChooseLogSavePath(QWidget* parent) {
  LogSaveDialog dialog(QCoreApplication::applicationDirPath(), parent);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.constFirst();
}

bool WriteLogFile(const QString& path, std::string_view bytes) {
  return StreamLogFile(path, [bytes](const LogFileSink& sink) { return sink(bytes); });
}

bool StreamLogFile(const QString& path, const std::function<bool(const LogFileSink& sink)>& produce) {
  QSaveFile file(path);
  // A read-only folder holding a writable file takes no temporary file, but
  // the file itself can still be overwritten.
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) return false;
  qint64 written_out = 0;
  qint64 flushed = 0;
  const bool written = produce([&](std::string_view bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) return false;
    written_out += size;
#ifdef Q_OS_LINUX
    // The commit waits until the file is on disk, and the window cannot
    // paint while it does: the disk is set to work on what is written
    // every few megabytes, so that little is left for the commit.
    constexpr qint64 kWriteBackStep = qint64{8} << 20;
    if (written_out - flushed >= kWriteBackStep && file.flush()) {
      ::sync_file_range(file.handle(), flushed, written_out - flushed, SYNC_FILE_RANGE_WRITE);
      flushed = written_out;
    }
#endif
    return true;
  });
  // An uncommitted QSaveFile removes its temporary file when it goes.
  return written && file.commit();
}

}  // namespace quorvel
