#include "log/log_store.h"

#include <cassert>
#include <cstring>
#include <algorithm>
#include <functional>

namespace quorvel {
namespace {

constexpr int kCapacity = LogStore::kChunkCapacity;

int CountNewlines(const char* data, std::size_t length) {
  int count = 0;
  const char* end = data + length;
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p) {
    ++count;
  }
  return count;
}


template <class RunT>
void MergeEqualNeighbours(std::vector<RunT>& runs) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (out > 0 && runs[out - 1].style == runs[i].style) continue;
    runs[out++] = runs[i];
  }
  runs.resize(out);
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

std::size_t LogStore::Chunk::RunIndexAt(int offset) const {
  // The last run starting at or before offset.
  std::size_t lo = 0;
  std::size_t hi = runs.size();
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (runs[mid].offset <= offset) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

StyleId LogStore::Chunk::StyleAtOffset(int offset) const { return runs[RunIndexAt(offset)].style; }

namespace {

// Calls fn(offset, data, length) for each stretch of plain text of `chunk`
// within [from, to): the text between its hexadecimal runs, stored in order.
template <class ChunkT, class Fn>
void ForEachPlainStretch(const ChunkT& chunk, int from, int to, Fn&& fn) {
  int start = 0;   // text offset of the stretch
  int stored = 0;  // where its bytes are stored
  for (std::size_t i = 0; i <= chunk.hex.size() && start < to; ++i) {
    const int end = i < chunk.hex.size() ? chunk.hex[i].offset : chunk.size;
    const int a = std::max(from, start);
    const int b = std::min(to, end);
    if (a < b && !fn(a, chunk.bytes + stored + (a - start), b - a)) return;
    if (i < chunk.hex.size()) {
      start = chunk.hex[i].End();
      stored = chunk.hex[i].stored + chunk.hex[i].count;
    }
  }
}

// Index of the last hexadecimal run that starts at or before `offset`, or -1.
template <class ChunkT>
int HexRunBefore(const ChunkT& chunk, int offset) {
  const auto it = std::upper_bound(chunk.hex.begin(), chunk.hex.end(), offset,
                                   [](int o, const auto& run) { return o < run.offset; });
  return static_cast<int>(it - chunk.hex.begin()) - 1;
}

}  // namespace

const char* LogStore::ChunkText(const Chunk& chunk, int from, int to, char* scratch) {
  if (chunk.Plain()) return chunk.bytes + from;
  const auto runs = static_cast<int>(chunk.hex.size());
  char* out = scratch;
  int pos = from;
  int r = HexRunBefore(chunk, from);  // the run `pos` is in or after; -1 before the first
  while (pos < to) {
    if (r >= 0 && pos < chunk.hex[r].End()) {
      const HexRun& run = chunk.hex[r];
      const int end = std::min(to, run.End());
      const char* raw = chunk.bytes + run.stored;
      int k = pos - run.offset;
      for (; k % 3 != 0 && pos < end; ++k, ++pos) *out++ = HexGroupChar(static_cast<unsigned char>(raw[k / 3]), k % 3);
      for (; pos + 3 <= end; k += 3, pos += 3) out = PutHexGroup(out, static_cast<unsigned char>(raw[k / 3]));
      for (; pos < end; ++k, ++pos) *out++ = HexGroupChar(static_cast<unsigned char>(raw[k / 3]), k % 3);
      continue;
    }
    const int next_start = r + 1 < runs ? chunk.hex[r + 1].offset : chunk.size;
    const int end = std::min(to, next_start);
    const int stored = r < 0 ? pos : chunk.hex[r].stored + chunk.hex[r].count + (pos - chunk.hex[r].End());
    std::memcpy(out, chunk.bytes + stored, static_cast<std::size_t>(end - pos));
    out += end - pos;
    pos = end;
    if (pos == next_start) ++r;
  }
  return scratch;
}

unsigned char LogStore::ChunkByte(const Chunk& chunk, int offset) {
  if (chunk.Plain()) return static_cast<unsigned char>(chunk.bytes[offset]);
  const int r = HexRunBefore(chunk, offset);
  if (r < 0) return static_cast<unsigned char>(chunk.bytes[offset]);
  const HexRun& run = chunk.hex[static_cast<std::size_t>(r)];
  if (offset < run.End()) {
    const int k = offset - run.offset;
    return static_cast<unsigned char>(HexGroupChar(static_cast<unsigned char>(chunk.bytes[run.stored + k / 3]), k % 3));
  }
  return static_cast<unsigned char>(chunk.bytes[run.stored + run.count + (offset - run.End())]);
}

int LogStore::NewlinesBefore(const Chunk& chunk, int offset) {
  if (chunk.Plain()) return CountNewlines(chunk.bytes, static_cast<std::size_t>(offset));
  int count = 0;
  ForEachPlainStretch(chunk, 0, offset, [&](int, const char* data, int length) {
    count += CountNewlines(data, static_cast<std::size_t>(length));
    return true;
  });
  return count;
}

int LogStore::NextNewline(const Chunk& chunk, int from) {
  int found = -1;
  ForEachPlainStretch(chunk, from, chunk.size, [&](int offset, const char* data, int length) {
    const void* nl = std::memchr(data, '\n', static_cast<std::size_t>(length));
    if (!nl) return true;
    found = offset + static_cast<int>(static_cast<const char*>(nl) - data);
    return false;
  });
  return found;
}

// The tree: a treap ordered by position, each node a chunk. Random
// priorities keep its depth logarithmic, so finding a position, a row or a
// line count and inserting or removing a chunk anywhere all cost O(log n).

LogStore::Counts LogStore::Own(const Chunk& chunk) {
  return {chunk.size, chunk.newlines, static_cast<LogPos>(chunk.newlines + chunk.breaks.size())};
}

namespace {

template <class ChunkT, class CountsT>
CountsT SumOf(const ChunkT* node, const CountsT& own) {
  CountsT sum = own;
  for (const ChunkT* child : {node->left, node->right}) {
    if (!child) continue;
    sum.bytes += child->sum.bytes;
    sum.newlines += child->sum.newlines;
    sum.rows += child->sum.rows;
  }
  return sum;
}

}  // namespace

void LogStore::Recount(Chunk* chunk) {
  for (Chunk* node = chunk; node; node = node->parent) node->sum = SumOf(node, Own(*node));
}

void LogStore::AddCounts(Chunk* chunk, LogPos bytes, LogPos newlines, LogPos rows) {
  for (Chunk* node = chunk; node; node = node->parent) {
    node->sum.bytes += bytes;
    node->sum.newlines += newlines;
    node->sum.rows += rows;
  }
}

void LogStore::RotateUp(Chunk* node) {
  Chunk* parent = node->parent;
  Chunk* grand = parent->parent;
  if (parent->left == node) {
    parent->left = node->right;
    if (node->right) node->right->parent = parent;
    node->right = parent;
  } else {
    parent->right = node->left;
    if (node->left) node->left->parent = parent;
    node->left = parent;
  }
  parent->parent = node;
  node->parent = grand;
  if (!grand) {
    root_ = node;
  } else if (grand->left == parent) {
    grand->left = node;
  } else {
    grand->right = node;
  }
  parent->sum = SumOf(parent, Own(*parent));
  node->sum = SumOf(node, Own(*node));
}

LogStore::Chunk* LogStore::NewChunkAfter(Chunk* where) {
  auto* chunk = new Chunk;
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  chunk->priority = random_;

  chunk->prev = where;
  chunk->next = where ? where->next : first_;
  (chunk->prev ? chunk->prev->next : first_) = chunk;
  (chunk->next ? chunk->next->prev : last_) = chunk;

  // In the tree, the chunk goes where its in-order predecessor is `where`.
  if (!root_) {
    root_ = chunk;
  } else if (where && !where->right) {
    where->right = chunk;
    chunk->parent = where;
  } else {
    Chunk* node = where ? where->right : root_;
    while (node->left) node = node->left;
    node->left = chunk;
    chunk->parent = node;
  }
  // An empty chunk changes no sum on its way up.
  while (chunk->parent && chunk->parent->priority < chunk->priority) RotateUp(chunk);
  return chunk;
}

void LogStore::RemoveChunk(Chunk* chunk) {
  while (chunk->left || chunk->right) {
    Chunk* child = !chunk->left                                       ? chunk->right
                   : !chunk->right                                    ? chunk->left
                   : chunk->left->priority > chunk->right->priority ? chunk->left
                                                                      : chunk->right;
    RotateUp(child);
  }
  Chunk* parent = chunk->parent;
  if (!parent) {
    root_ = nullptr;
  } else {
    (parent->left == chunk ? parent->left : parent->right) = nullptr;
    Recount(parent);
  }
  (chunk->prev ? chunk->prev->next : first_) = chunk->next;
  (chunk->next ? chunk->next->prev : last_) = chunk->prev;
  if (chunk->next) ForgetStarts(chunk->next);
  delete chunk;
}

void LogStore::DeleteAll() {
  for (Chunk* chunk = first_; chunk;) {
    Chunk* next = chunk->next;
    delete chunk;
    chunk = next;
  }
  root_ = first_ = last_ = nullptr;
}

LogStore::LogStore() {
  styles_.push_back(TextStyle{});
  Clear();
}

LogStore::~LogStore() { DeleteAll(); }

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

LogPos LogStore::Size() const { return root_->sum.bytes; }
LogPos LogStore::LineBreakCount() const { return root_->sum.newlines; }

LogStore::Located LogStore::Locate(LogPos pos) const {
  if (pos >= Size()) {
    // The end of the text: the end of the last chunk.
    Counts before = root_->sum;
    const Counts own = Own(*last_);
    before.bytes -= own.bytes;
    before.newlines -= own.newlines;
    before.rows -= own.rows;
    return {last_, last_->size, before.bytes, before};
  }
  pos = std::max<LogPos>(pos, 0);
  Counts before;
  Chunk* node = root_;
  for (;;) {
    if (node->left && pos < node->left->sum.bytes) {
      node = node->left;
      continue;
    }
    if (node->left) {
      pos -= node->left->sum.bytes;
      before.bytes += node->left->sum.bytes;
      before.newlines += node->left->sum.newlines;
      before.rows += node->left->sum.rows;
    }
    if (pos < node->size) return {node, static_cast<int>(pos), before.bytes, before};
    const Counts own = Own(*node);
    pos -= own.bytes;
    before.bytes += own.bytes;
    before.newlines += own.newlines;
    before.rows += own.rows;
    node = node->right;
  }
}

LogStore::Located LogStore::LocateRow(LogPos row) const {
  // `row` counts the row starts the chunks add, 1-based; the result's offset
  // is the rank of the wanted one among its chunk's own.
  Counts before;
  Chunk* node = root_;
  for (;;) {
    if (node->left && row <= node->left->sum.rows) {
      node = node->left;
      continue;
    }
    if (node->left) {
      row -= node->left->sum.rows;
      before.bytes += node->left->sum.bytes;
      before.newlines += node->left->sum.newlines;
      before.rows += node->left->sum.rows;
    }
    const Counts own = Own(*node);
    if (row <= own.rows || !node->right) return {node, static_cast<int>(row), before.bytes, before};
    row -= own.rows;
    before.bytes += own.bytes;
    before.newlines += own.newlines;
    before.rows += own.rows;
    node = node->right;
  }
}

LogPos LogStore::LineBreaksBefore(LogPos pos) const {
  pos = std::clamp<LogPos>(pos, 0, Size());
  const Located at = Locate(pos);
  return at.before.newlines + NewlinesBefore(*at.chunk, at.offset);
}

LogPos LogStore::PosOfTextOffset(LogPos offset) const {
  // The largest pos whose text offset is at most `offset`.
  LogPos lo = std::clamp<LogPos>(offset - LineBreakCount(), 0, Size());
  LogPos hi = std::clamp<LogPos>(offset, 0, Size());
  while (lo < hi) {
    const LogPos mid = lo + (hi - lo + 1) / 2;
    if (TextOffset(mid) <= offset) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return BoundaryAtOrBefore(lo);
}

void LogStore::Clear() {
  DeleteAll();
  NewChunkAfter(nullptr);
}

// Lays `content` out over `chunk` and as many new chunks after it as it
// needs, with its style runs and soft breaks given as offsets into it.
// Filling puts kCapacity bytes into each chunk, so a log that only grows
// wastes no space; otherwise the content is spread evenly, leaving room on
// both sides for the next insertions at the same place.
void LogStore::LayOut(Chunk* chunk, const Pieces& content, const std::vector<std::int64_t>& run_offsets,
                      const std::vector<StyleId>& run_styles, const std::vector<std::int64_t>& breaks, bool fill) {
  const std::int64_t total = content.Size();
  const std::int64_t pieces = std::max<std::int64_t>(1, (total + kCapacity - 1) / kCapacity);
  std::int64_t piece_start = 0;
  std::size_t run = 0;
  std::size_t brk = 0;
  Chunk* target = chunk;
  for (std::int64_t p = 0; p < pieces; ++p) {
    if (p > 0) target = NewChunkAfter(target);
    const std::int64_t piece_size =
        fill ? std::min<std::int64_t>(kCapacity, total - piece_start) : total / pieces + (p < total % pieces ? 1 : 0);
    const std::int64_t piece_end = piece_start + piece_size;
    content.CopyOut(piece_start, piece_size, target->bytes);
    target->size = static_cast<std::uint16_t>(piece_size);
    target->stored = target->size;
    target->hex.clear();
    target->newlines = static_cast<std::uint16_t>(CountNewlines(target->bytes, static_cast<std::size_t>(piece_size)));
    while (run + 1 < run_offsets.size() && run_offsets[run + 1] <= piece_start) ++run;
    target->runs.clear();
    if (piece_size > 0) {
      target->runs.push_back({0, run_styles[run]});
      for (std::size_t r = run + 1; r < run_offsets.size() && run_offsets[r] < piece_end; ++r) {
        target->runs.push_back({static_cast<std::uint16_t>(run_offsets[r] - piece_start), run_styles[r]});
      }
    }
    target->breaks.clear();
    for (; brk < breaks.size() && breaks[brk] < piece_end; ++brk) {
      target->breaks.push_back(static_cast<std::uint16_t>(breaks[brk] - piece_start));
    }
    Recount(target);
    ForgetStarts(target);
    piece_start = piece_end;
  }
}

void LogStore::Flatten(Chunk* chunk) {
  if (chunk->Plain()) return;
  char text[3 * kCapacity];
  ChunkText(*chunk, 0, chunk->size, text);
  std::vector<std::int64_t> run_offsets;
  std::vector<StyleId> run_styles;
  for (const Run& run : chunk->runs) {
    run_offsets.push_back(run.offset);
    run_styles.push_back(run.style);
  }
  const std::vector<std::int64_t> breaks(chunk->breaks.begin(), chunk->breaks.end());
  Pieces content;
  content.part[0] = std::string_view(text, chunk->size);
  LayOut(chunk, content, run_offsets, run_styles, breaks, false);
}

void LogStore::AppendInto(Chunk* chunk, std::string_view bytes, StyleId style, bool hex) {
  const auto n = static_cast<int>(bytes.size());
  std::memcpy(chunk->bytes + chunk->stored, bytes.data(), bytes.size());
  if (chunk->size == 0) {
    chunk->runs.assign(1, Run{0, style});
  } else if (chunk->runs.back().style != style) {
    chunk->runs.push_back({chunk->size, style});
  }
  int newlines = 0;
  if (!hex) {
    newlines = CountNewlines(bytes.data(), bytes.size());
    chunk->newlines = static_cast<std::uint16_t>(chunk->newlines + newlines);
  } else if (!chunk->hex.empty() && chunk->hex.back().End() == chunk->size) {
    chunk->hex.back().count = static_cast<std::uint16_t>(chunk->hex.back().count + n);
  } else {
    chunk->hex.push_back({chunk->size, chunk->stored, static_cast<std::uint16_t>(n)});
  }
  chunk->size = static_cast<std::uint16_t>(chunk->size + (hex ? 3 * n : n));
  chunk->stored = static_cast<std::uint16_t>(chunk->stored + n);
  AddCounts(chunk, hex ? 3 * n : n, newlines, newlines);
  if (chunk->next || chunk->size == (hex ? 3 * n : n)) ForgetStarts(chunk);
}

void LogStore::AppendAtEnd(std::string_view bytes, StyleId style, bool hex) {
  while (!bytes.empty()) {
    Chunk* chunk = last_;
    if (chunk->stored == kCapacity) {
      // The chunk before the full one has all its rows by now: its books
      // give back what their growth left unused.
      if (Chunk* done = last_->prev) {
        done->runs.shrink_to_fit();
        done->breaks.shrink_to_fit();
        done->hex.shrink_to_fit();
      }
      chunk = NewChunkAfter(last_);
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
  Located at = Locate(pos);
  if (at.offset == 0 && at.chunk->prev) {
    // Between two chunks: into the end of the one before where there is room.
    Chunk* before = at.chunk->prev;
    if (before->stored + static_cast<LogPos>(stored.size()) <= kCapacity) {
      AppendInto(before, stored, style, false);
      return;
    }
    if (before->Plain() && (before->size < kCapacity || at.chunk->size >= kCapacity)) {
      at = {before, before->size, at.chunk_start - before->size, {}};
    }
  }
  if (!at.chunk->Plain()) {
    Flatten(at.chunk);
    at = Locate(pos);
  }
  InsertPlain(at, stored, style);
}

void LogStore::InsertPlain(Located at, std::string_view stored, StyleId style) {
  Chunk& chunk = *at.chunk;
  const int offset = at.offset;
  if (chunk.size + static_cast<LogPos>(stored.size()) <= kCapacity) {
    const auto length = static_cast<int>(stored.size());
    std::memmove(chunk.bytes + offset + length, chunk.bytes + offset, static_cast<std::size_t>(chunk.size - offset));
    std::memcpy(chunk.bytes + offset, stored.data(), static_cast<std::size_t>(length));
    if (chunk.size == 0) {
      chunk.runs.assign(1, Run{0, style});
    } else {
      // The runs from the insertion on move; the text takes `style` and the
      // text after it keeps the style it had.
      const std::size_t r = chunk.RunIndexAt(offset);
      const StyleId displaced = chunk.runs[r].style;
      std::vector<Run> runs(chunk.runs.begin(), chunk.runs.begin() + static_cast<std::ptrdiff_t>(r) +
                                                    (chunk.runs[r].offset < offset ? 1 : 0));
      runs.push_back({static_cast<std::uint16_t>(offset), style});
      if (offset < chunk.size) runs.push_back({static_cast<std::uint16_t>(offset + length), displaced});
      for (std::size_t k = r + 1; k < chunk.runs.size(); ++k) {
        runs.push_back({static_cast<std::uint16_t>(chunk.runs[k].offset + length), chunk.runs[k].style});
      }
      MergeEqualNeighbours(runs);
      chunk.runs = std::move(runs);
    }
    for (auto& brk : chunk.breaks) {
      if (brk > offset) brk = static_cast<std::uint16_t>(brk + length);
    }
    chunk.size = static_cast<std::uint16_t>(chunk.size + length);
    chunk.stored = chunk.size;
    chunk.newlines = static_cast<std::uint16_t>(chunk.newlines + CountNewlines(stored.data(), stored.size()));
    Recount(&chunk);
    ForgetStarts(&chunk);
    return;
  }

  // The chunk cannot take the text: its content with the text inserted is
  // laid out again over as many chunks as it needs.
  const auto length = static_cast<std::int64_t>(stored.size());
  std::vector<std::int64_t> run_offsets;
  std::vector<StyleId> run_styles;
  StyleId displaced = style;
  for (const Run& run : chunk.runs) {
    if (run.offset < offset) {
      run_offsets.push_back(run.offset);
      run_styles.push_back(run.style);
      displaced = run.style;
    } else if (run.offset == offset) {
      displaced = run.style;
    }
  }
  run_offsets.push_back(offset);
  run_styles.push_back(style);
  if (offset < chunk.size) {
    run_offsets.push_back(offset + length);
    run_styles.push_back(displaced);
  }
  for (const Run& run : chunk.runs) {
    if (run.offset > offset) {
      run_offsets.push_back(run.offset + length);
      run_styles.push_back(run.style);
    }
  }
  // Neighbours of one style are one run.
  std::size_t out = 0;
  for (std::size_t i = 0; i < run_offsets.size(); ++i) {
    if (out > 0 && run_styles[out - 1] == run_styles[i]) continue;
    run_offsets[out] = run_offsets[i];
    run_styles[out] = run_styles[i];
    ++out;
  }
  run_offsets.resize(out);
  run_styles.resize(out);

  std::vector<std::int64_t> breaks;
  breaks.reserve(chunk.breaks.size());
  for (const auto brk : chunk.breaks) breaks.push_back(brk > offset ? brk + length : brk);

  // The chunk's own bytes are moved out first: LayOut writes over them.
  std::string old(chunk.bytes, chunk.size);
  Pieces content;
  content.part[0] = std::string_view(old).substr(0, static_cast<std::size_t>(offset));
  content.part[1] = stored;
  content.part[2] = std::string_view(old).substr(static_cast<std::size_t>(offset));
  LayOut(&chunk, content, run_offsets, run_styles, breaks, false);
}

void LogStore::Erase(LogPos from, LogPos to) {
  from = std::max<LogPos>(from, 0);
  to = std::min(to, Size());
  if (from >= to) return;

  // A chunk of hexadecimal text that the range cuts becomes plain text first.
  for (const LogPos edge : {from, to - 1}) {
    const Located at = Locate(edge);
    const LogPos start = at.chunk_start;
    const bool whole = from <= start && to >= start + at.chunk->size;
    if (!whole) Flatten(at.chunk);
  }

  Located at = Locate(from);
  Chunk* chunk = at.chunk;
  Chunk* first_touched = chunk->prev;
  LogPos start = at.chunk_start;
  LogPos remaining = to - from;
  while (remaining > 0) {
    const int a = static_cast<int>(from - start);
    const int b = static_cast<int>(std::min<LogPos>(chunk->size, a + remaining));
    remaining -= b - a;
    Chunk* next = chunk->next;
    if (a == 0 && b == chunk->size) {
      if (chunk->prev || chunk->next) {
        RemoveChunk(chunk);
      } else {
        *chunk = Chunk{};  // the log is emptied: its last chunk stays, as the tree's only node
        root_ = first_ = last_ = chunk;
        Recount(chunk);
      }
      chunk = next;
      continue;
    }
    const StyleId after = b < chunk->size ? chunk->StyleAtOffset(b) : 0;
    chunk->newlines =
        static_cast<std::uint16_t>(chunk->newlines - CountNewlines(chunk->bytes + a, static_cast<std::size_t>(b - a)));
    std::memmove(chunk->bytes + a, chunk->bytes + b, static_cast<std::size_t>(chunk->size - b));
    std::vector<Run> runs;
    for (const Run& run : chunk->runs) {
      if (run.offset < a) runs.push_back(run);
    }
    if (b < chunk->size) runs.push_back({static_cast<std::uint16_t>(a), after});
    for (const Run& run : chunk->runs) {
      if (run.offset > b) runs.push_back({static_cast<std::uint16_t>(run.offset - (b - a)), run.style});
    }
    MergeEqualNeighbours(runs);
    chunk->runs = std::move(runs);
    std::vector<std::uint16_t> breaks;
    for (const auto brk : chunk->breaks) {
      if (brk < a) {
        breaks.push_back(brk);
      } else if (brk >= b) {
        breaks.push_back(static_cast<std::uint16_t>(brk - (b - a)));
      }
    }
    chunk->breaks = std::move(breaks);
    chunk->size = static_cast<std::uint16_t>(chunk->size - (b - a));
    chunk->stored = chunk->size;
    Recount(chunk);
    ForgetStarts(chunk);
    start += chunk->size;
    chunk = next;
  }

  // Keep chunks from thinning out under repeated deletions: a chunk that
  // fits into its neighbour together with it is merged into it.
  Chunk* left = first_touched ? first_touched : first_;
  for (int k = 0; k < 2 && left && left->next; ++k, left = left->next) {
    Chunk* right = left->next;
    if (left->stored + right->stored > kCapacity * 3 / 4) continue;
    const int shift = left->size;
    const int stored_shift = left->stored;
    std::memcpy(left->bytes + stored_shift, right->bytes, right->stored);
    for (const Run& run : right->runs) left->runs.push_back({static_cast<std::uint16_t>(run.offset + shift), run.style});
    MergeEqualNeighbours(left->runs);
    for (const auto brk : right->breaks) left->breaks.push_back(static_cast<std::uint16_t>(brk + shift));
    for (const HexRun& run : right->hex) {
      left->hex.push_back({static_cast<std::uint16_t>(run.offset + shift), static_cast<std::uint16_t>(run.stored + stored_shift),
                           run.count});
    }
    left->size = static_cast<std::uint16_t>(left->size + right->size);
    left->stored = static_cast<std::uint16_t>(left->stored + right->stored);
    left->newlines = static_cast<std::uint16_t>(left->newlines + right->newlines);
    Recount(left);
    RemoveChunk(right);
    ForgetStarts(left);
    break;
  }

  // A soft break that the deletion moved to the start of a line is no break.
  if (from == 0 || ByteAt(from - 1) == '\n') DropBreakAt(from);
}

void LogStore::DropBreakAt(LogPos pos) {
  if (pos >= Size()) return;
  const Located at = Locate(pos);
  auto& breaks = at.chunk->breaks;
  auto it = std::lower_bound(breaks.begin(), breaks.end(), at.offset);
  if (it != breaks.end() && *it == at.offset) {
    breaks.erase(it);
    Recount(at.chunk);
  }
}

void LogStore::SetStyle(LogPos from, LogPos to, StyleId style) {
  from = std::max<LogPos>(from, 0);
  to = std::min(to, Size());
  if (from >= to) return;
  const Located at = Locate(from);
  LogPos start = at.chunk_start;
  for (Chunk* chunk = at.chunk; chunk && start < to; chunk = chunk->next) {
    const int a = static_cast<int>(std::max<LogPos>(from - start, 0));
    const int b = static_cast<int>(std::min<LogPos>(to - start, chunk->size));
    const StyleId after = b < chunk->size ? chunk->StyleAtOffset(b) : 0;
    std::vector<Run> runs;
    for (const Run& run : chunk->runs) {
      if (run.offset < a) runs.push_back(run);
    }
    runs.push_back({static_cast<std::uint16_t>(a), style});
    if (b < chunk->size) runs.push_back({static_cast<std::uint16_t>(b), after});
    for (const Run& run : chunk->runs) {
      if (run.offset > b) runs.push_back(run);
    }
    MergeEqualNeighbours(runs);
    chunk->runs = std::move(runs);
    start += chunk->size;
  }
}

StyleId LogStore::StyleAt(LogPos pos) const {
  const Located at = Locate(pos);
  const Chunk& chunk = *at.chunk;
  if (chunk.runs.empty()) return kDefaultStyle;
  return chunk.StyleAtOffset(std::min<int>(at.offset, chunk.size - 1));
}

unsigned char LogStore::ByteAt(LogPos pos) const {
  const Located at = Locate(pos);
  return ChunkByte(*at.chunk, at.offset);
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
  ForEachSpan(from, to, [&](LogPos, const char* data, int length, StyleId) {
    AppendAsText(piece, data, length);
    if (piece.size() >= kPiece) {
      ok = sink(piece);
      piece.clear();
    }
    return ok;
  });
  if (ok && !piece.empty()) ok = sink(piece);
  return ok;
}

bool LogStore::AllHigh(const Chunk& chunk) {
  if (!chunk.Plain() || chunk.size == 0) return false;
  return std::all_of(chunk.bytes, chunk.bytes + chunk.size, [](char byte) { return IsLeadByte(static_cast<unsigned char>(byte)); });
}

int LogStore::StartsInside(const Chunk* chunk) const {
  if (chunk->starts_inside >= 0) return chunk->starts_inside;
  // A chunk's start depends on the chunk before it, and on the one before
  // that only while chunks hold nothing but bytes of 0x80 or above: those
  // are gathered first and then worked out in order.
  std::vector<const Chunk*> chain;
  for (const Chunk* at = chunk; at->starts_inside < 0; at = at->prev) {
    chain.push_back(at);
    if (!at->prev || !AllHigh(*at->prev)) break;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Chunk* at = *it;
    const Chunk* before = at->prev;
    int inside = 0;
    if (before && before->size > 0 && at->size > 0) {
      // The bytes of 0x80 or above that end the chunk before pair up from
      // the byte after its last other byte, or from its own start; an odd
      // one out at its end takes this chunk's first byte, unless that is a
      // line break.
      int high = 0;
      while (high < before->size && IsLeadByte(ChunkByte(*before, before->size - 1 - high))) ++high;
      const int unpaired = high == before->size ? high - before->starts_inside : high;
      if (unpaired % 2 == 1) inside = LogCharLength(0x80, ChunkByte(*at, 0)) == 2 ? 1 : 0;
    }
    at->starts_inside = static_cast<std::int8_t>(inside);
  }
  return chunk->starts_inside;
}

void LogStore::ForgetStarts(const Chunk* chunk) {
  // The chunk's own start may have changed with its first byte, and so may
  // the start of each chunk after it for as long as the chunks in between
  // hold nothing but bytes of 0x80 or above.
  chunk->starts_inside = -1;
  for (const Chunk* at = chunk->next; at; at = at->next) {
    at->starts_inside = -1;
    if (!AllHigh(*at)) break;
  }
}

bool LogStore::IsBoundary(LogPos pos) const {
  if (pos <= 0 || pos >= Size()) return true;
  const Located at = Locate(pos);
  // Bytes of 0x80 or above pair up from the byte after the last other byte,
  // which always ends a character, or from the chunk's start: walk the
  // characters from there to `pos`, with the rule every walk uses.
  int from = at.offset;
  while (from > 0 && IsLeadByte(ChunkByte(*at.chunk, from - 1))) --from;
  int walked = from == 0 ? StartsInside(at.chunk) : from;
  const int at_pos = ChunkByte(*at.chunk, at.offset);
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

LogPos LogStore::RowCount() const { return 1 + root_->sum.rows; }

LogPos LogStore::RowOf(LogPos pos) const {
  pos = std::clamp<LogPos>(pos, 0, Size());
  if (pos >= Size()) return RowCount() - 1;  // the end of the text
  const Located at = Locate(pos);
  const Chunk& chunk = *at.chunk;
  const auto breaks_upto =
      std::upper_bound(chunk.breaks.begin(), chunk.breaks.end(), at.offset) - chunk.breaks.begin();
  return at.before.rows + NewlinesBefore(chunk, at.offset) + breaks_upto;
}

LogPos LogStore::RowStart(LogPos row) const {
  if (row <= 0) return 0;
  row = std::min(row, RowCount() - 1);
  const Located at = LocateRow(row);
  const Chunk& chunk = *at.chunk;
  int wanted = at.offset;  // 1-based among this chunk's row starts
  // Merge the starts after line breaks with the soft breaks, in order.
  std::size_t b = 0;
  int scan = 0;
  for (;;) {
    const int nl = NextNewline(chunk, scan);
    const int line_start = nl >= 0 ? nl + 1 : 3 * kCapacity + 2;
    while (b < chunk.breaks.size() && chunk.breaks[b] < line_start) {
      if (--wanted == 0) return at.chunk_start + chunk.breaks[b];
      ++b;
    }
    if (nl < 0) break;
    if (--wanted == 0) return at.chunk_start + line_start;
    scan = line_start;
  }
  assert(false && "row index out of step with the chunk counts");
  return Size();
}

LogPos LogStore::RowStartAtOrBefore(LogPos pos) const { return RowStart(RowOf(pos)); }

LogPos LogStore::RowEnd(LogPos row_start) const {
  if (row_start >= Size()) return Size();
  const Located at = Locate(row_start);
  LogPos start = at.chunk_start;
  int offset = at.offset;
  for (const Chunk* chunk = at.chunk; chunk; chunk = chunk->next) {
    LogPos best = -1;
    auto it = chunk == at.chunk ? std::upper_bound(chunk->breaks.begin(), chunk->breaks.end(), offset)
                                : chunk->breaks.begin();
    if (it != chunk->breaks.end()) best = start + *it;
    const int nl = NextNewline(*chunk, offset);
    if (nl >= 0) {
      const LogPos after = start + nl + 1;
      if (best < 0 || after < best) best = after;
    }
    if (best >= 0) return best;
    start += chunk->size;
    offset = 0;
  }
  return Size();
}

bool LogStore::IsRowStart(LogPos pos) const {
  if (pos <= 0) return true;
  if (pos > Size()) return false;
  if (ByteAt(pos - 1) == '\n') return true;
  return HasSoftBreak(pos);
}

LogPos LogStore::SoftBreakCount() const { return root_->sum.rows - root_->sum.newlines; }

bool LogStore::HasSoftBreak(LogPos pos) const {
  if (pos <= 0 || pos >= Size()) return false;
  const Located at = Locate(pos);
  const auto& breaks = at.chunk->breaks;
  return std::binary_search(breaks.begin(), breaks.end(), static_cast<std::uint16_t>(at.offset));
}

void LogStore::AddSoftBreak(LogPos pos) {
  if (pos <= 0 || pos >= Size()) return;
  const Located at = Locate(pos);
  auto& breaks = at.chunk->breaks;
  const auto offset = static_cast<std::uint16_t>(at.offset);
  if (breaks.empty() || breaks.back() < offset) {
    breaks.push_back(offset);
  } else {
    auto it = std::lower_bound(breaks.begin(), breaks.end(), offset);
    if (*it == offset) return;
    breaks.insert(it, offset);
  }
  AddCounts(at.chunk, 0, 0, 1);
}

void LogStore::ReplaceSoftBreaks(LogPos from, LogPos to, const std::vector<LogPos>& breaks) {
  const LogPos lo = std::max<LogPos>(from + 1, 0);
  const LogPos hi = std::min(to, Size());
  if (lo >= hi) return;
  const Located at = Locate(lo);
  LogPos start = at.chunk_start;
  std::size_t next = 0;
  std::vector<std::uint16_t> merged;
  for (Chunk* chunk = at.chunk; chunk && start < hi; chunk = chunk->next) {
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
      Recount(chunk);
    } else if (!std::equal(merged.begin(), merged.end(), chunk->breaks.begin())) {
      chunk->breaks.assign(merged.begin(), merged.end());
    }
    start += chunk->size;
  }
}

std::size_t LogStore::MemoryUsage() const {
  std::size_t bytes = 0;
  for (const Chunk* chunk = first_; chunk; chunk = chunk->next) {
    bytes += sizeof(Chunk) + chunk->runs.capacity() * sizeof(Run) + chunk->breaks.capacity() * sizeof(std::uint16_t) +
             chunk->hex.capacity() * sizeof(HexRun);
  }
  return bytes;
}

}  // namespace quorvel
