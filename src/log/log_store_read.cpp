// LogStore: reading, through frozen segments too: places, spans, text and saving.

#include "log/log_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>

#include "log/log_store_parts.h"

namespace quorvel {

using log_store_detail::kCapacity;
using log_store_detail::TrailingHigh;

namespace {

// Frozen segments read back and kept for the next reads.
constexpr std::size_t kCachedSegments = 4;

}  // namespace

// Reading through frozen segments.

std::shared_ptr<const OpenedSegment> LogStore::Open(const Frozen* node) const {
  const FrozenSegment& segment = node->segment;
  if (segment.opened) {
    // The most recently read goes last.
    const auto it = std::find(cache_.begin(), cache_.end(), node);
    if (it != cache_.end()) std::rotate(it, it + 1, cache_.end());
    return segment.opened;
  }
  std::optional<OpenedSegment> opened;
  ColdLoss why = ColdLoss::kUnreadable;
  if (!segment.lost && cold_) {
    std::string raw;
    if (cold_->Load(segment.handle, &raw, &why)) {
      opened = DeserializeChunks(raw);
      if (opened && (opened->chunks.size() != segment.chunk_count || opened->before.back().bytes != node->own.bytes ||
                     opened->before.back().newlines != node->own.newlines ||
                     opened->before.back().rows != segment.rows)) {
        opened.reset();
      }
      if (!opened) why = ColdLoss::kUnreadable;
    }
  }
  if (!opened) {
    // A stand-in of the same counts, until Reconcile() puts the marker line
    // in its place: spaces, then its line breaks, its soft breaks after
    // spaces.
    if (!segment.lost) loss_reasons_.push_back(why);
    const_cast<Frozen*>(node)->segment.lost = true;
    losses_ = true;
    Counts own = node->own;
    own.rows = segment.rows;
    std::string text(static_cast<std::size_t>(own.bytes), ' ');
    std::fill(text.end() - own.newlines, text.end(), '\n');
    OpenedSegment stand_in;
    stand_in.lost = true;
    LogPos soft = own.rows - own.newlines;
    LogPos at = soft > own.bytes - own.newlines ? 0 : 1;  // a break at 0 only when it must
    for (LogPos from = 0; from < own.bytes || stand_in.chunks.empty(); from += kCapacity) {
      LogChunk& chunk = stand_in.chunks.emplace_back();
      const auto n = static_cast<int>(std::min<LogPos>(kCapacity, own.bytes - from));
      std::memcpy(chunk.bytes, text.data() + from, static_cast<std::size_t>(n));
      chunk.SetPlainText(n);
      if (n > 0) chunk.runs.push_back({0, kDefaultStyle});
      for (; soft > 0 && at < from + n; ++at, --soft) chunk.breaks.push_back(static_cast<std::uint16_t>(at - from));
    }
    stand_in.before.assign(1, Counts{});
    for (const LogChunk& chunk : stand_in.chunks) {
      stand_in.before.push_back(stand_in.before.back());
      stand_in.before.back() += ChunkTree::Own(chunk);
    }
    for (Counts& counts : stand_in.before) counts.hot = 0;
    opened = std::move(stand_in);
  }
  for (LogChunk& chunk : opened->chunks) chunk.starts_inside = -1;
  // The starts of its chunks after the first depend on its own bytes only:
  // no chunk of a segment is all bytes of 0x80 or above.
  for (std::size_t i = 1; i < opened->chunks.size(); ++i) {
    const LogChunk& before = opened->chunks[i - 1];
    LogChunk& at = opened->chunks[i];
    at.starts_inside = 0;
    if (before.size > 0 && at.size > 0 && TrailingHigh(before) % 2 == 1 && LogCharLength(0x80, at.Byte(0)) == 2) {
      at.starts_inside = 1;
    }
  }
  segment.opened = std::make_shared<const OpenedSegment>(std::move(*opened));
  cache_.push_back(node);
  if (cache_.size() > kCachedSegments) {
    cache_.front()->segment.opened.reset();
    cache_.erase(cache_.begin());
  }
  return segment.opened;
}

void LogStore::Evict(const Frozen* node) const {
  node->segment.opened.reset();
  std::erase(cache_, node);
}

LogStore::Place LogStore::Resolve(const Located& at) const {
  Place place;
  place.node = at.chunk;
  place.offset = at.offset;
  place.start = at.chunk_start;
  place.before = at.before;
  if (!at.chunk->frozen) {
    place.chunk = at.chunk->AsChunk();
    return place;
  }
  place.opened = Open(at.chunk->AsFrozen());
  const std::vector<Counts>& before = place.opened->before;
  // The last chunk starting at or before the offset; the end of the last
  // chunk for the segment's end.
  int index = static_cast<int>(std::upper_bound(before.begin() + 1, before.end() - 1, at.offset,
                                                [](LogPos offset, const Counts& c) { return offset < c.bytes; }) -
                               before.begin()) -
              1;
  index = std::clamp(index, 0, static_cast<int>(place.opened->chunks.size()) - 1);
  place.index = index;
  place.chunk = &place.opened->chunks[static_cast<std::size_t>(index)];
  place.offset = static_cast<int>(at.offset - before[static_cast<std::size_t>(index)].bytes);
  place.start += before[static_cast<std::size_t>(index)].bytes;
  place.before += before[static_cast<std::size_t>(index)];
  return place;
}

LogStore::Place LogStore::At(LogPos pos) const { return Resolve(tree_.Locate(pos)); }

LogStore::Place LogStore::AtRow(LogPos row) const {
  Located at = tree_.LocateRow(row);
  if (!at.chunk->frozen) return Resolve(at);
  // The rank among the row starts it holds, from the one the tree counts.
  const Frozen& frozen = *at.chunk->AsFrozen();
  if (frozen.own.rows != frozen.segment.rows && frozen.own.rows > 0) {
    const LogPos rank = (static_cast<LogPos>(at.offset) * frozen.segment.rows + frozen.own.rows - 1) / frozen.own.rows;
    at.offset = static_cast<int>(std::clamp<LogPos>(rank, 1, std::max<LogPos>(frozen.segment.rows, 1)));
  }
  Place place = Resolve({at.chunk, 0, at.chunk_start, at.before});
  const std::vector<Counts>& before = place.opened->before;
  // The chunk holding the rank-th row start of the segment.
  const auto it = std::lower_bound(before.begin() + 1, before.end(), static_cast<LogPos>(at.offset),
                                   [](const Counts& c, LogPos rank) { return c.rows < rank; });
  const int index = std::clamp(static_cast<int>(it - before.begin()) - 1, 0,
                               static_cast<int>(place.opened->chunks.size()) - 1);
  place.index = index;
  place.chunk = &place.opened->chunks[static_cast<std::size_t>(index)];
  place.start = at.chunk_start + before[static_cast<std::size_t>(index)].bytes;
  place.before = at.before;
  place.before += before[static_cast<std::size_t>(index)];
  place.offset = static_cast<int>(at.offset - before[static_cast<std::size_t>(index)].rows);  // a rank here
  return place;
}

bool LogStore::Next(Place& place) const {
  place.before += ChunkTree::Own(*place.chunk);
  place.start += place.chunk->size;
  place.offset = 0;
  if (place.index >= 0 && place.index + 1 < static_cast<int>(place.opened->chunks.size())) {
    ++place.index;
    place.chunk = &place.opened->chunks[static_cast<std::size_t>(place.index)];
    return true;
  }
  const Node* next = place.node->next;
  if (!next) {
    place.before -= ChunkTree::Own(*place.chunk);
    place.start -= place.chunk->size;
    return false;
  }
  // The counts before a node are those of the tree, whatever its chunks
  // counted as hot.
  place.before.hot = 0;
  place.node = next;
  if (!next->frozen) {
    place.opened.reset();
    place.index = -1;
    place.chunk = next->AsChunk();
    return true;
  }
  place.opened = Open(next->AsFrozen());
  place.index = 0;
  place.chunk = &place.opened->chunks[0];
  return true;
}

LogPos LogStore::LineBreaksBefore(LogPos pos) const {
  pos = std::clamp<LogPos>(pos, 0, Size());
  const Place at = At(pos);
  return at.before.newlines + at.chunk->NewlinesBefore(at.offset);
}

LogPos LogStore::PosOfTextOffset(LogPos offset) const {
  // The largest pos whose text offset is at most `offset`: found in the
  // node and the chunk that hold that offset, then within the chunk.
  offset = std::clamp<LogPos>(offset, 0, TextSize());
  const Located node = tree_.LocateTextOffset(offset);
  Place at = Resolve({node.chunk, 0, node.chunk_start, node.before});
  if (at.opened) {
    const std::vector<Counts>& before = at.opened->before;
    const LogPos rest = node.offset;
    const auto it = std::upper_bound(before.begin() + 1, before.end() - 1, rest,
                                     [](LogPos o, const Counts& c) { return o < c.bytes + c.newlines; });
    const auto index = static_cast<std::size_t>(it - before.begin()) - 1;
    at.index = static_cast<int>(index);
    at.chunk = &at.opened->chunks[index];
    at.start = node.chunk_start + before[index].bytes;
    at.before = node.before;
    at.before += before[index];
  }
  LogPos lo = 0;
  LogPos hi = at.chunk->size;
  while (lo < hi) {
    const LogPos mid = lo + (hi - lo + 1) / 2;
    const LogPos text = at.start + mid + at.before.newlines + at.chunk->NewlinesBefore(static_cast<int>(mid));
    if (text <= offset) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return BoundaryAtOrBefore(at.start + lo);
}

StyleId LogStore::StyleAt(LogPos pos) const {
  const Located located = tree_.Locate(pos);
  const Place at = located.chunk->frozen ? Resolve(located) : Place{};
  const LogChunk& chunk = located.chunk->frozen ? *at.chunk : *located.chunk->AsChunk();
  const int offset = located.chunk->frozen ? at.offset : located.offset;
  if (chunk.runs.empty()) return kDefaultStyle;
  return chunk.StyleAtOffset(std::min<int>(offset, chunk.size - 1));
}

unsigned char LogStore::ByteAt(LogPos pos) const {
  const Located located = tree_.Locate(pos);
  if (!located.chunk->frozen) return located.chunk->AsChunk()->Byte(located.offset);
  const Place at = Resolve(located);
  return at.chunk->Byte(at.offset);
}

std::string LogStore::StoredText(LogPos from, LogPos to) const {
  std::string out;
  if (to > from) out.reserve(static_cast<std::size_t>(to - from));
  ForEachSpan(from, to, [&](LogPos, const char* data, int length, StyleId) {
    out.append(data, static_cast<std::size_t>(length));
    return true;
  });
  return out;
}

namespace {

// Appends `length` bytes of stored text to `out`, each line break as CR LF.
template <class Out>
void AppendAsText(Out& out, const char* data, int length) {
  const char* end = data + length;
  while (data < end) {
    const char* nl = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    if (!nl) {
      out.append(data, static_cast<std::size_t>(end - data));
      return;
    }
    out.append(data, static_cast<std::size_t>(nl - data));
    out.append("\r\n", 2);
    data = nl + 1;
  }
}

}  // namespace

std::string LogStore::Text(LogPos from, LogPos to) const {
  std::string out;
  if (to > from) out.reserve(static_cast<std::size_t>(TextOffset(to) - TextOffset(from)));
  ForEachSpan(from, to, [&](LogPos, const char* data, int length, StyleId) {
    AppendAsText(out, data, length);
    return true;
  });
  return out;
}

bool LogStore::WriteText(LogPos from, LogPos to, const std::function<bool(std::string_view)>& sink) const {
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  std::string piece;
  piece.reserve(kPiece + 2 * 3 * kCapacity);
  bool ok = true;
  ++writing_out_;
  // A run of segments that cannot be read back goes out as the line that
  // will show in its place.
  LogPos lost_until = -1;
  ForEachSpan(from, to, [&](LogPos pos, const char* data, int length, StyleId) {
    if (pos < lost_until) return true;
    const Place at = At(pos);
    if (at.opened && at.opened->lost) {
      LogPos start = tree_.Locate(pos).chunk_start;
      LogPos end = start;
      for (const Node* node = at.node; node && LostSegment(node); node = node->next) end += ChunkTree::Own(*node).bytes;
      lost_until = end;
      if (marker_text_) {
        const std::string line = marker_text_(Marker::kUnreadable, end - start);
        AppendAsText(piece, line.data(), static_cast<int>(line.size()));
      }
    } else {
      AppendAsText(piece, data, length);
    }
    if (piece.size() >= kPiece) {
      ok = sink(piece);
      piece.clear();
    }
    return ok;
  });
  if (ok && !piece.empty()) ok = sink(piece);
  --writing_out_;
  return ok;
}

}  // namespace quorvel
