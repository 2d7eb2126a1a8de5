/*
 * Runs sz or rz as a QProcess. Bytes from the port reach its standard input through Write, and its
 * standard output collects in output_ until TakeOutput hands it out. Its standard error is split
 * into lines that give the progress, the file name and the recent lines from which Failure finds a
 * reason. Cancel and Kill set cancelled_, which drops further output and makes Failure give
 * kCancelled.
 */
#include "transfer/lrzsz_session.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

namespace quorvel {
namespace {

// How far sz may run ahead of the receiver's acknowledgements: what the
// program has written waits here for the line, so this bounds it.
const QString kWindowBytes = QStringLiteral("32768");
// How long a cancelled program has to send its CANs and end.
constexpr int kCancelGraceMs = 2000;

}  // namespace

bool LrzszSession::Available() {
#ifdef Q_OS_LINUX
  return !QStandardPaths::findExecutable(QStringLiteral("sz")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("rz")).isEmpty();
#else
  return false;
#endif
}

LrzszSession* LrzszSession::Send(const QString& path, QObject* parent) {
  return new LrzszSession(QStringLiteral("sz"),
                          {QStringLiteral("--binary"), QStringLiteral("-vv"), QStringLiteral("--windowsize"),
                           kWindowBytes, path},
                          {}, parent);
}

LrzszSession* LrzszSession::Receive(const QString& folder, QObject* parent) {
  return new LrzszSession(QStringLiteral("rz"), {QStringLiteral("--binary"), QStringLiteral("--rename"), QStringLiteral("-vv")},
                          folder, parent);
}

LrzszSession::LrzszSession(const QString& program, const QStringList& arguments, const QString& folder,
                           QObject* parent)
    : QObject(parent), program_(program), arguments_(arguments) {
  if (!folder.isEmpty()) process_.setWorkingDirectory(folder);
  connect(&process_, &QProcess::readyReadStandardOutput, this, &LrzszSession::ReadOutput);
  connect(&process_, &QProcess::readyReadStandardError, this, &LrzszSession::ReadReports);
  // The pipes are drained first, so the last output and reports are in before ended is seen; a
  // crash stores -1, which Failure counts as a failure.
  connect(&process_, &QProcess::finished, this, [this](int exit_code, QProcess::ExitStatus status) {
    ReadOutput();
    ReadReports();
    exit_code_ = status == QProcess::NormalExit ? exit_code : -1;
    ended_ = true;
    emit ended();
  });
  connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // Only a failure to start ends the session here, and only when ended_ is not already set.
    if (error != QProcess::FailedToStart || ended_) return;
    ended_ = true;
    emit ended();
  });
}

LrzszSession::~LrzszSession() {
  // A program still running is killed, and the wait of up to kCancelGraceMs lets it end before
  // process_ is destroyed with this object.
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(kCancelGraceMs);
  }
}

bool LrzszSession::Start() {
  const QString program = QStandardPaths::findExecutable(program_);
  if (program.isEmpty()) return false;
  process_.start(program, arguments_);
  return process_.waitForStarted();
}

void LrzszSession::Write(std::string_view bytes) {
  if (process_.state() == QProcess::Running) process_.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string LrzszSession::TakeOutput(std::size_t max_bytes) {
  // Taking everything moves the buffer out and leaves it empty; otherwise the first max_bytes are
  // copied, then erased.
  if (max_bytes >= output_.size()) return std::exchange(output_, {});
  std::string taken = output_.substr(0, max_bytes);
  output_.erase(0, max_bytes);
  return taken;
}

void LrzszSession::Cancel() {
  if (process_.state() == QProcess::NotRunning) return;
  cancelled_ = true;
  // Output already collected is dropped here, and through cancelled_ any output that follows; a
  // program not ended after kCancelGraceMs is killed.
  output_.clear();
  process_.terminate();
  QTimer::singleShot(kCancelGraceMs, this, [this] {
    if (process_.state() != QProcess::NotRunning) process_.kill();
  });
}

void LrzszSession::Kill() {
  cancelled_ = true;
  if (process_.state() != QProcess::NotRunning) process_.kill();
}

TransferFailure LrzszSession::Failure() const {
  if (!ended_) return TransferFailure::kNone;
  if (cancelled_) return TransferFailure::kCancelled;
  if (exit_code_ == 0) return TransferFailure::kNone;
  // Fragments match both "Cancel" and "cancel", or "Timeout" and "timeout"; a report holding both
  // counts as the peer's cancel.
  if (last_reports_.contains(QLatin1String("ancel"))) return TransferFailure::kPeerCancelled;
  if (last_reports_.contains(QLatin1String("imeout")) || last_reports_.contains(QLatin1String("TIMEOUT"))) {
    return TransferFailure::kTimeout;
  }
  return TransferFailure::kProgramFailed;
}

void LrzszSession::ReadOutput() {
  const QByteArray bytes = process_.readAllStandardOutput();
  if (bytes.isEmpty() || cancelled_) return;
  output_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  emit outputReady();
}

void LrzszSession::ReadReports() {
  // "Bytes Sent: 1024/ 262144" gives 1024 of 262144; the total changes only when a line carries
  // one.
  static const QRegularExpression kProgress(QStringLiteral("Bytes (?:Sent|received):\\s*(\\d+)(?:/\\s*(\\d+))?"));
  static const QRegularExpression kName(QStringLiteral("(?:Sending|Receiving):\\s*(.+)$"));
  reports_ += process_.readAllStandardError();
  // Reports end with CR (progress, overwritten in place) or LF.
  for (;;) {
    const qsizetype cr = reports_.indexOf('\r');
    const qsizetype lf = reports_.indexOf('\n');
    if (cr < 0 && lf < 0) break;
    // The earlier of CR and LF ends the line; the LF of a CR LF pair leaves an empty line that the
    // next pass skips.
    const qsizetype end = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
    const QString line = QString::fromLocal8Bit(reports_.left(end)).trimmed();
    reports_.remove(0, end + 1);
    if (line.isEmpty()) continue;
    if (const QRegularExpressionMatch match = kProgress.match(line); match.hasMatch()) {
      bytes_ = match.captured(1).toULongLong();
      if (match.hasCaptured(2)) total_ = match.captured(2).toULongLong();
      continue;
    }
    if (const QRegularExpressionMatch match = kName.match(line); match.hasMatch()) {
      file_name_ = match.captured(1).trimmed();
      bytes_ = 0;
    }
    // Progress lines never reach here; other lines are kept, up to their last 2000 characters, for
    // Failure.
    last_reports_ = (last_reports_ + QLatin1Char('\n') + line).right(2000);
  }
}

}  // namespace quorvel
