#include "log/log_store.h"

#include <cassert>
#include <cstring>
#include <algorithm>
#include <functional>

namespace quorvel {
namespace {

constexpr int kCapacity = LogStore::kChunkCapacity;
// Frozen segments read back and kept for the next reads.
constexpr std::size_t kCachedSegments = 4;

// Bytes of 0x80 or above that end `chunk`.
int TrailingHigh(const LogChunk& chunk) {
  int high = 0;
  while (high < chunk.size && IsLeadByte(chunk.Byte(chunk.size - 1 - high))) ++high;
  return high;
}

}  // namespace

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

void LogStore::RemoveChunk(Node* chunk) {
  Node* next = chunk->next;
  if (chunk->frozen) {
    RemoveFrozen(chunk->AsFrozen());
  } else {
    tree_.Remove(chunk);
  }
  if (next) ForgetStarts(next);
}

void LogStore::RemoveFrozen(Frozen* node) {
  Evict(node);
  if (cold_) cold_->Forget(node->segment.handle);
  auto tag = tags_.find(node->segment.wrap_tag);
  if (tag != tags_.end() && --tag->second == 0) tags_.erase(tag);
  --segments_;
  tree_.Remove(node);
}

LogStore::LogStore() {
  styles_.push_back(TextStyle{});
  Clear();
}

LogStore::~LogStore() = default;

StyleId LogStore::Intern(const TextStyle& style) {
  for (std::size_t i = styles_.size(); i-- > 0;) {
    if (styles_[i] == style) return static_cast<StyleId>(i);
  }
  // More distinct styles than ids is no use case of a log; the last id is
  // reused rather than overflowing.
  if (styles_.size() > 0xFFFE) return static_cast<StyleId>(styles_.size() - 1);
  styles_.push_back(style);
  return static_cast<StyleId>(styles_.size() - 1);
}

std::string LogStore::ToStored(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size());
  for (std::size_t cr; (cr = gbk.find('\r')) != std::string_view::npos;) {
    out.append(gbk.substr(0, cr));
    out.push_back('\n');
    gbk.remove_prefix(cr + (cr + 1 < gbk.size() && gbk[cr + 1] == '\n' ? 2 : 1));
  }
  out.append(gbk);
  return out;
}

bool LogStore::IsStoredForm(std::string_view gbk) { return gbk.find('\r') == std::string_view::npos; }

LogPos LogStore::Size() const { return tree_.Total().bytes; }
LogPos LogStore::LineBreakCount() const { return tree_.Total().newlines; }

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

void LogStore::Clear() {
  for (Job& job : jobs_) job.valid = false;
  jobs_.clear();
  cache_.clear();
  tree_.Clear();
  tags_.clear();
  segments_ = 0;
  losses_ = false;
  drop_marker_size_ = 0;
  dropped_ = 0;
  if (cold_) cold_->ForgetAll();
  tree_.InsertAfter(nullptr);
}

void LogStore::TouchedAt(LogPos pos) {
  // A change just at a run's end can reach into its last chunk.
  for (Job& job : jobs_) {
    if (pos <= job.to) job.valid = false;
  }
  if (pos < drop_marker_size_) drop_marker_size_ = 0;
}

// Lays `content` out over `chunk` and as many new chunks after it as it
// needs, with its style runs and soft breaks given as offsets into it.
// Filling puts kCapacity bytes into each chunk, so a log that only grows
// wastes no space; otherwise the content is spread evenly, leaving room on
// both sides for the next insertions at the same place.
void LogStore::LayOut(Chunk* chunk, const Pieces& content, const std::vector<LogChunk::WideRun>& runs,
                      const std::vector<std::int64_t>& breaks, bool fill) {
  const std::int64_t total = content.Size();
  const std::int64_t pieces = std::max<std::int64_t>(1, (total + kCapacity - 1) / kCapacity);
  std::int64_t piece_start = 0;
  std::size_t run = 0;
  std::size_t brk = 0;
  Chunk* target = chunk;
  for (std::int64_t p = 0; p < pieces; ++p) {
    if (p > 0) target = tree_.InsertAfter(target);
    const std::int64_t piece_size =
        fill ? std::min<std::int64_t>(kCapacity, total - piece_start) : total / pieces + (p < total % pieces ? 1 : 0);
    const std::int64_t piece_end = piece_start + piece_size;
    content.CopyOut(piece_start, piece_size, target->bytes);
    target->SetPlainText(static_cast<int>(piece_size));
    while (run + 1 < runs.size() && runs[run + 1].offset <= piece_start) ++run;
    if (piece_size > 0) {
      target->runs.push_back({0, runs[run].style});
      for (std::size_t r = run + 1; r < runs.size() && runs[r].offset < piece_end; ++r) {
        target->runs.push_back({static_cast<std::uint16_t>(runs[r].offset - piece_start), runs[r].style});
      }
    }
    for (; brk < breaks.size() && breaks[brk] < piece_end; ++brk) {
      target->breaks.push_back(static_cast<std::uint16_t>(breaks[brk] - piece_start));
    }
    tree_.Recount(target);
    ForgetStarts(target);
    piece_start = piece_end;
  }
}

void LogStore::Flatten(Chunk* chunk) {
  if (chunk->Plain()) return;
  char text[3 * kCapacity];
  chunk->Text(0, chunk->size, text);
  std::vector<LogChunk::WideRun> runs;
  for (const LogChunk::Run& run : chunk->runs) runs.push_back({run.offset, run.style});
  const std::vector<std::int64_t> breaks(chunk->breaks.begin(), chunk->breaks.end());
  Pieces content;
  content.part[0] = std::string_view(text, chunk->size);
  LayOut(chunk, content, runs, breaks, false);
}

void LogStore::AppendInto(Chunk* chunk, std::string_view bytes, StyleId style, bool hex) {
  const ChunkTree::Counts was = ChunkTree::Own(*chunk);
  chunk->Append(bytes, style, hex);
  ChunkTree::Counts grown = ChunkTree::Own(*chunk);
  grown -= was;
  tree_.AddCounts(chunk, grown);
  if (chunk->next || was.bytes == 0) ForgetStarts(chunk);
}

LogStore::Chunk* LogStore::LastChunk() {
  Node* last = tree_.Last();
  if (!last->frozen) return last->AsChunk();
  return tree_.InsertAfter(last);
}

void LogStore::AppendAtEnd(std::string_view bytes, StyleId style, bool hex) {
  while (!bytes.empty()) {
    Chunk* chunk = LastChunk();
    if (chunk->stored == kCapacity) {
      // The chunk before the full one has all its rows by now: its books
      // give back what their growth left unused.
      if (Node* done = chunk->prev; done && !done->frozen) done->AsChunk()->ShrinkToFit();
      chunk = tree_.InsertAfter(chunk);
    }
    const auto n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(kCapacity - chunk->stored));
    AppendInto(chunk, bytes.substr(0, n), style, hex);
    bytes.remove_prefix(n);
  }
}

void LogStore::AppendHex(std::string_view bytes, StyleId style) { AppendAtEnd(bytes, style, true); }

void LogStore::Insert(LogPos pos, std::string_view stored, StyleId style) {
  if (stored.empty()) return;
  pos = std::clamp<LogPos>(pos, 0, Size());
  if (pos == Size()) {
    AppendAtEnd(stored, style, false);
    return;
  }
  TouchedAt(pos);
  Thaw(pos, pos);
  Located at = tree_.Locate(pos);
  if (at.offset == 0 && at.chunk->prev && !at.chunk->prev->frozen) {
    // Between two chunks: into the end of the one before where there is room.
    Chunk* before = at.chunk->prev->AsChunk();
    if (before->stored + static_cast<LogPos>(stored.size()) <= kCapacity) {
      AppendInto(before, stored, style, false);
      return;
    }
    if (before->Plain() && (before->size < kCapacity || at.chunk->AsChunk()->size >= kCapacity)) {
      at = {before, before->size, at.chunk_start - before->size, {}};
    }
  }
  if (!at.chunk->AsChunk()->Plain()) {
    Flatten(at.chunk->AsChunk());
    at = tree_.Locate(pos);
  }
  InsertPlain(at, stored, style);
}

void LogStore::InsertPlain(Located at, std::string_view stored, StyleId style) {
  Chunk& chunk = *at.chunk->AsChunk();
  const int offset = at.offset;
  if (chunk.size + static_cast<LogPos>(stored.size()) <= kCapacity) {
    chunk.Insert(offset, stored, style);
    tree_.Recount(&chunk);
    ForgetStarts(&chunk);
    return;
  }

  // The chunk cannot take the text: its content with the text inserted is
  // laid out again over as many chunks as it needs.
  const auto length = static_cast<std::int64_t>(stored.size());
  const std::vector<LogChunk::WideRun> runs = chunk.SplicedRuns(offset, offset, length, style);
  std::vector<std::int64_t> breaks;
  breaks.reserve(chunk.breaks.size());
  for (const auto brk : chunk.breaks) breaks.push_back(brk > offset ? brk + length : brk);

  // The chunk's own bytes are moved out first: LayOut writes over them.
  std::string old(chunk.bytes, chunk.size);
  Pieces content;
  content.part[0] = std::string_view(old).substr(0, static_cast<std::size_t>(offset));
  content.part[1] = stored;
  content.part[2] = std::string_view(old).substr(static_cast<std::size_t>(offset));
  LayOut(&chunk, content, runs, breaks, false);
}

void LogStore::Erase(LogPos from, LogPos to) {
  from = std::max<LogPos>(from, 0);
  to = std::min(to, Size());
  if (from >= to) return;
  TouchedAt(from);

  // A frozen segment that the range cuts is thawed, a chunk of hexadecimal
  // text that it cuts becomes plain text first.
  for (const LogPos edge : {from, to - 1}) {
    Located at = tree_.Locate(edge);
    LogPos start = at.chunk_start;
    bool whole = from <= start && to >= start + ChunkTree::Own(*at.chunk).bytes;
    if (!whole && at.chunk->frozen) {
      ThawNode(at.chunk->AsFrozen());
      at = tree_.Locate(edge);
      start = at.chunk_start;
      whole = from <= start && to >= start + ChunkTree::Own(*at.chunk).bytes;
    }
    if (!whole) Flatten(at.chunk->AsChunk());
  }

  Located at = tree_.Locate(from);
  Node* node = at.chunk;
  Node* first_touched = node->prev;
  // The chunk before may take in what is left after it (below).
  if (first_touched) TouchedAt(at.chunk_start - ChunkTree::Own(*first_touched).bytes);
  LogPos start = at.chunk_start;
  LogPos remaining = to - from;
  while (remaining > 0) {
    const LogPos node_size = ChunkTree::Own(*node).bytes;
    const int a = static_cast<int>(from - start);
    const LogPos b = std::min<LogPos>(node_size, a + remaining);
    remaining -= b - a;
    Node* next = node->next;
    if (a == 0 && b == node_size) {
      if (node->prev || node->next) {
        RemoveChunk(node);
      } else if (node->frozen) {
        RemoveFrozen(node->AsFrozen());
        tree_.InsertAfter(nullptr);  // the tree's only node
      } else {
        node->AsChunk()->Clear();  // the log is emptied: its last chunk stays, as the tree's only node
        tree_.Recount(node);
      }
      node = next;
      continue;
    }
    Chunk* chunk = node->AsChunk();
    chunk->Erase(a, static_cast<int>(b));
    tree_.Recount(chunk);
    ForgetStarts(chunk);
    start += chunk->size;
    node = next;
  }

  // Keep chunks from thinning out under repeated deletions: a chunk that
  // fits into its neighbour together with it is merged into it.
  Node* left = first_touched ? first_touched : tree_.First();
  for (int k = 0; k < 2 && left && left->next; ++k, left = left->next) {
    Node* right = left->next;
    if (left->frozen || right->frozen) continue;
    Chunk* l = left->AsChunk();
    Chunk* r = right->AsChunk();
    if (l->stored + r->stored > kCapacity * 3 / 4) continue;
    l->AppendChunk(*r);
    tree_.Recount(l);
    RemoveChunk(r);
    ForgetStarts(l);
    break;
  }

  // A soft break that the deletion moved to the start of a line is no break.
  if (from == 0 || ByteAt(from - 1) == '\n') DropBreakAt(from);
}

void LogStore::DropBreakAt(LogPos pos) {
  if (pos >= Size()) return;
  Located at = tree_.Locate(pos);
  if (at.chunk->frozen) {
    const Place place = At(pos);
    if (!place.chunk->HasBreak(place.offset)) return;
    ThawNode(at.chunk->AsFrozen());
    at = tree_.Locate(pos);
  }
  if (at.chunk->AsChunk()->DropBreak(at.offset)) tree_.Recount(at.chunk);
}

void LogStore::SetStyle(LogPos from, LogPos to, StyleId style) {
  from = std::max<LogPos>(from, 0);
  to = std::min(to, Size());
  if (from >= to) return;
  TouchedAt(from);
  Thaw(from, to - 1);
  const Located at = tree_.Locate(from);
  LogPos start = at.chunk_start;
  for (Node* node = at.chunk; node && start < to; node = node->next) {
    Chunk* chunk = node->AsChunk();
    const int a = static_cast<int>(std::max<LogPos>(from - start, 0));
    const int b = static_cast<int>(std::min<LogPos>(to - start, chunk->size));
    chunk->SpliceRuns(a, b, b - a, style);
    start += chunk->size;
  }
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

std::size_t LogStore::MemoryUsage() const {
  std::size_t bytes = 0;
  auto chunk_bytes = [](const LogChunk& chunk) {
    return chunk.runs.capacity() * sizeof(LogChunk::Run) + chunk.breaks.capacity() * sizeof(std::uint16_t) +
           chunk.hex.capacity() * sizeof(LogChunk::HexRun);
  };
  for (const Node* node = tree_.First(); node; node = node->next) {
    if (node->frozen) {
      bytes += sizeof(Frozen);
      continue;
    }
    bytes += sizeof(Chunk) + chunk_bytes(*node->AsChunk());
  }
  for (const Frozen* node : cache_) {
    if (!node->segment.opened) continue;
    for (const LogChunk& chunk : node->segment.opened->chunks) bytes += sizeof(LogChunk) + chunk_bytes(chunk);
  }
  return bytes;
}

// Frozen segments.

void LogStore::SetColdStorage(ColdStorage* storage, MarkerText marker_text) {
  // Segments kept by another storage cannot be read through this one.
  if (segments_ > 0) Thaw(0, Size());
  cold_ = storage;
  marker_text_ = std::move(marker_text);
}

std::optional<LogStore::FreezeJob> LogStore::PrepareFreeze(LogPos from, LogPos to, std::uint32_t wrap_tag) {
  if (!cold_ || writing_out_ > 0) return std::nullopt;
  to = std::min(to, Size());
  LogPos at = std::max<LogPos>(from, 0);
  // A few tries past runs too short or cut by a chunk that cannot go.
  for (int tries = 0; tries < 64 && at < to; ++tries) {
    const Located found = tree_.FirstChunkFrom(at);
    if (!found.chunk) return std::nullopt;
    Node* node = found.chunk;
    LogPos pos = found.chunk_start;
    if (found.offset > 0 || pos < at) {
      pos += ChunkTree::Own(*node).bytes;
      node = node->next;
    }
    // Chunks already handed out for freezing are not taken twice.
    auto taken = [this](LogPos p) -> const Job* {
      for (const Job& job : jobs_) {
        if (job.valid && p >= job.from && p < job.to) return &job;
      }
      return nullptr;
    };
    if (const Job* job = taken(pos)) {
      at = job->to;
      continue;
    }
    std::vector<Chunk*> run;
    while (node && !node->frozen && static_cast<int>(run.size()) < max_segment_chunks_) {
      Chunk* chunk = node->AsChunk();
      if (chunk->size == 0 || chunk->AllHigh() || pos + chunk->size > to || !chunk->next || taken(pos)) break;
      run.push_back(chunk);
      pos += chunk->size;
      node = node->next;
    }
    if (static_cast<int>(run.size()) >= min_segment_chunks_) {
      std::vector<const LogChunk*> chunks(run.begin(), run.end());
      FreezeJob job;
      job.id = next_job_++;
      job.to = pos;
      job.from = pos;
      for (const Chunk* chunk : run) job.from -= chunk->size;
      job.raw = SerializeChunks(chunks);
      jobs_.push_back(
          {job.id, job.from, job.to, run.front(), static_cast<int>(run.size()), wrap_tag, true, job.raw.size()});
      return job;
    }
    if (!node) return std::nullopt;
    at = pos + ChunkTree::Own(*node).bytes;
  }
  return std::nullopt;
}

bool LogStore::CompleteFreeze(std::uint64_t id, std::string compressed) {
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& job) { return job.id == id; });
  if (it == jobs_.end()) return false;
  const Job job = *it;
  jobs_.erase(it);
  if (!job.valid || !cold_ || writing_out_ > 0) return false;
  std::vector<Chunk*> run;
  Counts counts;
  const std::size_t raw_size = job.raw_size;
  Node* node = job.first;
  for (int i = 0; i < job.count; ++i, node = node->next) {
    Chunk* chunk = node->AsChunk();
    run.push_back(chunk);
    counts += ChunkTree::Own(*chunk);
  }
  const bool ends_open = TrailingHigh(*run.back()) % 2 == 1;
  const ColdStorage::Handle handle = cold_->Keep(std::move(compressed), raw_size);
  Node* before = run.front()->prev;
  for (Chunk* chunk : run) tree_.Remove(chunk);
  Frozen* frozen = tree_.InsertFrozenAfter(before, counts);
  frozen->segment.handle = handle;
  frozen->segment.raw_size = raw_size;
  frozen->segment.wrap_tag = job.wrap_tag;
  frozen->segment.chunk_count = static_cast<std::uint32_t>(job.count);
  frozen->segment.rows = counts.rows;
  frozen->segment.ends_open = ends_open;
  ++tags_[job.wrap_tag];
  ++segments_;
  return true;
}

LogStore::Chunk* LogStore::ThawNode(Frozen* node) {
  const std::shared_ptr<const OpenedSegment> opened = Open(node);
  Node* where = node->prev;
  Chunk* first = nullptr;
  for (const LogChunk& piece : opened->chunks) {
    Chunk* chunk = tree_.InsertAfter(where);
    static_cast<LogChunk&>(*chunk) = piece;
    tree_.Recount(chunk);
    if (!first) first = chunk;
    where = chunk;
  }
  RemoveFrozen(node);
  ForgetStarts(first);
  return first;
}

std::optional<std::pair<LogPos, LogPos>> LogStore::FrozenAt(LogPos pos) const {
  if (segments_ == 0 || pos < 0 || pos >= Size()) return std::nullopt;
  const Located at = tree_.Locate(pos);
  if (!at.chunk->frozen) return std::nullopt;
  return std::pair{at.chunk_start, at.chunk_start + at.chunk->AsFrozen()->own.bytes};
}

LogPos LogStore::EstimatedRank(const Frozen& node, LogPos rank) {
  const LogPos held = node.segment.rows;
  if (held == node.own.rows || held == 0) return rank;
  return rank * node.own.rows / held;
}

void LogStore::EstimateRows(std::uint32_t wrap_tag) {
  if (segments_ == 0) return;
  for (Node* node = tree_.First(); node; node = node->next) {
    if (!node->frozen) continue;
    Frozen* frozen = node->AsFrozen();
    const FrozenSegment& segment = frozen->segment;
    // Rows wrapped at a width are about as many again at half of it.
    LogPos rows = segment.rows;
    if (segment.wrap_tag != wrap_tag && wrap_tag > 0) {
      const LogPos soft = segment.rows - frozen->own.newlines;
      rows = frozen->own.newlines + static_cast<LogPos>(static_cast<double>(soft) * segment.wrap_tag / wrap_tag + 0.5);
    }
    if (rows != frozen->own.rows) {
      frozen->own.rows = rows;
      tree_.Recount(frozen);
    }
  }
}

bool LogStore::HasStale(std::uint32_t wrap_tag) const {
  return !tags_.empty() && (tags_.size() > 1 || tags_.begin()->first != wrap_tag);
}

std::pair<LogPos, LogPos> LogStore::NextStale(LogPos from, std::uint32_t wrap_tag) const {
  const LogPos size = Size();
  if (!HasStale(wrap_tag) || from >= size) return {size, size};
  const Located at = tree_.Locate(std::max<LogPos>(from, 0));
  LogPos start = at.chunk_start;
  for (const Node* node = at.chunk; node; node = node->next) {
    const LogPos end = start + ChunkTree::Own(*node).bytes;
    if (node->frozen && node->AsFrozen()->segment.wrap_tag != wrap_tag && end > from) return {start, end};
    start = end;
  }
  return {size, size};
}

std::vector<std::pair<LogPos, LogPos>> LogStore::Thaw(LogPos from, LogPos to) {
  std::vector<std::pair<LogPos, LogPos>> thawed;
  if (segments_ == 0 || writing_out_ > 0) return thawed;
  std::vector<std::pair<Frozen*, LogPos>> nodes;
  const Located at = tree_.Locate(std::max<LogPos>(from, 0));
  LogPos start = at.chunk_start;
  for (Node* node = at.chunk; node && start <= to; node = node->next) {
    if (node->frozen) nodes.push_back({node->AsFrozen(), start});
    start += ChunkTree::Own(*node).bytes;
  }
  if (!nodes.empty()) TouchedAt(nodes.front().second);
  for (const auto& [node, node_start] : nodes) {
    thawed.push_back({node_start, node_start + node->own.bytes});
    ThawNode(node);
  }
  return thawed;
}

std::vector<std::pair<LogPos, LogPos>> LogStore::ThawStale(LogPos from, LogPos to, std::uint32_t wrap_tag) {
  std::vector<std::pair<LogPos, LogPos>> thawed;
  if (!HasStale(wrap_tag) || writing_out_ > 0) return thawed;
  std::vector<std::pair<Frozen*, LogPos>> nodes;
  const Located at = tree_.Locate(std::max<LogPos>(from, 0));
  LogPos start = at.chunk_start;
  for (Node* node = at.chunk; node && start <= to; node = node->next) {
    if (node->frozen && node->AsFrozen()->segment.wrap_tag != wrap_tag) nodes.push_back({node->AsFrozen(), start});
    start += ChunkTree::Own(*node).bytes;
  }
  if (!nodes.empty()) TouchedAt(nodes.front().second);
  for (const auto& [node, node_start] : nodes) {
    thawed.push_back({node_start, node_start + node->own.bytes});
    ThawNode(node);
  }
  return thawed;
}

void LogStore::ReplaceByLine(LogPos from, LogPos to, const std::string& stored) {
  // [from, to) is made of whole nodes: they go, and the line takes their place.
  TouchedAt(from);
  const Located at = tree_.Locate(from);
  Node* before = at.chunk->prev;
  LogPos start = at.chunk_start;
  for (Node* node = at.chunk; node && start < to;) {
    Node* next = node->next;
    start += ChunkTree::Own(*node).bytes;
    if (node->frozen) {
      RemoveFrozen(node->AsFrozen());
    } else {
      tree_.Remove(node);
    }
    node = next;
  }
  Chunk* chunk = tree_.InsertAfter(before);
  Pieces content;
  content.part[0] = stored;
  LayOut(chunk, content, {{0, kDefaultStyle}}, {}, true);
  if (Node* next = chunk->next) ForgetStarts(next);
}

std::vector<LogStore::Replacement> LogStore::Reconcile() {
  std::vector<Replacement> done;
  if (!cold_ || writing_out_ > 0 || !marker_text_) return done;
  if (losses_) {
    losses_ = false;
    LogPos start = 0;
    for (Node* node = tree_.First(); node;) {
      const LogPos size = ChunkTree::Own(*node).bytes;
      auto lost = [this](const Node* n) { return LostSegment(n); };
      if (!lost(node)) {
        start += size;
        node = node->next;
        continue;
      }
      // A run of them is one line.
      LogPos end = start;
      Node* after = node;
      for (; after && lost(after); after = after->next) end += ChunkTree::Own(*after).bytes;
      const Node* keep_before = node->prev;
      const std::string line = marker_text_(Marker::kUnreadable, end - start);
      ReplaceByLine(start, end, line);
      done.push_back({start, end, static_cast<LogPos>(line.size())});
      start += static_cast<LogPos>(line.size());
      node = keep_before ? keep_before->next : tree_.First();
      // Past the line just put in.
      for (LogPos skipped = 0; node && skipped < static_cast<LogPos>(line.size()); node = node->next) {
        skipped += ChunkTree::Own(*node).bytes;
      }
    }
  }
  if (const std::uint64_t excess = cold_->DiskExcess(); excess > 0 && segments_ > 0) {
    // The oldest part goes, up to the end of a segment, until the disk
    // holds no more than its budget.
    const Located first = tree_.Locate(drop_marker_size_);
    LogPos end = first.chunk_start;
    std::uint64_t freed = 0;
    for (const Node* node = first.chunk; node && freed < excess; node = node->next) {
      end += ChunkTree::Own(*node).bytes;
      if (node->frozen) freed += cold_->DiskBytes(node->AsFrozen()->segment.handle);
    }
    // The end of the log stays, however much the disk is over.
    if (end >= Size()) end = Size() - ChunkTree::Own(*tree_.Last()).bytes;
    if (end > drop_marker_size_) {
      dropped_ += end - drop_marker_size_;
      const std::string line = marker_text_(Marker::kDropped, dropped_);
      done.push_back({0, end, static_cast<LogPos>(line.size())});
      ReplaceByLine(0, end, line);
      drop_marker_size_ = static_cast<LogPos>(line.size());
    }
  }
  return done;
}

bool LogStore::LostSegment(const Node* node) const {
  if (!node->frozen) return false;
  const FrozenSegment& segment = node->AsFrozen()->segment;
  if (!segment.lost && cold_ && !cold_->Readable(segment.handle)) {
    const_cast<FrozenSegment&>(segment).lost = true;
    loss_reasons_.push_back(ColdLoss::kCutShort);
    losses_ = true;
  }
  return segment.lost;
}

std::vector<ColdLoss> LogStore::TakeLosses() { return std::exchange(loss_reasons_, {}); }

LogStore::Holding LogStore::Hold() const {
  Holding holding;
  holding.hot_bytes = tree_.Total().hot;
  holding.frozen_bytes = Size() - holding.hot_bytes;
  holding.segments = segments_;
  holding.dropped_bytes = dropped_;
  return holding;
}

}  // namespace quorvel
