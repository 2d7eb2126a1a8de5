#pragma once

// A file in memory for the transfer tests: a source that hands it out in
// the pieces asked for (and can fail at a given offset), and a sink that
// keeps every file it is given with what happened to it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer_machine.h"

namespace quorvel::test {

class MemorySource final : public TransferSource {
 public:
  explicit MemorySource(std::string bytes, std::size_t fail_at = std::string::npos)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}
  bool Read(std::size_t max_bytes, std::string& out) override {
    if (pos_ >= fail_at_) return false;
    const std::size_t n = std::min({max_bytes, bytes_.size() - pos_, fail_at_ - pos_});
    out.append(bytes_, pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::string bytes_;
  std::size_t fail_at_;
  std::size_t pos_ = 0;
};

class MemorySink final : public TransferSink {
 public:
  struct File {
    std::string name;
    std::optional<std::uint64_t> size;
    std::string bytes;
    bool closed = false;
    bool complete = false;
  };

  // What Open answers, and the write (counted from 1 over all files) that
  // fails with `write_failure`.
  SinkResult open_result = SinkResult::kOk;
  std::size_t failing_write = 0;
  SinkResult write_failure = SinkResult::kDiskFull;

  SinkResult Open(std::string_view name, std::optional<std::uint64_t> size) override {
    files.push_back({std::string(name), size, {}, false, false});
    return open_result;
  }
  SinkResult Write(std::string_view bytes) override {
    if (++writes == failing_write) return write_failure;
    files.back().bytes.append(bytes);
    return SinkResult::kOk;
  }
  SinkResult Close(bool complete) override {
    files.back().closed = true;
    files.back().complete = complete;
    return SinkResult::kOk;
  }

  std::vector<File> files;
  std::size_t writes = 0;
};

// The test pattern of the serial tests, so that a block out of place shows.
inline std::string FileBytes(std::size_t size, unsigned start = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((start + i * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace quorvel::test
