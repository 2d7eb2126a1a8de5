#pragma once

// Compressing the log's segments off the window's thread: the window hands
// over each segment's serialized form (LogStore::PrepareFreeze) and takes
// the compressed forms back, in the order given, whenever it looks
// (LogStore::CompleteFreeze). The thread starts with the first segment and
// ends with the worker.
//
//   worker.Submit(job.id, std::move(job.raw));
//   for (auto& [id, compressed] : worker.TakeDone()) store.CompleteFreeze(id, std::move(compressed));

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel {

class FreezeWorker {
 public:
  explicit FreezeWorker(int level = 3) : level_(level) {}
  ~FreezeWorker();
  FreezeWorker(const FreezeWorker&) = delete;
  FreezeWorker& operator=(const FreezeWorker&) = delete;

  void Submit(std::uint64_t id, std::string raw);
  // The segments compressed since the last call, in the order submitted.
  std::vector<std::pair<std::uint64_t, std::string>> TakeDone();
  // Segments submitted and not yet taken back.
  std::size_t InFlight() const;
  // Forgets every segment not yet taken back (the log was cleared).
  void Drop();

 private:
  void Run();

  const int level_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::uint64_t, std::string>> todo_;
  std::vector<std::pair<std::uint64_t, std::string>> done_;
  std::size_t busy_ = 0;
  std::uint64_t generation_ = 0;  // Drop() voids what is being compressed
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace quorvel
