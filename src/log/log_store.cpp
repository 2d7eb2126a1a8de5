// LogStore: its chunks and their edits: appending, inserting, erasing, styles.

#include "log/log_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>

#include "log/log_store_parts.h"

namespace quorvel {

using log_store_detail::kCapacity;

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

}  // namespace quorvel
