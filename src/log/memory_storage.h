#pragma once

// A ColdStorage that keeps every segment as it is given, in memory: for a
// build without a spill file, and for the store's own tests, which can make
// a segment unreadable (Lose).
//   MemoryStorage storage; store.SetColdStorage(&storage, marker_text);

#include <cstdint>
#include <map>
#include <string>

#include "log/cold_storage.h"

namespace quorvel {

class MemoryStorage : public ColdStorage {
 public:
  Handle Keep(std::string compressed, std::uint64_t raw_size) override;
  bool Load(Handle handle, std::string* raw, ColdLoss* why) override;
  bool Readable(Handle handle) const override;
  std::uint64_t DiskBytes(Handle handle) const override;
  void Forget(Handle handle) override;
  void ForgetAll() override;
  std::uint64_t DiskExcess() const override { return disk_excess_; }

  // The segment kept `order`-th (0 the first still kept) reads back no
  // more, for `why`.
  void Lose(std::size_t order, ColdLoss why);
  // Pretends that the segments count as on disk, and that the disk is over
  // its budget by `bytes` until as much of them is forgotten.
  void SetDiskExcess(std::uint64_t bytes) { disk_excess_ = bytes; }
  std::size_t Count() const { return kept_.size(); }
  std::uint64_t Bytes() const { return bytes_; }

 private:
  struct Kept {
    std::string bytes;
    ColdLoss loss = ColdLoss::kNone;
  };
  std::map<Handle, Kept> kept_;
  Handle next_ = 1;
  std::uint64_t bytes_ = 0;
  std::uint64_t disk_excess_ = 0;
};

}  // namespace quorvel
