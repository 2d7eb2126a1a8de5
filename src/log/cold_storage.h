#pragma once

// Where the log keeps its frozen segments (log_segment.h): compressed bytes
// handed over once, read back decompressed whenever needed, forgotten when
// the segment is thawed, dropped or cleared. LogStore uses it through this
// interface; SpillStorage (spill_storage.h) keeps them compressed in memory
// up to a budget and then in a spill file on disk.
//
//   const auto handle = storage.Keep(compressed, raw.size());
//   std::string back; storage.Load(handle, &back);  // back == raw

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// Why a segment could not be kept or read back.
enum class ColdLoss {
  kNone,
  kDiskFull,     // writing it to the spill file found no room
  kWriteFailed,  // writing it failed otherwise, or the spill file could not be made
  kCutShort,     // the spill file ends before it
  kUnreadable,   // reading failed, or its bytes are not what was written
};

class ColdStorage {
 public:
  using Handle = std::uint64_t;

  virtual ~ColdStorage() = default;

  // Takes the compressed form of a segment whose serialized form has
  // `raw_size` bytes. Handles are never 0 and never reused.
  virtual Handle Keep(std::string compressed, std::uint64_t raw_size) = 0;
  // The serialized form of the segment back into `raw`; false, with `why`,
  // when it cannot be read back (then never again).
  virtual bool Load(Handle handle, std::string* raw, ColdLoss* why) = 0;
  // Whether the segment can still be read back, as far as can be told
  // without reading it.
  virtual bool Readable(Handle handle) const = 0;
  // Bytes the segment takes on disk (0 while it is in memory).
  virtual std::uint64_t DiskBytes(Handle handle) const = 0;
  virtual void Forget(Handle handle) = 0;
  virtual void ForgetAll() = 0;
  // Bytes of segments on disk beyond the disk budget: the log drops its
  // oldest part until this is 0.
  virtual std::uint64_t DiskExcess() const = 0;
};

}  // namespace quorvel
