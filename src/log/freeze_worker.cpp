#include "log/freeze_worker.h"

#include "log/spill_storage.h"

namespace quorvel {

FreezeWorker::~FreezeWorker() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FreezeWorker::Submit(std::uint64_t id, std::string raw) {
  {
    const std::lock_guard lock(mutex_);
    todo_.emplace_back(id, std::move(raw));
    // Starting the thread under the lock means two Submit calls can never both start one.
    if (!thread_.joinable()) thread_ = std::thread(&FreezeWorker::Run, this);
  }
  wake_.notify_one();
}

std::vector<std::pair<std::uint64_t, std::string>> FreezeWorker::TakeDone() {
  const std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

std::size_t FreezeWorker::InFlight() const {
  const std::lock_guard lock(mutex_);
  return todo_.size() + busy_ + done_.size();
}

void FreezeWorker::Drop() {
  const std::lock_guard lock(mutex_);
  todo_.clear();
  done_.clear();
  // A segment being compressed right now finds the generation changed when it returns, and its
  // result is thrown away.
  ++generation_;
}

void FreezeWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !todo_.empty(); });
    if (stop_) return;
    auto [id, raw] = std::move(todo_.front());
    todo_.pop_front();
    ++busy_;
    const std::uint64_t generation = generation_;
    // The lock is released while compressing so that Submit, TakeDone and InFlight are not blocked
    // meanwhile.
    lock.unlock();
    std::string compressed = CompressSegment(raw, level_);
    // Swapping with an empty string frees the raw bytes before the lock is taken again.
    std::string().swap(raw);
    lock.lock();
    --busy_;
    if (generation == generation_) done_.emplace_back(id, std::move(compressed));
  }
}

}  // namespace quorvel
