#pragma once

// A frozen segment of the log: a run of old chunks (LogChunk) serialized
// into one byte string, so that it can be compressed and kept out of the
// way (ColdStorage), and read back into chunks when it is shown, searched,
// saved or edited.
//
// The serialized form holds, in columns so that a compressor sees like next
// to like: the chunk headers, then every chunk's stored bytes one after the
// other, then their style runs, soft breaks and hexadecimal runs.
//   SerializeChunks({a, b}) -> raw; DeserializeChunks(raw) -> {a, b}

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_chunk.h"

namespace quorvel {

// A position in the log's text: bytes from 0, as the text reads.
using LogPos = std::int64_t;

// What the tree sums over its nodes.
struct SegmentCounts {
  LogPos bytes = 0;
  LogPos newlines = 0;
  LogPos rows = 0;  // row starts that the nodes add: their newlines and soft breaks
  LogPos hot = 0;   // bytes in chunks held in memory (not frozen)

  SegmentCounts& operator+=(const SegmentCounts& other) {
    bytes += other.bytes;
    newlines += other.newlines;
    rows += other.rows;
    hot += other.hot;
    return *this;
  }
  SegmentCounts& operator-=(const SegmentCounts& other) {
    bytes -= other.bytes;
    newlines -= other.newlines;
    rows -= other.rows;
    hot -= other.hot;
    return *this;
  }
};

// A frozen segment's chunks read back, with the counts before each of them
// (before[i] for chunk i; before.back() for the whole segment).
struct OpenedSegment {
  std::vector<LogChunk> chunks;
  std::vector<SegmentCounts> before;
  bool lost = false;  // a stand-in for a segment that could not be read back
};

// What the store keeps of a frozen segment besides its counts.
struct FrozenSegment {
  std::uint64_t handle = 0;     // where ColdStorage keeps it
  std::uint64_t raw_size = 0;   // bytes of its serialized form
  std::uint32_t wrap_tag = 0;   // the width its soft breaks were laid out for
  std::uint32_t chunk_count = 0;
  // Its row starts as it holds them; the tree counts an estimate instead
  // while it was laid out for another width than the view's.
  LogPos rows = 0;
  // The walk of its characters leaves its last byte a lone lead byte, which
  // pairs with the next node's first byte unless that is a line break.
  bool ends_open = false;
  bool lost = false;            // reading it back failed: it is replaced by a marker line
  // Read back, while it is among the last few read (LogStore's cache).
  mutable std::shared_ptr<const OpenedSegment> opened;
};

// The serialized form of `chunks`, in order.
std::string SerializeChunks(const std::vector<const LogChunk*>& chunks);
// The chunks back, or nothing when `raw` is no serialized form of chunks.
std::optional<OpenedSegment> DeserializeChunks(std::string_view raw);

}  // namespace quorvel
