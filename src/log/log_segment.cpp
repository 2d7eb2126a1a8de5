/*
 * Turns a list of chunks into one byte string and back. SerializeChunks writes a magic value, the
 * chunk count and one header per chunk, then each column for all chunks in turn: stored bytes,
 * style runs, soft breaks, hexadecimal runs. DeserializeChunks reads the same order, using the
 * headers to know how much each column takes. It checks each read and rejects bounds it cannot
 * hold or leftover bytes, then sums each chunk's counts into the running totals of the segment.
 */
#include "log/log_segment.h"

#include <cstring>

namespace quorvel {
namespace {

// DeserializeChunks rejects input whose first four bytes are any other value.
constexpr std::uint32_t kMagic = 0x51534731;  // "QSG1": the layout below

// Written and read as raw memory, so its byte order and layout are the machine's.
struct Header {
  std::uint16_t size;
  std::uint16_t stored;
  std::uint16_t newlines;
  std::uint16_t runs;
  std::uint16_t breaks;
  std::uint16_t hex;
};

// Appends the value's bytes as they lie in memory, with no conversion.
template <class T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Takes values off the front of `raw`; a read that finds too few bytes fails and takes nothing.
class Reader {
 public:
  explicit Reader(std::string_view raw) : raw_(raw) {}
  template <class T>
  bool Get(T& value) {
    if (raw_.size() < sizeof(T)) return false;
    std::memcpy(&value, raw_.data(), sizeof(T));
    raw_.remove_prefix(sizeof(T));
    return true;
  }
  bool Bytes(char* out, std::size_t n) {
    if (raw_.size() < n) return false;
    std::memcpy(out, raw_.data(), n);
    raw_.remove_prefix(n);
    return true;
  }
  bool Done() const { return raw_.empty(); }

 private:
  std::string_view raw_;
};

}  // namespace

std::string SerializeChunks(const std::vector<const LogChunk*>& chunks) {
  std::string out;
  std::size_t stored = 0;
  // A rough size estimate so `out` grows few times; the extra 8 covers magic and count.
  for (const LogChunk* chunk : chunks) stored += chunk->stored + 16 + 4 * chunk->runs.size() + 2 * chunk->breaks.size();
  out.reserve(stored + 8);
  Put(out, kMagic);
  Put(out, static_cast<std::uint32_t>(chunks.size()));
  for (const LogChunk* chunk : chunks) {
    Put(out, Header{chunk->size, chunk->stored, chunk->newlines, static_cast<std::uint16_t>(chunk->runs.size()),
                    static_cast<std::uint16_t>(chunk->breaks.size()), static_cast<std::uint16_t>(chunk->hex.size())});
  }
  // The headers come first because the reader needs each chunk's `stored` to split this column.
  for (const LogChunk* chunk : chunks) out.append(chunk->bytes, chunk->stored);
  for (const LogChunk* chunk : chunks) {
    for (const LogChunk::Run& run : chunk->runs) Put(out, run);
  }
  for (const LogChunk* chunk : chunks) {
    for (const std::uint16_t brk : chunk->breaks) Put(out, brk);
  }
  for (const LogChunk* chunk : chunks) {
    for (const LogChunk::HexRun& run : chunk->hex) Put(out, run);
  }
  return out;
}

std::optional<OpenedSegment> DeserializeChunks(std::string_view raw) {
  Reader in(raw);
  std::uint32_t magic = 0;
  std::uint32_t count = 0;
  // Every chunk needs header bytes, so a count above the input's size cannot be valid; this bounds
  // the allocation below.
  if (!in.Get(magic) || magic != kMagic || !in.Get(count) || count > raw.size()) return std::nullopt;
  std::vector<Header> headers(count);
  for (Header& header : headers) {
    // A `stored` above kCapacity would overrun chunk.bytes when the bytes are copied in.
    if (!in.Get(header) || header.stored > LogChunk::kCapacity || header.size > 3 * LogChunk::kCapacity) {
      return std::nullopt;
    }
  }
  OpenedSegment segment;
  segment.chunks.resize(count);
  segment.before.resize(count + 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    LogChunk& chunk = segment.chunks[i];
    chunk.size = headers[i].size;
    chunk.stored = headers[i].stored;
    chunk.newlines = headers[i].newlines;
    if (!in.Bytes(chunk.bytes, chunk.stored)) return std::nullopt;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    segment.chunks[i].runs.resize(headers[i].runs);
    for (LogChunk::Run& run : segment.chunks[i].runs) {
      if (!in.Get(run)) return std::nullopt;
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    segment.chunks[i].breaks.resize(headers[i].breaks);
    for (std::uint16_t& brk : segment.chunks[i].breaks) {
      if (!in.Get(brk)) return std::nullopt;
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    segment.chunks[i].hex.resize(headers[i].hex);
    for (LogChunk::HexRun& run : segment.chunks[i].hex) {
      if (!in.Get(run)) return std::nullopt;
    }
  }
  // Bytes left over mean the input is not what SerializeChunks wrote.
  if (!in.Done()) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    const LogChunk& chunk = segment.chunks[i];
    // Rows are newlines plus soft breaks; hot stays 0 for frozen chunks. Size 100, 3 newlines, 2
    // breaks gives {100, 3, 5, 0}, added to before[i].
    SegmentCounts own{chunk.size, chunk.newlines, chunk.newlines + static_cast<LogPos>(chunk.breaks.size()), 0};
    segment.before[i + 1] = segment.before[i];
    segment.before[i + 1] += own;
  }
  return segment;
}

}  // namespace quorvel
