#include "platform/file_writer.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include <QSaveFile>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/busy_progress.h"

namespace quorvel {
namespace {

// The file's writer thread and the queue of pieces it takes from the
// caller's thread.
class FileWriter {
 public:
  explicit FileWriter(QString path) : thread_([this, path = std::move(path)] { Run(path); }) {}
  ~FileWriter() {
    Finish(false, nullptr);
    thread_.join();
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // The error number of the failure, once one happened (0 when none).
  int ErrorNumber() {
    std::lock_guard lock(mutex_);
    return error_number_;
  }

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

  // A failure, with the error number the system left (errno is this
  // thread's own, read right after the call that failed).
  void Fail(QSaveFile& file, bool cancel) {
    const int error_number = errno;
    if (cancel) file.cancelWriting();
    {
      std::lock_guard lock(mutex_);
      error_number_ = error_number;
    }
    SetState(State::kFailed);
  }

  void Run(const QString& path) {
    QSaveFile file(path);
    // A read-only folder holding a writable file takes no temporary file, but
    // the file itself can still be overwritten.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
      Fail(file, false);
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
        errno = 0;
        if (file.commit()) {
          SetState(State::kCommitted);
        } else {
          Fail(file, false);
        }
        return;
      }
      const auto size = static_cast<qint64>(piece->size());
      if (file.write(piece->data(), size) != size) {
        Fail(file, true);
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
  int error_number_ = 0;
  std::thread thread_;
};

}  // namespace

bool StreamFile(const QString& path, const std::function<bool(const FileSink& sink)>& produce, BusyProgress* progress,
                int* error_number) {
  FileWriter writer(path);
  bool written = writer.Opened(progress);
  if (written) {
    const bool produced = produce([&](std::string_view bytes) { return writer.Push(bytes, progress); });
    written = writer.Finish(produced, progress);
  }
  if (error_number != nullptr) *error_number = written ? 0 : writer.ErrorNumber();
  return written;
}

bool WriteFile(const QString& path, std::string_view bytes, BusyProgress* progress, int* error_number) {
  return StreamFile(
      path, [bytes](const FileSink& sink) { return sink(bytes); }, progress, error_number);
}

QString FileErrorText(int error_number) {
  switch (error_number) {
    case ENOSPC:
      return QStringLiteral("磁盘已满");
    case EFBIG:
      return QStringLiteral("文件超过了系统允许的大小");
    case ENOENT:
    case ENOTDIR:
      return QStringLiteral("文件夹不存在");
    case EACCES:
    case EPERM:
    case EROFS:
      return QStringLiteral("没有写入权限");
    default:
      return QString::fromLocal8Bit(std::strerror(error_number));
  }
}

}  // namespace quorvel
