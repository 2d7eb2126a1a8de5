/*
 * Runs one file transfer at a time over the host's port. StartSend and StartReceive check the port
 * and the file or folder, then build either a transfer machine (raw, block send or block receive)
 * over a FileSource or FolderSink, or an LrzszSession for ZMODEM; Begin logs the start line and
 * starts the timers. Received bytes, the single-shot tick timer and the session's signals all lead
 * to Pump, which moves the transfer on, hands its output to the host and decides between ending,
 * draining and the next wake-up. handed_ counts the bytes given to the host. End logs the result,
 * frees everything and emits finished.
 */
#include "transfer/transfer_runner.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>

#include "platform/gbk_codec.h"
#include "transfer/block_receiver.h"
#include "transfer/block_sender.h"
#include "transfer/lrzsz_session.h"
#include "transfer/transfer_host.h"

namespace quorvel {
namespace {

// Room given to TakeOutput when the output is not paced, so a protocol's block goes out whole.
constexpr auto kAll = std::numeric_limits<std::size_t>::max();
// The longest the tick timer sleeps: the protocols' waits are longer, and
// a late start of the timer costs nothing.
constexpr std::int64_t kLongestSleepMs = 60000;

// The files of a folder with their sizes and times, to tell afterwards
// which ones a program wrote.
QStringList FolderState(const QString& folder) {
  // One entry per file as "name|size|mtime", so a file rewritten in place with a new time or size
  // counts as different from its earlier entry.
  QStringList state;
  // Hidden files are listed too, so a received file whose name starts with a dot is still noticed.
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
    state << QStringLiteral("%1|%2|%3")
                 .arg(info.fileName())
                 .arg(info.size())
                 .arg(info.lastModified().toMSecsSinceEpoch());
  }
  return state;
}

}  // namespace

// clock_ starts here, so every Now() is milliseconds since the runner was built; only differences
// between those values are used.
TransferRunner::TransferRunner(TransferHost& host, QObject* parent) : QObject(parent), host_(host) {
  clock_.start();
  // Single-shot: Schedule arms it anew after each Pump with the next deadline.
  tick_timer_.setSingleShot(true);
  tick_timer_.setTimerType(Qt::PreciseTimer);
  connect(&tick_timer_, &QTimer::timeout, this, &TransferRunner::Pump);
  progress_timer_.setInterval(kProgressMs);
  connect(&progress_timer_, &QTimer::timeout, this, &TransferRunner::UpdateProgress);
}

TransferRunner::~TransferRunner() = default;

TransferFailure TransferRunner::StartSend(const SendRequest& request) {
  // A second start while one runs is refused with kProgramFailed and changes nothing.
  if (running_) return TransferFailure::kProgramFailed;
  if (!host_.PortIsOpen()) return TransferFailure::kPortClosed;
  const QFileInfo info(request.path);
  if (!info.isFile()) return TransferFailure::kFileUnreadable;
  auto source = std::make_unique<FileSource>(request.path);
  if (!source->Open()) return TransferFailure::kFileUnreadable;
  const std::uint64_t size = source->Size();
  // XMODEM-1K is not in this test, so like raw and XMODEM it refuses an empty file.
  const bool sends_empty = request.protocol == TransferProtocol::kYmodem || request.protocol == TransferProtocol::kZmodem;
  if (size == 0 && !sends_empty) return TransferFailure::kEmptyFile;

  if (request.protocol == TransferProtocol::kZmodem) {
    // The source only proved the file readable and gave its size; sz is given the path instead.
    source.reset();
    lrzsz_ = LrzszSession::Send(request.path, this);
    if (!lrzsz_->Start()) {
      // The session has this as its parent; deleting it at once and nulling lrzsz_ keeps later
      // checks from seeing a session that never started.
      delete std::exchange(lrzsz_, nullptr);
      return TransferFailure::kProgramFailed;
    }
  } else if (request.protocol == TransferProtocol::kRaw) {
    machine_ = std::make_unique<RawSender>(*source, size, request.pacing);
  } else {
    BlockSendOptions options;
    options.batch = request.protocol == TransferProtocol::kYmodem;
    // Only XMODEM uses kShortBlock; XMODEM-1K and YMODEM use kLongBlock, and only YMODEM runs in
    // batch.
    options.block_size = request.protocol == TransferProtocol::kXmodem ? kShortBlock : kLongBlock;
    options.name = ToGbk(info.fileName());
    options.size = size;
    machine_ = std::make_unique<BlockSender>(options, *source);
  }
  // Held until End, which resets machine_ before source_.
  source_ = std::move(source);
  progress_ = TransferProgress{};
  // For ZMODEM UpdateProgress later replaces this with the session's own Total.
  progress_.total = size;
  Begin(TransferRole::kSending, request.protocol, SendStartLine(request.protocol, info.fileName(), size));
  return TransferFailure::kNone;
}

TransferFailure TransferRunner::StartReceive(const ReceiveRequest& request) {
  if (running_) return TransferFailure::kProgramFailed;
  if (!host_.PortIsOpen()) return TransferFailure::kPortClosed;
  const bool xmodem = request.protocol == TransferProtocol::kXmodem;
  // XMODEM writes one named file, so the folder checked is that file's parent; a missing folder is
  // kWriteFailed.
  const QString folder = xmodem ? QFileInfo(request.xmodem_path).absolutePath() : request.folder;
  if (!QFileInfo(folder).isDir()) return TransferFailure::kWriteFailed;

  if (request.protocol == TransferProtocol::kZmodem) {
    folder_ = folder;
    // Snapshot taken before rz starts, so End can name the files that appeared or changed.
    folder_before_ = FolderState(folder);
    lrzsz_ = LrzszSession::Receive(folder, this);
    if (!lrzsz_->Start()) {
      delete std::exchange(lrzsz_, nullptr);
      return TransferFailure::kProgramFailed;
    }
  } else {
    // Exactly one of folder and XMODEM path is passed, the other empty; the callback reports a
    // taken name, answered through AnswerTaken.
    sink_ = std::make_unique<FolderSink>(xmodem ? QString() : folder, xmodem ? request.xmodem_path : QString(),
                                         [this](const QString& path) { emit nameTaken(path); });
    BlockReceiveOptions options;
    options.batch = !xmodem;
    auto receiver = std::make_unique<BlockReceiver>(options, *sink_);
    // A non-owning view of machine_ kept for AnswerTaken; End nulls it before machine_ is freed.
    receiver_ = receiver.get();
    machine_ = std::move(receiver);
  }
  progress_ = TransferProgress{};
  const QString into = QDir::toNativeSeparators(xmodem ? request.xmodem_path : folder);
  Begin(TransferRole::kReceiving, request.protocol, ReceiveStartLine(request.protocol, into));
  return TransferFailure::kNone;
}

void TransferRunner::Begin(TransferRole role, TransferProtocol protocol, const QString& start_line) {
  role_ = role;
  protocol_ = protocol;
  running_ = true;
  draining_ = false;
  // Pacing and OursQueued start from zero for each transfer, so a previous transfer's counts never
  // limit this one.
  handed_ = 0;
  window_ = LineWindow{};
  started_ms_ = Now();
  meter_.Restart(started_ms_);
  host_.LogLine(ToGbk(start_line));
  if (lrzsz_ != nullptr) {
    // A session's output and end both lead to Pump, so nothing here waits on the tick timer alone.
    connect(lrzsz_, &LrzszSession::outputReady, this, &TransferRunner::Pump);
    connect(lrzsz_, &LrzszSession::ended, this, &TransferRunner::Pump);
  } else {
    machine_->Start(started_ms_);
  }
  progress_timer_.start();
  emit started();
  // The first Pump sends whatever is ready at once and arms the tick timer from the first
  // deadline.
  Pump();
}

void TransferRunner::Received(std::string_view bytes) {
  // Bytes arriving while idle are dropped; ZMODEM bytes go to the program, whose outputReady then
  // runs Pump.
  if (!running_ || bytes.empty()) return;
  if (lrzsz_ != nullptr) {
    lrzsz_->Write(bytes);
    return;
  }
  machine_->Feed(bytes, Now());
  Pump();
}

void TransferRunner::PortClosed() {
  if (!running_) return;
  if (lrzsz_ != nullptr) {
    // The program is killed and the transfer ends here; a machine instead learns of it and Pump
    // ends the transfer from its status.
    lrzsz_->Kill();
    End(false, TransferFailure::kPortClosed);
    return;
  }
  machine_->PortClosed();
  Pump();
}

void TransferRunner::Cancel() {
  if (!running_) return;
  if (lrzsz_ != nullptr) {
    // The abort goes out from here, at once: what the program still writes
    // would come after it, and a program stopped in the middle of a write
    // may never send its own.
    lrzsz_->Cancel();
    // kAbortCans CAN bytes are written straight to the host, bypassing the line window.
    host_.SendBytes(std::string(BlockSender::kAbortCans, kCan));
    End(false, TransferFailure::kCancelled);
    return;
  }
  // The machine's own cancel output goes out through Pump, which ends the transfer from the status
  // that follows.
  machine_->Cancel(Now());
  Pump();
}

void TransferRunner::AnswerTaken(FolderSink::Taken taken) {
  // Ignored unless the receiver is still waiting for a decision, so a late or repeated answer does
  // nothing.
  if (!running_ || receiver_ == nullptr || !receiver_->WaitingForOpen()) return;
  receiver_->Opened(sink_->Decide(taken), Now());
  Pump();
}

// The host's queue may hold bytes that are not the transfer's; capping it by handed_ keeps the
// count ours, e.g. 900 queued with 600 handed gives 600.
std::uint64_t TransferRunner::OursQueued() const { return std::min<std::uint64_t>(host_.QueuedBytes(), handed_); }

void TransferRunner::WriteOutput(std::int64_t now) {
  // A raw send is paced to the line; a protocol's blocks wait for answers.
  const std::size_t room = protocol_ == TransferProtocol::kRaw ? window_.Room(handed_, OursQueued(), now) : kAll;
  const std::string out = machine_->TakeOutput(room, now);
  if (out.empty()) return;
  if (!host_.SendBytes(out)) {
    // A failed write is told to the machine as a closed port and handed_ stays unchanged.
    machine_->PortClosed();
    return;
  }
  handed_ += out.size();
}

void TransferRunner::Pump() {
  if (!running_) return;
  const std::int64_t now = Now();
  if (lrzsz_ != nullptr) {
    PumpLrzsz(now);
    return;
  }
  if (draining_) {
    // Everything was handed out; the transfer ends when the line has sent it.
    if (!host_.PortIsOpen()) {
      End(false, TransferFailure::kPortClosed);
    } else if (OursQueued() == 0) {
      End(true, TransferFailure::kNone);
    } else {
      // Polled every kLineLookMs until the queue empties or the port closes.
      Schedule(now, now + kLineLookMs);
    }
    return;
  }
  machine_->Tick(now);
  WriteOutput(now);
  const TransferStatus status = machine_->Status();
  if (status.state == TransferState::kFailed) {
    End(false, status.failure);
    return;
  }
  if (status.state == TransferState::kDone) {
    // A raw send is done once all is handed out, but the end waits until the line has sent it.
    if (protocol_ == TransferProtocol::kRaw && OursQueued() > 0) {
      draining_ = true;
      Schedule(now, now + kLineLookMs);
      return;
    }
    End(true, TransferFailure::kNone);
    return;
  }
  std::int64_t deadline = machine_->Deadline();
  // Output still due: the line's window is full.
  if (deadline <= now) deadline = now + kLineLookMs;
  Schedule(now, deadline);
}

void TransferRunner::PumpLrzsz(std::int64_t now) {
  // ZMODEM output is always paced by the line window.
  const std::size_t room = window_.Room(handed_, OursQueued(), now);
  const std::string out = lrzsz_->TakeOutput(room);
  if (!out.empty()) {
    if (!host_.SendBytes(out)) {
      lrzsz_->Kill();
      End(false, TransferFailure::kPortClosed);
      return;
    }
    handed_ += out.size();
  }
  // The end waits until the program's output is drained, so its last bytes still reach the line.
  if (lrzsz_->Ended() && !lrzsz_->HasOutput()) {
    const TransferFailure failure = lrzsz_->Failure();
    End(failure == TransferFailure::kNone, failure);
    return;
  }
  // With nothing pending, the session's signals wake Pump next.
  if (lrzsz_->HasOutput()) Schedule(now, now + kLineLookMs);
}

void TransferRunner::Schedule(std::int64_t now, std::int64_t deadline) {
  // With no deadline the machine waits only for bytes, which call Pump through Received.
  if (deadline == kNoDeadline) {
    tick_timer_.stop();
    return;
  }
  // Clamped to 0..kLongestSleepMs: a deadline 90000 ms away sleeps 60000, and that Pump schedules
  // the rest.
  tick_timer_.start(static_cast<int>(std::clamp<std::int64_t>(deadline - now, 0, kLongestSleepMs)));
}

void TransferRunner::UpdateProgress() {
  if (!running_) return;
  const std::int64_t now = Now();
  if (lrzsz_ != nullptr) {
    progress_.bytes = lrzsz_->Bytes();
    progress_.total = lrzsz_->Total();
    progress_.name = lrzsz_->FileName();
  } else {
    const TransferStatus status = machine_->Status();
    // A raw send counts what the line has sent, not what it was handed.
    progress_.bytes = protocol_ == TransferProtocol::kRaw ? handed_ - OursQueued() : status.bytes;
    progress_.total = status.total;
    if (!status.name.empty()) progress_.name = FolderSink::NameOf(status.name);
  }
  meter_.Update(progress_.bytes, now);
  progress_.bytes_per_second = meter_.BytesPerSecond();
  progress_.ms_left = meter_.MsLeft(progress_.total);
  emit progressed();
}

void TransferRunner::End(bool ok, TransferFailure failure) {
  // Runs while running_ is still true, so the last progress shown reflects the end.
  UpdateProgress();
  running_ = false;
  tick_timer_.stop();
  progress_timer_.stop();
  const std::int64_t elapsed = Now() - started_ms_;
  QString text;
  if (ok) {
    std::uint64_t bytes = 0;
    QStringList saved;
    if (lrzsz_ != nullptr) {
      // Total when the session knows it, otherwise the bytes it counted.
      bytes = lrzsz_->Total() > 0 ? lrzsz_->Total() : lrzsz_->Bytes();
      if (role_ == TransferRole::kReceiving) {
        for (const QString& entry : FolderState(folder_)) {
          // Only files whose entry is new count as saved; the name is the part before the first
          // '|'.
          if (!folder_before_.contains(entry)) saved << entry.section(QLatin1Char('|'), 0, 0);
        }
      }
    } else {
      // A raw send that ends OK has drained the line, so handed_ is all that went out.
      bytes = protocol_ == TransferProtocol::kRaw ? handed_ : machine_->Status().all_bytes;
      if (sink_) {
        for (const QString& path : sink_->Saved()) saved << QFileInfo(path).fileName();
      }
    }
    text = DoneText(bytes, elapsed, saved.join(QStringLiteral("、")));
  } else {
    // The note is added only when the sink deleted an unfinished file.
    const bool dropped = sink_ && sink_->DroppedPartial();
    text = FailedText(FailureText(failure, role_), dropped ? QStringLiteral("未完成的文件已删除") : QString());
  }
  host_.LogLine(ToGbk(EndLine(text)));
  if (failure == TransferFailure::kCancelled) {
    // Each repeat checks running_ when it fires, so one never lands in a transfer started after
    // this one.
    for (const int after_ms : kAbortAgainMs) {
      QTimer::singleShot(after_ms, this, [this] {
        if (!running_ && host_.PortIsOpen()) host_.SendBytes(std::string(BlockSender::kAbortCans, kCan));
      });
    }
  }
  // Cleared before machine_ is freed so it never points at a destroyed receiver.
  receiver_ = nullptr;
  machine_.reset();
  sink_.reset();
  source_.reset();
  if (lrzsz_ != nullptr) {
    // End can run inside a slot reached from the session's own signal, so it is disconnected and
    // freed later rather than deleted here.
    lrzsz_->disconnect(this);
    lrzsz_->deleteLater();
    lrzsz_ = nullptr;
  }
  // Emitted last, with all state cleared, so a slot may start the next transfer at once.
  emit finished(ok, text);
}

}  // namespace quorvel
