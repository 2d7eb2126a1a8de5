// LogStore: character boundaries, rows and the soft breaks that make them.

#include "log/log_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>

#include "log/log_store_parts.h"

namespace quorvel {

using log_store_detail::TrailingHigh;

int LogStore::StartsInside(const Place& place) const {
  if (place.index < 0) return StartsInside(place.node->AsChunk());
  if (place.index > 0) return place.chunk->starts_inside;
  // The first chunk of a segment pairs with what ends the node before it.
  const Node* before = place.node->prev;
  if (!before || place.chunk->size == 0 || !EndsOpen(before)) return 0;
  return LogCharLength(0x80, place.chunk->Byte(0)) == 2 ? 1 : 0;
}

bool LogStore::EndsOpen(const Node* node) const {
  if (node->frozen) return node->AsFrozen()->segment.ends_open;
  const Chunk* chunk = node->AsChunk();
  if (chunk->size == 0) return false;
  const int high = TrailingHigh(*chunk);
  // The bytes of 0x80 or above that end the chunk pair up from the byte
  // after its last other byte, or from its own start.
  const int unpaired = high == chunk->size ? high - StartsInside(chunk) : high;
  return unpaired % 2 == 1;
}

int LogStore::StartsInside(const Chunk* chunk) const {
  if (chunk->starts_inside >= 0) return chunk->starts_inside;
  // A chunk's start depends on the node before it, and on the one before
  // that only while chunks hold nothing but bytes of 0x80 or above: those
  // are gathered first and then worked out in order.
  std::vector<const Chunk*> chain;
  for (const Chunk* at = chunk; at->starts_inside < 0;) {
    chain.push_back(at);
    const Node* prev = at->prev;
    if (!prev || prev->frozen || !prev->AsChunk()->AllHigh()) break;
    at = prev->AsChunk();
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Chunk* at = *it;
    const Node* before = at->prev;
    int inside = 0;
    // An odd one out at the end of the node before takes this chunk's
    // first byte, unless that is a line break.
    if (before && at->size > 0 && EndsOpen(before)) inside = LogCharLength(0x80, at->Byte(0)) == 2 ? 1 : 0;
    at->starts_inside = static_cast<std::int8_t>(inside);
  }
  return chunk->starts_inside;
}

void LogStore::ForgetStarts(const Node* node) {
  // The chunk's own start may have changed with its first byte, and so may
  // the start of each chunk after it for as long as the chunks in between
  // hold nothing but bytes of 0x80 or above. A frozen segment works its
  // first chunk's start out whenever it is read.
  if (node->frozen) return;
  node->AsChunk()->starts_inside = -1;
  for (const Node* at = node->next; at && !at->frozen; at = at->next) {
    at->AsChunk()->starts_inside = -1;
    if (!at->AsChunk()->AllHigh()) break;
  }
}

bool LogStore::IsBoundary(LogPos pos) const {
  if (pos <= 0 || pos >= Size()) return true;
  const Place at = At(pos);
  const LogChunk& chunk = *at.chunk;
  // Bytes of 0x80 or above pair up from the byte after the last other byte,
  // which always ends a character, or from the chunk's start: walk the
  // characters from there to `pos`, with the rule every walk uses.
  int from = at.offset;
  while (from > 0 && IsLeadByte(chunk.Byte(from - 1))) --from;
  int walked = from == 0 ? StartsInside(at) : from;
  const int at_pos = chunk.Byte(at.offset);
  while (walked < at.offset) walked += LogCharLength(0x80, walked + 1 < at.offset ? 0x80 : at_pos);
  return walked == at.offset;
}

LogPos LogStore::NextBoundary(LogPos pos) const {
  if (pos >= Size()) return Size();
  return pos + LogCharLength(ByteAt(pos), pos + 1 < Size() ? ByteAt(pos + 1) : -1);
}

LogPos LogStore::PrevBoundary(LogPos pos) const {
  if (pos <= 1) return 0;
  return IsBoundary(pos - 1) ? pos - 1 : pos - 2;
}

LogPos LogStore::BoundaryAtOrBefore(LogPos pos) const {
  pos = std::clamp<LogPos>(pos, 0, Size());
  return IsBoundary(pos) ? pos : pos - 1;
}

LogPos LogStore::BoundaryAtOrAfter(LogPos pos) const {
  pos = std::clamp<LogPos>(pos, 0, Size());
  return IsBoundary(pos) ? pos : pos + 1;
}

LogPos LogStore::RowCount() const { return 1 + tree_.Total().rows; }

LogPos LogStore::RowOf(LogPos pos) const {
  pos = std::clamp<LogPos>(pos, 0, Size());
  if (pos >= Size()) return RowCount() - 1;  // the end of the text
  const Located located = tree_.Locate(pos);
  if (!located.chunk->frozen) return located.before.rows + located.chunk->AsChunk()->RowStartsUpTo(located.offset);
  const Place at = Resolve(located);
  const LogPos rank = at.opened->before[static_cast<std::size_t>(at.index)].rows + at.chunk->RowStartsUpTo(at.offset);
  return located.before.rows + EstimatedRank(*located.chunk->AsFrozen(), rank);
}

LogPos LogStore::RowStart(LogPos row) const {
  if (row <= 0) return 0;
  row = std::min(row, RowCount() - 1);
  const Place at = AtRow(row);
  const int offset = at.chunk->RowStartOffset(at.offset);
  assert(offset >= 0 && "row index out of step with the chunk counts");
  return offset >= 0 ? at.start + offset : Size();
}

LogPos LogStore::RowStartAtOrBefore(LogPos pos) const { return RowStart(RowOf(pos)); }

LogPos LogStore::RowEnd(LogPos row_start) const {
  if (row_start >= Size()) return Size();
  Place at = At(row_start);
  int from = at.offset + 1;
  do {
    const int next = at.chunk->NextRowStart(from);
    if (next >= 0) return at.start + next;
    from = 0;
  } while (Next(at));
  return Size();
}

bool LogStore::IsRowStart(LogPos pos) const {
  if (pos <= 0) return true;
  if (pos > Size()) return false;
  if (ByteAt(pos - 1) == '\n') return true;
  return HasSoftBreak(pos);
}

LogPos LogStore::SoftBreakCount() const { return tree_.Total().rows - tree_.Total().newlines; }

bool LogStore::HasSoftBreak(LogPos pos) const {
  if (pos <= 0 || pos >= Size()) return false;
  const Located located = tree_.Locate(pos);
  if (!located.chunk->frozen) return located.chunk->AsChunk()->HasBreak(located.offset);
  const Place at = Resolve(located);
  return at.chunk->HasBreak(at.offset);
}

void LogStore::AddSoftBreak(LogPos pos) {
  if (pos <= 0 || pos >= Size()) return;
  Located at = tree_.Locate(pos);
  if (at.chunk->frozen) {
    if (HasSoftBreak(pos)) return;
    ThawNode(at.chunk->AsFrozen());
    at = tree_.Locate(pos);
  }
  if (at.chunk->AsChunk()->AddBreak(at.offset)) {
    TouchedAt(pos);
    tree_.AddCounts(at.chunk, {0, 0, 1, 0});
  }
}

void LogStore::ReplaceSoftBreaks(LogPos from, LogPos to, const std::vector<LogPos>& breaks) {
  const LogPos lo = std::max<LogPos>(from + 1, 0);
  const LogPos hi = std::min(to, Size());
  if (lo >= hi) return;
  // A frozen segment is thawed only where its breaks change.
  if (segments_ > 0) {
    std::vector<Frozen*> thaw;
    const Located at = tree_.Locate(lo);
    LogPos start = at.chunk_start;
    for (Node* node = at.chunk; node && start < hi; node = node->next) {
      const LogPos end = start + ChunkTree::Own(*node).bytes;
      if (node->frozen) {
        const std::shared_ptr<const OpenedSegment> opened = Open(node->AsFrozen());
        std::vector<LogPos> old;
        // Only its chunks that the range reaches.
        const std::vector<Counts>& before = opened->before;
        auto first_chunk = std::upper_bound(before.begin(), before.end() - 1, lo - start,
                                            [](LogPos offset, const Counts& c) { return offset < c.bytes; });
        const std::size_t first_index = first_chunk == before.begin() ? 0 : (first_chunk - before.begin()) - 1;
        for (std::size_t i = first_index; i < opened->chunks.size() && start + before[i].bytes < hi; ++i) {
          const LogPos chunk_start = start + opened->before[i].bytes;
          for (const auto brk : opened->chunks[i].breaks) {
            if (chunk_start + brk >= lo && chunk_start + brk < hi) old.push_back(chunk_start + brk);
          }
        }
        const auto first = std::lower_bound(breaks.begin(), breaks.end(), std::max(lo, start));
        const auto last = std::lower_bound(breaks.begin(), breaks.end(), std::min(hi, end));
        if (!std::equal(old.begin(), old.end(), first, last)) thaw.push_back(node->AsFrozen());
      }
      start = end;
    }
    // While WriteText runs nothing may change the nodes: the breaks stay.
    if (writing_out_ > 0) thaw.clear();
    if (!thaw.empty()) TouchedAt(lo);
    for (Frozen* node : thaw) ThawNode(node);
  }
  const Located at = tree_.Locate(lo);
  LogPos start = at.chunk_start;
  std::size_t next = 0;
  std::vector<std::uint16_t> merged;
  for (Node* node = at.chunk; node && start < hi; node = node->next) {
    if (node->frozen) {
      // Unchanged: the breaks meant for it are its own.
      const LogPos end = start + node->AsFrozen()->own.bytes;
      while (next < breaks.size() && breaks[next] < end) ++next;
      start = end;
      continue;
    }
    Chunk* chunk = node->AsChunk();
    const LogPos window_lo = std::max<LogPos>(lo - start, 0);
    const LogPos window_hi = std::min<LogPos>(hi - start, chunk->size);
    merged.clear();
    bool changed = false;
    std::size_t b = 0;
    for (; b < chunk->breaks.size() && chunk->breaks[b] < window_lo; ++b) merged.push_back(chunk->breaks[b]);
    for (; next < breaks.size() && breaks[next] < start + window_hi; ++next) {
      merged.push_back(static_cast<std::uint16_t>(breaks[next] - start));
    }
    for (; b < chunk->breaks.size() && chunk->breaks[b] < window_hi; ++b) changed = true;
    for (; b < chunk->breaks.size(); ++b) merged.push_back(chunk->breaks[b]);
    if (changed || merged.size() != chunk->breaks.size()) {
      chunk->breaks.assign(merged.begin(), merged.end());
      tree_.Recount(chunk);
      TouchedAt(start);
    } else if (!std::equal(merged.begin(), merged.end(), chunk->breaks.begin())) {
      chunk->breaks.assign(merged.begin(), merged.end());
      TouchedAt(start);
    }
    start += chunk->size;
  }
}

}  // namespace quorvel
