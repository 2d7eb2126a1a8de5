/*
 * Provides the disk side of a transfer. FileSource appends sequential chunks of the file being
 * sent. FolderSink picks each received file's target in Open: the fixed XMODEM path, or the folder
 * joined with the decoded sender name. When the target is taken, FolderSink asks through
 * ask_taken_ and returns kLater, and the answer arrives through Decide. Data goes to target plus
 * ".part". A complete Close removes an existing target only when replacement was agreed, then
 * renames the part into place.
 */
#include "transfer/transfer_files.h"

#include <QDir>
#include <QFileInfo>

#include "platform/gbk_codec.h"
#include "transfer/file_name.h"

namespace quorvel {
namespace {

const QString kPartSuffix = QStringLiteral(".part");

}  // namespace

// Grows the buffer, reads into its tail, then shrinks it to what was read. For example, 10 bytes
// held, max 128 and 50 read gives 60 bytes. On a read error the buffer returns to its old size.
bool FileSource::Read(std::size_t max_bytes, std::string& out) {
  const std::size_t before = out.size();
  out.resize(before + max_bytes);
  const qint64 got = file_.read(out.data() + before, static_cast<qint64>(max_bytes));
  out.resize(before + static_cast<std::size_t>(std::max<qint64>(got, 0)));
  return got >= 0;
}

FolderSink::FolderSink(QString folder, QString fixed_path, AskTaken ask_taken)
    : folder_(std::move(folder)), fixed_path_(std::move(fixed_path)), ask_taken_(std::move(ask_taken)) {}

FolderSink::~FolderSink() {
  if (part_.isOpen()) Close(false);
}

QString FolderSink::NameOf(std::string_view name) {
  return LooksLikeUtf8(name) ? QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) : FromGbk(name);
}

// Example: "archive.tar.gz" gives "archive.tar(1).gz", and "README" gives "README(1)". Numbers are
// tried upward until one is free.
QString FolderSink::FreePath(const QString& path) {
  const QFileInfo info(path);
  const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
  const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
  for (int n = 1;; ++n) {
    const QString candidate = info.dir().filePath(QStringLiteral("%1(%2)%3").arg(base).arg(n).arg(suffix));
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

SinkResult FolderSink::Open(std::string_view name, std::optional<std::uint64_t>) {
  if (!fixed_path_.isEmpty()) {
    target_ = fixed_path_;
    // The user already agreed to replace this file when choosing it.
    replace_ = true;
    return OpenPart();
  }
  target_ = QDir(folder_).filePath(NameOf(name));
  replace_ = false;
  if (QFileInfo::exists(target_)) {
    // Without an asker, a taken name ends the transfer.
    if (!ask_taken_) return SinkResult::kRefused;
    ask_taken_(target_);
    return SinkResult::kLater;
  }
  return OpenPart();
}

SinkResult FolderSink::Decide(Taken taken) {
  switch (taken) {
    case Taken::kReplace:
      replace_ = true;
      return OpenPart();
    case Taken::kKeepBoth:
      // The free name is fixed now. replace_ stays false, so if that name is taken by Close time,
      // the file fails instead of being overwritten.
      target_ = FreePath(target_);
      return OpenPart();
    case Taken::kRefuse:
      break;
  }
  return SinkResult::kRefused;
}

SinkResult FolderSink::OpenPart() {
  part_.setFileName(target_ + kPartSuffix);
  // Unbuffered: a full disk shows at the write that meets it, not later.
  if (!part_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return ResultOf(part_);
  return SinkResult::kOk;
}

SinkResult FolderSink::Write(std::string_view bytes) {
  const qint64 written = part_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  return written == static_cast<qint64>(bytes.size()) ? SinkResult::kOk : ResultOf(part_);
}

SinkResult FolderSink::Close(bool complete) {
  part_.close();
  if (!complete) {
    // Once set, dropped_partial_ stays true.
    dropped_partial_ = QFile::remove(part_.fileName()) || dropped_partial_;
    return SinkResult::kOk;
  }
  // Also catches a target that appeared during the transfer while replacement was not agreed.
  if (QFileInfo::exists(target_) && (!replace_ || !QFile::remove(target_))) {
    QFile::remove(part_.fileName());
    dropped_partial_ = true;
    return SinkResult::kFailed;
  }
  if (!QFile::rename(part_.fileName(), target_)) {
    QFile::remove(part_.fileName());
    dropped_partial_ = true;
    return SinkResult::kFailed;
  }
  saved_ << target_;
  return SinkResult::kOk;
}

SinkResult FolderSink::ResultOf(const QFile& file) const {
  // Qt reports a full disk (ENOSPC) as a resource error.
  return file.error() == QFileDevice::ResourceError ? SinkResult::kDiskFull : SinkResult::kFailed;
}

}  // namespace quorvel
