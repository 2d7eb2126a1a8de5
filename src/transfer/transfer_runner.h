#pragma once

// Runs one file transfer at a time over the window's port: the bytes the
// port receives come in through Received while it runs (the window hands
// them here instead of to the log), what the transfer writes goes out
// through the host, a timer drives the protocol's clock, and the log gets
// one line when it starts and one when it ends:
//   ==== YMODEM 发送 fw.bin 262144 字节 ====
//   ==== 完成：262144 字节，3.1 秒 ====   or   ==== 失败：接收方取消 ====
// XMODEM and YMODEM run in this program (transfer_core); ZMODEM through
// Debian's lrzsz (LrzszSession), where it is installed.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string_view>

#include "transfer/line_window.h"
#include "transfer/progress_meter.h"
#include "transfer/raw_sender.h"
#include "transfer/transfer_failure.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_texts.h"

namespace quorvel {

class BlockReceiver;
class LrzszSession;
class TransferHost;
class TransferMachine;

struct SendRequest {
  QString path;
  TransferProtocol protocol = TransferProtocol::kYmodem;
  RawPacing pacing;  // raw sends only
};

struct ReceiveRequest {
  TransferProtocol protocol = TransferProtocol::kYmodem;  // kXmodem, kYmodem or kZmodem
  QString folder;       // YMODEM and ZMODEM: where the files go
  QString xmodem_path;  // XMODEM: the file to write (its replacement agreed)
};

struct TransferProgress {
  std::uint64_t bytes = 0;  // of the file under way: sent (and, raw, gone out) or received
  std::uint64_t total = 0;  // its size, 0 when unknown
  double bytes_per_second = 0;
  std::int64_t ms_left = -1;  // -1: unknown
  QString name;               // of a received file, once told
};

class TransferRunner : public QObject {
  Q_OBJECT

 public:
  // `host` outlives the runner.
  explicit TransferRunner(TransferHost& host, QObject* parent = nullptr);
  ~TransferRunner() override;

  // Starts a send (none may be running): kNone when it started and the
  // log has its start line; otherwise why not, and nothing happened:
  // kPortClosed, kFileUnreadable (a missing file too), kEmptyFile (raw and
  // XMODEM; YMODEM and ZMODEM send an empty file), kProgramFailed (sz).
  TransferFailure StartSend(const SendRequest& request);
  // Starts a receive, likewise: kPortClosed, kWriteFailed (no folder),
  // kProgramFailed (rz).
  TransferFailure StartReceive(const ReceiveRequest& request);

  bool IsRunning() const { return running_; }
  TransferRole Role() const { return role_; }
  TransferProgress Progress() const { return progress_; }

  // Bytes the port received, in arrival order; ignored while none runs.
  void Received(std::string_view bytes);
  // The port was closed or lost: the transfer fails at once.
  void PortClosed();
  // The user cancels: the abort goes out (and again kAbortAgainMs later)
  // and the transfer ends at once.
  void Cancel();
  // The answer to nameTaken.
  void AnswerTaken(FolderSink::Taken taken);

 signals:
  // A transfer started (from either window): the received bytes are the
  // transfer's from now until finished.
  void started();
  // The progress changed (at most every kProgressMs).
  void progressed();
  // A received file's name is taken in the folder; the transfer waits for
  // AnswerTaken (the sender repeats its block meanwhile).
  void nameTaken(const QString& path);
  // The transfer ended; `text` as the log's end line has it, without the
  // "====" ("完成：262144 字节，3.1 秒", "失败：超时无应答").
  void finished(bool ok, const QString& text);

 public:
  static constexpr int kProgressMs = 100;
  // How soon a full line is looked at again.
  static constexpr int kLineLookMs = 5;

 private:
  std::int64_t Now() const { return clock_.elapsed(); }
  void Begin(TransferRole role, TransferProtocol protocol, const QString& start_line);
  // Moves the transfer on: the clock, what goes out, the end.
  void Pump();
  void PumpLrzsz(std::int64_t now);
  void WriteOutput(std::int64_t now);
  std::uint64_t OursQueued() const;
  void Schedule(std::int64_t now, std::int64_t deadline);
  void UpdateProgress();
  void End(bool ok, TransferFailure failure);

  TransferHost& host_;
  QElapsedTimer clock_;
  QTimer tick_timer_;
  QTimer progress_timer_;
  bool running_ = false;
  TransferRole role_ = TransferRole::kSending;
  TransferProtocol protocol_ = TransferProtocol::kYmodem;
  std::unique_ptr<FileSource> source_;
  std::unique_ptr<FolderSink> sink_;
  std::unique_ptr<TransferMachine> machine_;
  BlockReceiver* receiver_ = nullptr;  // machine_, when it is one
  LrzszSession* lrzsz_ = nullptr;      // owned (child)
  QStringList folder_before_;          // ZMODEM receive: the folder's files and their times before
  QString folder_;
  LineWindow window_;
  std::uint64_t handed_ = 0;
  bool draining_ = false;              // a raw send handed out all; the line still sends
  ProgressMeter meter_;
  TransferProgress progress_;
  std::int64_t started_ms_ = 0;
};

}  // namespace quorvel
