// What the files of LogStore share: the chunk size, the walk back over
// the high bytes that end a chunk, and the pieces a layout copies from.

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "log/log_store.h"

namespace quorvel {
namespace log_store_detail {

constexpr int kCapacity = LogStore::kChunkCapacity;

// Bytes of 0x80 or above that end `chunk`.
inline int TrailingHigh(const LogChunk& chunk) {
  int high = 0;
  while (high < chunk.size && IsLeadByte(chunk.Byte(chunk.size - 1 - high))) ++high;
  return high;
}

}  // namespace log_store_detail

// Content for LayOut: up to three pieces read one after the other, so that a
// large insertion is copied into its chunks straight from where it is.
struct LogStore::Pieces {
  std::string_view part[3];

  std::int64_t Size() const {
    return static_cast<std::int64_t>(part[0].size() + part[1].size() + part[2].size());
  }
  void CopyOut(std::int64_t from, std::int64_t length, char* out) const {
    for (const std::string_view piece : part) {
      const auto size = static_cast<std::int64_t>(piece.size());
      if (from >= size) {
        from -= size;
        continue;
      }
      const std::int64_t n = std::min(length, size - from);
      std::memcpy(out, piece.data() + from, static_cast<std::size_t>(n));
      out += n;
      length -= n;
      from = 0;
      if (length == 0) return;
    }
  }
};

}  // namespace quorvel
