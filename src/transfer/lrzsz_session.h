#pragma once

// ZMODEM through Debian's lrzsz: sz or rz run as a child whose standard
// input gets the bytes the port received and whose standard output goes to
// the port, as terminals on Linux run them. Its progress comes from its
// reports on standard error (-vv: "Bytes Sent: 1024/ 262144 ...").

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/transfer_failure.h"

namespace quorvel {

class LrzszSession : public QObject {
  Q_OBJECT

 public:
  // sz and rz are found on the PATH (on Linux only).
  static bool Available();

  // sz sending `path`, or rz receiving into `folder` (a taken name gets a
  // number added: rz --rename).
  static LrzszSession* Send(const QString& path, QObject* parent);
  static LrzszSession* Receive(const QString& folder, QObject* parent);
  ~LrzszSession() override;

  // False when the program did not start.
  bool Start();
  // Bytes from the port, for the program.
  void Write(std::string_view bytes);
  // Up to `max_bytes` of what the program wrote for the port.
  std::string TakeOutput(std::size_t max_bytes);
  bool HasOutput() const { return !output_.empty(); }
  // lrzsz sends its cancel (CANs) on the line and ends.
  void Cancel();
  // The port is gone: the program ends at once.
  void Kill();

  bool Ended() const { return ended_; }
  // Done when it ended with 0; else why, from its reports.
  TransferFailure Failure() const;
  // The file under way and its bytes, as the program last reported them.
  std::uint64_t Bytes() const { return bytes_; }
  std::uint64_t Total() const { return total_; }
  const QString& FileName() const { return file_name_; }

 signals:
  void outputReady();
  void ended();

 private:
  LrzszSession(const QString& program, const QStringList& arguments, const QString& folder, QObject* parent);
  void ReadOutput();
  void ReadReports();

  QProcess process_;
  QString program_;
  QStringList arguments_;
  std::string output_;
  QByteArray reports_;   // the part of the last report not yet ended by CR or LF
  QString last_reports_; // the last lines, for the reason of a failure
  std::uint64_t bytes_ = 0;
  std::uint64_t total_ = 0;
  QString file_name_;
  bool ended_ = false;
  bool cancelled_ = false;
  int exit_code_ = -1;
};

}  // namespace quorvel
