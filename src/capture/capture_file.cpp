#include "capture/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "capture/write_schedule.h"

namespace quorvel {
namespace {

using SystemTime = std::chrono::system_clock::time_point;
using SteadyClock = std::chrono::steady_clock;

// Bytes are gathered into writes of about this size.
constexpr std::size_t kGatherBytes = std::size_t{1} << 20;
// Names of a split tried in one second before giving up.
constexpr int kMaxNameAttempts = 10000;

LocalTime LocalTimeAt(SystemTime at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// The first local midnight after `at`.
SystemTime NextMidnight(SystemTime at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  ++local.tm_mday;
  // Whether summer time holds at that midnight is the system's to say.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// A queued write and when it was handed over.
struct Piece {
  std::string bytes;
  SystemTime at;
};

}  // namespace

class CaptureFile::Writer {
 public:
  Writer(CaptureOptions options, int fd, const struct stat& file)
      : options_(std::move(options)),
        schedule_(SteadyClock::now()),
        fd_(fd),
        path_(options_.path),
        device_(file.st_dev),
        inode_(file.st_ino),
        file_bytes_(static_cast<std::uint64_t>(file.st_size)),
        next_midnight_(NextMidnight(Now())) {
    status_.path = options_.path;
    status_.file_bytes = file_bytes_;
    urgent_bytes_ = std::min(options_.queue_bytes / 4, kGatherBytes);
    out_.reserve(kGatherBytes);
    thread_ = std::thread([this] { Run(); });
  }

  ~Writer() { Stop(); }

  bool Write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (stopping_ || status_.failure != CaptureFailure::kNone) return false;
    if (bytes.empty()) return true;
    std::string note;
    if (dropped_since_note_ > 0 && options_.gap_note) note = options_.gap_note(dropped_since_note_);
    const std::size_t size = note.size() + bytes.size();
    if (size > options_.queue_bytes || held_ > options_.queue_bytes - size) {
      dropped_since_note_ += bytes.size();
      status_.dropped_bytes += bytes.size();
      return false;
    }
    dropped_since_note_ = 0;
    Piece piece{std::move(note), Now()};
    piece.bytes.append(bytes);
    const bool first = queue_.empty();
    if (first) schedule_.Queued(SteadyClock::now());
    queue_.push_back(std::move(piece));
    held_ += size;
    // The writer sleeps until a write is due; a queue filling fast wakes it
    // at once.
    if (first || (!urgent_ && held_ >= urgent_bytes_)) {
      urgent_ = urgent_ || held_ >= urgent_bytes_;
      woken_.notify_one();
    }
    return true;
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      woken_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

  CaptureStatus Status() const {
    std::lock_guard lock(mutex_);
    return status_;
  }

 private:
  SystemTime Now() const { return options_.clock ? options_.clock() : std::chrono::system_clock::now(); }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      for (;;) {
        const auto now = SteadyClock::now();
        if (stopping_ || urgent_ || schedule_.WriteDue(now) || schedule_.SyncDue(now) || schedule_.CheckDue(now)) {
          break;
        }
        woken_.wait_until(lock, schedule_.NextDue());
      }
      const bool stopping = stopping_;
      std::deque<Piece> batch;
      batch.swap(queue_);
      schedule_.Taken();
      urgent_ = false;
      lock.unlock();

      std::size_t taken = 0;
      for (const Piece& piece : batch) taken += piece.bytes.size();
      const bool wrote = !batch.empty();
      bool ok = WriteBatch(batch);
      const auto now = SteadyClock::now();
      lock.lock();
      held_ -= taken;
      if (wrote) schedule_.Written();
      const bool sync = ok && (stopping || schedule_.SyncDue(now));
      const bool check = ok && !stopping && schedule_.CheckDue(now);
      lock.unlock();

      if (sync) ok = SyncAll();
      if (ok && check) ok = Check();

      lock.lock();
      if (sync) schedule_.Synced(now);
      if (check) schedule_.Checked(now);
      if (!ok) {
        status_.failure = CaptureFailureOf(error_number_, false);
        status_.error_number = error_number_;
        held_ = 0;
        queue_.clear();
      }
      if (!ok || stopping) break;
    }
    lock.unlock();
    CloseAll();
  }

  // Writes the pieces in order, starting new files where the split says.
  bool WriteBatch(const std::deque<Piece>& batch) {
    for (const Piece& piece : batch) {
      if (options_.split == CaptureSplit::kMidnight && piece.at >= next_midnight_ && !(Flush() && Split(piece.at))) {
        return false;
      }
      std::string_view rest = piece.bytes;
      while (!rest.empty()) {
        std::size_t count = rest.size();
        if (options_.split == CaptureSplit::kSize) {
          count = BytesIntoFile(file_bytes_, options_.split_bytes, rest.size());
          if (count == 0) {
            if (!(Flush() && Split(Now()))) return false;
            continue;
          }
        }
        if (!Append(rest.substr(0, count))) return false;
        rest.remove_prefix(count);
      }
    }
    return Flush();
  }

  // Gathers `bytes` for the current file; large ones go out at once.
  bool Append(std::string_view bytes) {
    file_bytes_ += bytes.size();
    if (out_.size() + bytes.size() > kGatherBytes && !Flush()) return false;
    if (bytes.size() >= kGatherBytes) return WriteOut(bytes);
    out_.append(bytes);
    return true;
  }

  bool Flush() {
    const bool ok = WriteOut(out_);
    out_.clear();
    return ok;
  }

  bool WriteOut(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return Failed(count < 0 ? errno : EIO);
      bytes.remove_prefix(static_cast<std::size_t>(count));
      unsynced_ = true;
      std::lock_guard lock(mutex_);
      status_.file_bytes += static_cast<std::uint64_t>(count);
      status_.total_bytes += static_cast<std::uint64_t>(count);
    }
    return true;
  }

  // Continues in a new file named for the local time `at`; the old one is
  // synced and closed with the next sync.
  bool Split(SystemTime at) {
    const LocalTime local = LocalTimeAt(at);
    std::string name;
    int fd = -1;
    for (int attempt = 1; fd < 0 && attempt <= kMaxNameAttempts; ++attempt) {
      name = SplitFileName(options_.path, local, attempt);
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd < 0 && errno != EEXIST) return Failed(errno);
    }
    if (fd < 0) return Failed(EEXIST);
    struct stat file {};
    if (::fstat(fd, &file) != 0) {
      const int error = errno;
      ::close(fd);
      return Failed(error);
    }
    old_fds_.push_back(fd_);
    fd_ = fd;
    path_ = name;
    device_ = file.st_dev;
    inode_ = file.st_ino;
    file_bytes_ = 0;
    next_midnight_ = NextMidnight(at);
    std::lock_guard lock(mutex_);
    status_.path = name;
    status_.file_bytes = 0;
    return true;
  }

  // Syncs what was written, closing the files a split left behind.
  bool SyncAll() {
    bool ok = true;
    if (unsynced_) ok = Sync(fd_);
    for (const int fd : old_fds_) {
      if (ok) ok = Sync(fd);
      ::close(fd);
    }
    old_fds_.clear();
    unsynced_ = false;
    return ok;
  }

  bool Sync(int fd) {
    // A file that cannot be synced (a pipe, a terminal) takes the bytes as
    // they come.
    if (::fdatasync(fd) == 0 || errno == EINVAL) return true;
    return Failed(errno);
  }

  // The once-a-second look at the path: the file must still be there and
  // writable, and at midnight the next file starts even without data.
  bool Check() {
    struct stat at_path {};
    if (::stat(path_.c_str(), &at_path) != 0) return Failed(errno);
    // Another file now has the name: the written one was removed.
    if (at_path.st_dev != device_ || at_path.st_ino != inode_) return Failed(ENOENT);
    // Checked with the ids a new open would use.
    if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) return Failed(errno);
    if (options_.split == CaptureSplit::kMidnight) {
      const SystemTime now = Now();
      if (now >= next_midnight_) return Split(now);
    }
    return true;
  }

  bool Failed(int error_number) {
    error_number_ = error_number;
    return false;
  }

  void CloseAll() {
    for (const int fd : old_fds_) ::close(fd);
    old_fds_.clear();
    ::close(fd_);
  }

  const CaptureOptions options_;

  // Shared with the caller's thread.
  mutable std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<Piece> queue_;
  // Bytes queued or taken by the writer and not yet written.
  std::size_t held_ = 0;
  std::size_t urgent_bytes_ = 0;
  bool urgent_ = false;
  bool stopping_ = false;
  std::uint64_t dropped_since_note_ = 0;
  WriteSchedule schedule_;
  CaptureStatus status_;

  // The writer thread's own.
  int fd_;
  std::string path_;
  dev_t device_;
  ino_t inode_;
  std::uint64_t file_bytes_;
  SystemTime next_midnight_;
  std::vector<int> old_fds_;
  std::string out_;
  bool unsynced_ = false;
  int error_number_ = 0;

  std::thread thread_;
};

std::unique_ptr<CaptureFile> CaptureFile::Start(CaptureOptions options, CaptureFailure* failure, int* error_number) {
  const auto fail = [&](int error, CaptureFailure kind) -> std::unique_ptr<CaptureFile> {
    if (failure != nullptr) *failure = kind;
    if (error_number != nullptr) *error_number = error;
    return nullptr;
  };
  if (options.split == CaptureSplit::kSize && options.split_bytes == 0) return fail(EINVAL, CaptureFailure::kOther);
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (options.append ? O_APPEND : O_TRUNC);
  const int fd = ::open(options.path.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    return fail(error, CaptureFailureOf(error, true));
  }
  struct stat file {};
  if (::fstat(fd, &file) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(error, CaptureFailureOf(error, true));
  }
  if (failure != nullptr) *failure = CaptureFailure::kNone;
  if (error_number != nullptr) *error_number = 0;
  return std::unique_ptr<CaptureFile>(new CaptureFile(std::make_unique<Writer>(std::move(options), fd, file)));
}

CaptureFile::CaptureFile(std::unique_ptr<Writer> writer) : writer_(std::move(writer)) {}

CaptureFile::~CaptureFile() = default;

bool CaptureFile::Write(std::string_view bytes) { return writer_->Write(bytes); }

void CaptureFile::Stop() { writer_->Stop(); }

CaptureStatus CaptureFile::Status() const { return writer_->Status(); }

}  // namespace quorvel
