/*
 * Keeps compressed parts of the log in the `kept_` map in memory, under handles taken from `next_`
 * as it counts up, and sums their sizes in `bytes_`. A part can be marked lost by its position
 * among the kept parts, after which Load refuses it with that reason. Forget and ForgetAll remove
 * parts and take their sizes off the counts.
 */
#include "log/memory_storage.h"

#include <iterator>

namespace quorvel {

ColdStorage::Handle MemoryStorage::Keep(std::string compressed, std::uint64_t) {
  bytes_ += compressed.size();
  kept_[next_] = Kept{std::move(compressed)};
  return next_++;
}

bool MemoryStorage::Load(Handle handle, std::string* raw, ColdLoss* why) {
  const auto it = kept_.find(handle);
  // An unknown handle reports kUnreadable, and a part marked lost reports its own loss; in both
  // cases `raw` is left untouched.
  if (it == kept_.end() || it->second.loss != ColdLoss::kNone) {
    *why = it == kept_.end() ? ColdLoss::kUnreadable : it->second.loss;
    return false;
  }
  *raw = it->second.bytes;
  return true;
}

bool MemoryStorage::Readable(Handle handle) const {
  const auto it = kept_.find(handle);
  return it != kept_.end() && it->second.loss == ColdLoss::kNone;
}

std::uint64_t MemoryStorage::DiskBytes(Handle handle) const {
  const auto it = kept_.find(handle);
  return it == kept_.end() ? 0 : it->second.bytes.size();
}

void MemoryStorage::Forget(Handle handle) {
  const auto it = kept_.find(handle);
  if (it == kept_.end()) return;
  const std::uint64_t size = it->second.bytes.size();
  bytes_ -= size;
  // `disk_excess_` drops by at most its own value, so it stops at zero; for example, an excess of
  // 100 and a part of 300 leave 0.
  disk_excess_ -= std::min(disk_excess_, size);
  kept_.erase(it);
}

void MemoryStorage::ForgetAll() {
  kept_.clear();
  bytes_ = 0;
  disk_excess_ = 0;
}

void MemoryStorage::Lose(std::size_t order, ColdLoss why) {
  // `order` picks the order-th entry of `kept_` as it iterates; an order past the last entry is
  // ignored.
  if (order >= kept_.size()) return;
  std::next(kept_.begin(), static_cast<std::ptrdiff_t>(order))->second.loss = why;
}

}  // namespace quorvel
