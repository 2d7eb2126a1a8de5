#include "log/log_file.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/busy_progress.h"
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

namespace {

// The file's writer thread and the queue of pieces it takes from the
// caller's thread.
class LogFileWriter {
 public:
  explicit LogFileWriter(QString path) : thread_([this, path = std::move(path)] { Run(path); }) {}
  ~LogFileWriter() {
    Finish(false, nullptr);
    thread_.join();
  }
  LogFileWriter(const LogFileWriter&) = delete;
  LogFileWriter& operator=(const LogFileWriter&) = delete;

  // Whether the file could be opened, once that is known.
  bool Opened(BusyProgress* progress) {
    return WaitFor([this] { return state_ != State::kOpening; }, progress) != State::kFailed;
  }

  // Queues a copy of `bytes`, first waiting while the queue is full. False
  // once a write has failed.
  bool Push(std::string_view bytes, BusyProgress* progress) {
    if (WaitFor([this] { return state_ == State::kFailed || queued_ < kMaxQueuedBytes; }, progress) == State::kFailed) {
      return false;
    }
    if (bytes.empty()) return true;
    std::lock_guard lock(mutex_);
    queue_.emplace_back(bytes);
    queued_ += bytes.size();
    woken_.notify_all();
    return true;
  }

  // No more pieces: commits the file when `commit`, else drops it. True when
  // it was committed.
  bool Finish(bool commit, BusyProgress* progress) {
    {
      std::lock_guard lock(mutex_);
      if (!ending_) {
        ending_ = true;
        commit_ = commit;
        woken_.notify_all();
      }
    }
    return WaitFor([this] { return state_ == State::kCommitted || state_ == State::kFailed || state_ == State::kDropped; },
                   progress) == State::kCommitted;
  }

 private:
  enum class State { kOpening, kOpen, kFailed, kCommitted, kDropped };

  // The writer runs ahead of the disk by at most this much.
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{16} << 20;
  // The caller's thread looks at the writer this often while it waits: well
  // within a frame, so that the progress lets events run once per frame and
  // not once per two looks.
  static constexpr auto kLookEvery = std::chrono::milliseconds(4);

  // Waits until `done` holds, stepping `progress` meanwhile; the writer's
  // state then.
  template <typename Pred>
  State WaitFor(Pred done, BusyProgress* progress) {
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (progress == nullptr) {
        woken_.wait(lock);
        continue;
      }
      if (woken_.wait_for(lock, kLookEvery, done)) break;
      lock.unlock();
      progress->Step();
      lock.lock();
    }
    return state_;
  }

  void SetState(State state) {
    std::lock_guard lock(mutex_);
    state_ = state;
    woken_.notify_all();
  }

  void Run(const QString& path) {
    QSaveFile file(path);
    // A read-only folder holding a writable file takes no temporary file, but
    // the file itself can still be overwritten.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
      SetState(State::kFailed);
      return;
    }
    SetState(State::kOpen);
    qint64 written_out = 0;
    qint64 flushed = 0;
    for (;;) {
      std::optional<std::string> piece;
      bool commit = false;
      {
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [this] { return !queue_.empty() || ending_; });
        if (queue_.empty()) {
          commit = commit_;
        } else {
          piece = std::move(queue_.front());
          queue_.pop_front();
          queued_ -= piece->size();
          woken_.notify_all();
        }
      }
      if (!piece) {
        // An uncommitted QSaveFile removes its temporary file when it goes.
        if (!commit) {
          file.cancelWriting();
          SetState(State::kDropped);
          return;
        }
        // The commit waits until the file is on disk.
        SetState(file.commit() ? State::kCommitted : State::kFailed);
        return;
      }
      const auto size = static_cast<qint64>(piece->size());
      if (file.write(piece->data(), size) != size) {
        file.cancelWriting();
        SetState(State::kFailed);
        return;
      }
      written_out += size;
#ifdef Q_OS_LINUX
      // The disk is set to work on what is written every few megabytes, so
      // that little is left for the commit.
      constexpr qint64 kWriteBackStep = qint64{8} << 20;
      if (written_out - flushed >= kWriteBackStep && file.flush()) {
        ::sync_file_range(file.handle(), flushed, written_out - flushed, SYNC_FILE_RANGE_WRITE);
        flushed = written_out;
      }
#endif
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<std::string> queue_;
  std::size_t queued_ = 0;
  bool ending_ = false;
  bool commit_ = false;
  State state_ = State::kOpening;
  std::thread thread_;
};

}  // namespace

bool StreamLogFile(const QString& path, const std::function<bool(const LogFileSink& sink)>& produce,
                   BusyProgress* progress) {
  LogFileWriter writer(path);
  if (!writer.Opened(progress)) return false;
  const bool produced = produce([&](std::string_view bytes) { return writer.Push(bytes, progress); });
  return writer.Finish(produced, progress);
}

}  // namespace quorvel
