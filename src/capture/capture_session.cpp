/*
 * Connects the window to a CaptureFile. Start turns the user's CaptureChoice into CaptureOptions
 * and opens the file. From then on LogWritten (shown form) or Received (raw form) feeds it, and
 * Mark adds marker lines. A timer polls Status every kLookMs to update the status-bar lamp and to
 * notice a failure, which closes the capture and emits failed. A non-null file_ is the running
 * state, and every entry point returns at once when it is null.
 */
#include "capture/capture_session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>

#include "platform/click_label.h"
#include "platform/file_writer.h"
#include "platform/gbk_codec.h"

namespace quorvel {
namespace {

// Local time to the millisecond, so marker lines can be placed among the log's own timestamps.
QString Now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

QString MarkerText(const QString& event) { return QStringLiteral("==== %1 %2 ====").arg(event, Now()); }

// Below 1024 the exact byte count is shown, below 1 MiB kilobytes, and above that megabytes, each
// with one decimal: 1536 gives "1.5 KB", 1048576 gives "1.0 MB".
QString SizeText(std::uint64_t bytes) {
  if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
  if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(static_cast<double>(bytes) / 1024, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1024 * 1024), 0, 'f', 1);
}

}  // namespace

// A click on the lamp only emits stopAsked; stopping is left to whoever handles that signal.
CaptureSession::CaptureSession(ClickLabel* lamp, QObject* parent)
    : QObject(parent), lamp_(lamp), look_timer_(new QTimer(this)) {
  look_timer_->setInterval(kLookMs);
  connect(look_timer_, &QTimer::timeout, this, &CaptureSession::Look);
  connect(lamp_, &ClickLabel::leftButtonReleased, this, &CaptureSession::stopAsked);
  lamp_->hide();
}

CaptureSession::~CaptureSession() {
  // The window is going: the file ends with its marker, and nothing else
  // is told.
  if (!file_) return;
  Mark(QStringLiteral("停止记录"));
  // Stop joins the writer thread, so closing the window can wait for the last write and sync on a
  // slow disk.
  file_->Stop();
}

// Each known kind of failure is reported with a fixed errno's text, whatever errno actually came,
// so the message is the same for, say, a full quota and a full disk. kRemoved has its own wording,
// and any other kind uses the real error_number.
QString CaptureSession::FailureText(CaptureFailure failure, int error_number, bool opening) {
  const QString what = opening ? QStringLiteral("记录文件打开失败：") : QStringLiteral("记录文件写入失败：");
  switch (failure) {
    case CaptureFailure::kDiskFull:
      return what + FileErrorText(ENOSPC);
    case CaptureFailure::kTooLarge:
      return what + FileErrorText(EFBIG);
    case CaptureFailure::kNoFolder:
      return what + FileErrorText(ENOENT);
    case CaptureFailure::kRemoved:
      return what + QStringLiteral("文件或它所在的文件夹已被删除");
    case CaptureFailure::kNoPermission:
      return what + FileErrorText(EACCES);
    default:
      return what + FileErrorText(error_number);
  }
}

bool CaptureSession::Start(const CaptureChoice& choice, QString* error) {
  // A running capture gets its stop marker and is closed before the new file opens. On failure
  // choice_ keeps the old choice, since it is replaced only after success.
  Stop();
  CaptureOptions options;
  // The path is converted to the local file-name encoding, and ShowLamp reverses this with
  // decodeName.
  options.path = QFile::encodeName(choice.path).toStdString();
  options.append = choice.append;
  options.split = choice.split;
  options.split_bytes = choice.split_bytes;
  // The raw form gets no gap note, so dropped bytes leave no mark in its file and are counted only
  // in the status.
  if (choice.form == CaptureForm::kShown) {
    // Its own line, whatever the line before it: the data around a loss is
    // cut anyway.
    options.gap_note = [](std::uint64_t dropped) {
      // The note is encoded to GBK like the marker lines and set off by CRLF on both sides. It
      // uses only its argument and never touches the session, as it runs inside the capture's
      // lock.
      return "\r\n" + ToGbk(MarkerText(QStringLiteral("记录跟不上，丢失 %1 字节").arg(dropped))) + "\r\n";
    };
  }
  CaptureFailure failure = CaptureFailure::kNone;
  int error_number = 0;
  file_ = CaptureFile::Start(std::move(options), &failure, &error_number);
  if (!file_) {
    if (error) *error = FailureText(failure, error_number, true);
    return false;
  }
  choice_ = choice;
  // Each capture starts from a new stream rather than one left by an earlier capture.
  shown_ = SavedTextStream();
  Mark(QStringLiteral("开始记录"));
  look_timer_->start();
  // The lamp is shown at once rather than after the first timer tick.
  Look();
  emit runningChanged(true);
  return true;
}

void CaptureSession::Stop() {
  if (!file_) return;
  Mark(QStringLiteral("停止记录"));
  End();
}

// The timer is stopped first so that Look cannot run on a file being closed. Stop() calls this
// after its marker, and Look() calls it after a failure, where no marker is written.
void CaptureSession::End() {
  look_timer_->stop();
  file_->Stop();
  file_.reset();
  lamp_->hide();
  emit runningChanged(false);
}

void CaptureSession::LogWritten(const LogView::LogWrite& write) {
  if (!file_ || choice_.form != CaptureForm::kShown) return;
  // A write either ends the open line, adds a whole line, or adds data rendered as hex or text
  // with its timestamp; anything that renders empty is skipped by Write.
  if (write.end_open_line) {
    Write(shown_.EndOpenLine());
  } else if (write.line) {
    Write(shown_.Line(write.data));
  } else {
    Write(write.hex ? shown_.Hex(write.data, write.stamp) : shown_.Text(write.data, write.stamp));
  }
}

void CaptureSession::Received(std::string_view bytes) {
  if (!file_ || choice_.form != CaptureForm::kRaw) return;
  // Dropped bytes are not reported here; they reach the lamp through the status's dropped_bytes.
  file_->Write(bytes);
}

void CaptureSession::Mark(const QString& event) {
  if (!file_ || choice_.form != CaptureForm::kShown) return;
  Write(shown_.Line(ToGbk(MarkerText(event))));
}

void CaptureSession::Write(const std::string& bytes) {
  // Callers check file_ first, so it is not null here.
  if (!bytes.empty()) file_->Write(bytes);
}

void CaptureSession::Look() {
  if (!file_) return;
  const CaptureStatus status = file_->Status();
  // No stop marker is written, since the file is the thing that failed.
  if (status.failure != CaptureFailure::kNone) {
    End();
    emit failed(FailureText(status.failure, status.error_number, false));
    return;
  }
  ShowLamp(status);
}

void CaptureSession::ShowLamp(const CaptureStatus& status) {
  const QString path = QFile::decodeName(QByteArray::fromStdString(status.path));
  // After a split the lamp shows the newest file's name and only that file's size.
  QString text = QStringLiteral("● 记录：%1  %2").arg(QFileInfo(path).fileName(), SizeText(status.file_bytes));
  QString style = QStringLiteral("color: #C00000;");
  // dropped_bytes is a total since the start, so once anything is lost the lamp stays on its red
  // background until the capture ends.
  if (status.dropped_bytes > 0) {
    // The disk does not keep up: what was lost is said, never hidden.
    text += QStringLiteral("  磁盘跟不上，已丢弃 %1 字节").arg(status.dropped_bytes);
    style = QStringLiteral("color: #FFFFFF; background: #C00000;");
  }
  lamp_->setText(text);
  lamp_->setStyleSheet(style);
  lamp_->setToolTip(QStringLiteral("正在记录到 %1\n单击停止记录").arg(QDir::toNativeSeparators(path)));
  lamp_->show();
}

}  // namespace quorvel
