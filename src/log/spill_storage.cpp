/*
 * Holds compressed log segments in memory and, once their total passes the memory budget, writes
 * them into a spill file of this process, one after another at `end_`. Each entry records where
 * its bytes are and whether they are lost. A lost entry drops its bytes, and Load reports the kind
 * of loss. Forget punches an entry's range out of the file, and the file is cut to zero once no
 * entry is on disk. Write failures wait for TakeWriteFailures. Each open file is locked, which is
 * how RemoveStaleSpillFiles tells files still in use from stale ones.
 */
#include "log/spill_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace quorvel {
namespace {

constexpr std::string_view kPrefix = "log-";
constexpr std::string_view kSuffix = ".spill";

bool IsSpillFileName(std::string_view name) {
  // The name must be longer than the prefix and suffix together, so "log-.spill" alone does not
  // match.
  return name.size() > kPrefix.size() + kSuffix.size() && name.substr(0, kPrefix.size()) == kPrefix &&
         name.substr(name.size() - kSuffix.size()) == kSuffix;
}

bool MakeFolders(const std::string& folder) {
  // Each prefix ending just before a '/', and finally the whole path, is created: "/a/b" makes
  // "/a", then "/a/b". Folders that already exist are accepted.
  for (std::size_t slash = 1; slash <= folder.size(); ++slash) {
    if (slash < folder.size() && folder[slash] != '/') continue;
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Each storage of the process gets a file of its own.
std::atomic<int> file_number{0};

}  // namespace

std::string CompressSegment(std::string_view raw, int level) {
  struct Context {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ~Context() { ZSTD_freeCCtx(cctx); }
  };
  // Each thread reuses one compression context, which is freed when the thread ends.
  thread_local Context context;
  ZSTD_CCtx_setParameter(context.cctx, ZSTD_c_compressionLevel, level);
  // The checksum lets decompression detect corrupted bytes read back from the file.
  ZSTD_CCtx_setParameter(context.cctx, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(raw.size()), '\0');
  const std::size_t size = ZSTD_compress2(context.cctx, out.data(), out.size(), raw.data(), raw.size());
  if (ZSTD_isError(size)) return std::string(raw);  // never for a bound-sized buffer
  out.resize(size);
  out.shrink_to_fit();
  return out;
}

void RemoveStaleSpillFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsSpillFileName(entry->d_name)) continue;
    const std::string path = folder + "/" + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    // A live program holds the lock on its file.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

SpillStorage::SpillStorage(std::string folder, std::uint64_t memory_budget, std::uint64_t disk_budget)
    : folder_(std::move(folder)), memory_budget_(memory_budget), disk_budget_(disk_budget) {
  // One decompression context serves every Load.
  dctx_ = ZSTD_createDCtx();
}

SpillStorage::~SpillStorage() {
  // The file is removed when the storage is destroyed.
  if (fd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  ZSTD_freeDCtx(static_cast<ZSTD_DCtx*>(dctx_));
}

void SpillStorage::SetBudgets(std::uint64_t memory_budget, std::uint64_t disk_budget) {
  memory_budget_ = memory_budget;
  disk_budget_ = disk_budget;
  SpillOverBudget();
}

ColdStorage::Handle SpillStorage::Keep(std::string compressed, std::uint64_t raw_size) {
  const Handle handle = next_++;
  Entry& entry = entries_[handle];
  entry.length = static_cast<std::uint32_t>(compressed.size());
  entry.raw_size = raw_size;
  entry.blob = std::move(compressed);
  memory_ += entry.length;
  raw_ += raw_size;
  in_memory_.insert(handle);
  // The new entry itself may go to the file straight away.
  SpillOverBudget();
  return handle;
}

bool SpillStorage::OpenFile() {
  if (fd_ >= 0) return true;
  if (file_failed_) return false;
  if (!MakeFolders(folder_)) {
    file_failed_ = true;
    return false;
  }
  // Process 1234's third storage gets "log-1234-2.spill".
  path_ = folder_ + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(file_number++) +
          std::string(kSuffix);
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    file_failed_ = true;
    path_.clear();
    return false;
  }
  ::flock(fd_, LOCK_EX | LOCK_NB);
  return true;
}

void SpillStorage::Lose(Entry& entry, ColdLoss why) {
  // The first loss is kept, and its reason is not overwritten by later ones.
  if (entry.loss != ColdLoss::kNone) return;
  entry.loss = why;
  std::string().swap(entry.blob);  // an assignment would keep the capacity
}

void SpillStorage::SpillOverBudget() {
  // `memory_` drops before the write, so a failed entry leaves the memory total too, and the loop
  // ends once nothing is left in memory.
  while (memory_ > memory_budget_ && !in_memory_.empty()) {
    const Handle handle = *in_memory_.begin();
    in_memory_.erase(in_memory_.begin());
    Entry& entry = entries_[handle];
    memory_ -= entry.length;
    ColdLoss failure = ColdLoss::kNone;
    if (!OpenFile()) {
      failure = ColdLoss::kWriteFailed;
    } else {
      std::size_t written = 0;
      // Writes continue at `end_` plus what is already written, retrying after interrupts and
      // partial writes.
      while (written < entry.blob.size()) {
        const ssize_t n = ::pwrite(fd_, entry.blob.data() + written, entry.blob.size() - written,
                                   static_cast<off_t>(end_ + written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          failure = n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) ? ColdLoss::kDiskFull
                                                                                     : ColdLoss::kWriteFailed;
          // A write that makes no progress counts as the disk being full.
          if (n == 0) failure = ColdLoss::kDiskFull;
          break;
        }
        written += static_cast<std::size_t>(n);
      }
    }
    if (failure != ColdLoss::kNone) {
      // The room the next write needs is still at the end; what this one
      // wrote of itself is written over.
      write_failures_.push_back(failure);
      Lose(entry, failure);
      continue;
    }
    entry.offset = end_;
    entry.on_disk = true;
    std::string().swap(entry.blob);  // an assignment would keep the capacity
    // `end_` advances only after a complete write.
    end_ += entry.length;
    disk_ += entry.length;
  }
}

std::uint64_t SpillStorage::FileSize() const {
  struct stat st {};
  // Without a file, or when fstat fails, the size reads as 0.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

bool SpillStorage::Load(Handle handle, std::string* raw, ColdLoss* why) {
  const auto it = entries_.find(handle);
  if (it == entries_.end()) {
    *why = ColdLoss::kUnreadable;
    return false;
  }
  Entry& entry = it->second;
  if (entry.loss != ColdLoss::kNone) {
    *why = entry.loss;
    return false;
  }
  std::string read;
  // A blob still in memory is decompressed in place, and one on disk is first read into a local
  // buffer.
  const std::string* compressed = &entry.blob;
  if (entry.on_disk) {
    read.resize(entry.length);
    std::size_t got = 0;
    while (got < read.size()) {
      const ssize_t n = ::pread(fd_, read.data() + got, read.size() - got, static_cast<off_t>(entry.offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A read that hits the end of the file means the file is shorter than the entry; an error
        // means it is unreadable.
        Lose(entry, n == 0 ? ColdLoss::kCutShort : ColdLoss::kUnreadable);
        *why = entry.loss;
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    compressed = &read;
  }
  // The output is sized to the recorded raw size, and decompression must fill it exactly.
  raw->resize(entry.raw_size);
  const std::size_t size = ZSTD_decompressDCtx(static_cast<ZSTD_DCtx*>(dctx_), raw->data(), raw->size(),
                                               compressed->data(), compressed->size());
  if (ZSTD_isError(size) || size != entry.raw_size) {
    Lose(entry, ColdLoss::kUnreadable);
    *why = entry.loss;
    return false;
  }
  return true;
}

bool SpillStorage::Readable(Handle handle) const {
  const auto it = entries_.find(handle);
  if (it == entries_.end() || it->second.loss != ColdLoss::kNone) return false;
  // An entry on disk is readable only while its range still lies within the file's current size.
  return !it->second.on_disk || it->second.offset + it->second.length <= FileSize();
}

std::uint64_t SpillStorage::DiskBytes(Handle handle) const {
  const auto it = entries_.find(handle);
  // Entries that are lost, unknown or still in memory count as 0 bytes on disk.
  return it != entries_.end() && it->second.on_disk && it->second.loss == ColdLoss::kNone ? it->second.length : 0;
}

void SpillStorage::Forget(Handle handle) {
  const auto it = entries_.find(handle);
  if (it == entries_.end()) return;
  Entry& entry = it->second;
  raw_ -= entry.raw_size;
  // The entry's length is taken off `memory_` only when the entry was still in memory.
  if (in_memory_.erase(handle) > 0) memory_ -= entry.length;
  if (entry.on_disk) {
    if (entry.loss == ColdLoss::kNone) disk_ -= entry.length;
    // The disk gets the room back; the file's length stays.
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(entry.offset), entry.length);
  }
  entries_.erase(it);
  // With nothing left on disk, the file is cut to zero and the next spill starts at offset 0.
  if (disk_ == 0 && fd_ >= 0 &&
      std::none_of(entries_.begin(), entries_.end(), [](const auto& e) { return e.second.on_disk; })) {
    if (::ftruncate(fd_, 0) == 0) end_ = 0;
  }
}

void SpillStorage::ForgetAll() {
  entries_.clear();
  in_memory_.clear();
  memory_ = disk_ = raw_ = 0;
  // `end_` is reset only when truncating succeeds.
  if (fd_ >= 0 && ::ftruncate(fd_, 0) == 0) end_ = 0;
}

std::uint64_t SpillStorage::DiskExcess() const { return disk_ > disk_budget_ ? disk_ - disk_budget_ : 0; }

// Hands over the queued failures and leaves the queue empty.
std::vector<ColdLoss> SpillStorage::TakeWriteFailures() { return std::exchange(write_failures_, {}); }

}  // namespace quorvel
