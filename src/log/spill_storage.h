#pragma once

// The log's frozen segments, compressed (zstd), in memory up to a budget and
// beyond it in one spill file on disk, read back on demand; a ColdStorage
// for LogStore. POSIX: the file is read with pread and locked with flock.
//
// The spill file is the program's private cache, log-<pid>-<n>.spill in the
// folder given: made when the first segment goes to disk, emptied by
// ForgetAll, removed when the storage ends. A file left by a program that
// was killed is removed by RemoveStaleSpillFiles at the next start: a live
// program holds a lock on its own.
//
// Segments go to disk oldest first once the compressed bytes in memory pass
// the memory budget. A segment that cannot be written (a full disk) is lost;
// so is one whose bytes cannot be read back (the file cut short, or
// overwritten): Load says why, once per segment, and the store shows a
// marker line in its place. DiskExcess tells the store how much to drop
// when the segments on disk pass the disk budget.
//
//   SpillStorage storage("/home/u/.cache/quorvel", 512 << 20, 20ull << 30);
//   const auto handle = storage.Keep(CompressSegment(raw), raw.size());

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "log/cold_storage.h"

namespace quorvel {

// The zstd frame of `raw` at `level` (1 fast ... 19 small), with a checksum
// of its content. Safe to call from any thread.
std::string CompressSegment(std::string_view raw, int level = 3);

// Removes the spill files in `folder` that no running program holds.
void RemoveStaleSpillFiles(const std::string& folder);

class SpillStorage : public ColdStorage {
 public:
  SpillStorage(std::string folder, std::uint64_t memory_budget, std::uint64_t disk_budget);
  ~SpillStorage() override;
  SpillStorage(const SpillStorage&) = delete;
  SpillStorage& operator=(const SpillStorage&) = delete;

  // New budgets, in bytes; segments over the memory budget go to disk at
  // once.
  void SetBudgets(std::uint64_t memory_budget, std::uint64_t disk_budget);

  Handle Keep(std::string compressed, std::uint64_t raw_size) override;
  bool Load(Handle handle, std::string* raw, ColdLoss* why) override;
  bool Readable(Handle handle) const override;
  std::uint64_t DiskBytes(Handle handle) const override;
  void Forget(Handle handle) override;
  void ForgetAll() override;
  std::uint64_t DiskExcess() const override;

  // Compressed bytes in memory and on disk, and the raw bytes they hold.
  std::uint64_t MemoryBytes() const { return memory_; }
  std::uint64_t DiskBytesTotal() const { return disk_; }
  std::uint64_t RawBytes() const { return raw_; }
  // The spill file's path, empty until it is made.
  const std::string& Path() const { return path_; }
  // Why segments were lost on their way to disk since the last call.
  std::vector<ColdLoss> TakeWriteFailures();

 private:
  struct Entry {
    std::string blob;  // while in memory
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint64_t raw_size = 0;
    bool on_disk = false;
    ColdLoss loss = ColdLoss::kNone;
  };
  void SpillOverBudget();
  bool OpenFile();
  void Lose(Entry& entry, ColdLoss why);
  std::uint64_t FileSize() const;

  std::string folder_;
  std::uint64_t memory_budget_;
  std::uint64_t disk_budget_;
  std::map<Handle, Entry> entries_;
  std::set<Handle> in_memory_;  // oldest first
  Handle next_ = 1;
  std::uint64_t memory_ = 0;
  std::uint64_t disk_ = 0;
  std::uint64_t raw_ = 0;
  std::string path_;
  int fd_ = -1;
  bool file_failed_ = false;
  std::uint64_t end_ = 0;  // where the next segment is written
  std::vector<ColdLoss> write_failures_;
  void* dctx_ = nullptr;  // ZSTD_DCtx
};

}  // namespace quorvel
