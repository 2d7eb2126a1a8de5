#include "log/log_store.h"

#include <cassert>
#include <cstring>
#include <algorithm>
#include <functional>

namespace quorvel {
namespace {

constexpr int kCapacity = LogStore::kChunkCapacity;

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

void LogStore::RemoveChunk(Chunk* chunk) {
  Chunk* next = chunk->next;
  tree_.Remove(chunk);
  if (next) ForgetStarts(next);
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

LogPos LogStore::LineBreaksBefore(LogPos pos) const {
  pos = std::clamp<LogPos>(pos, 0, Size());
  const Located at = tree_.Locate(pos);
  return at.before.newlines + at.chunk->NewlinesBefore(at.offset);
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
  tree_.Clear();
  tree_.InsertAfter(nullptr);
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

void LogStore::AppendAtEnd(std::string_view bytes, StyleId style, bool hex) {
  while (!bytes.empty()) {
    Chunk* chunk = tree_.Last();
    if (chunk->stored == kCapacity) {
      // The chunk before the full one has all its rows by now: its books
      // give back what their growth left unused.
      if (Chunk* done = chunk->prev) done->ShrinkToFit();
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
  Located at = tree_.Locate(pos);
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
    at = tree_.Locate(pos);
  }
  InsertPlain(at, stored, style);
}

void LogStore::InsertPlain(Located at, std::string_view stored, StyleId style) {
  Chunk& chunk = *at.chunk;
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

  // A chunk of hexadecimal text that the range cuts becomes plain text first.
  for (const LogPos edge : {from, to - 1}) {
    const Located at = tree_.Locate(edge);
    const LogPos start = at.chunk_start;
    const bool whole = from <= start && to >= start + at.chunk->size;
    if (!whole) Flatten(at.chunk);
  }

  Located at = tree_.Locate(from);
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
        chunk->Clear();  // the log is emptied: its last chunk stays, as the tree's only node
        tree_.Recount(chunk);
      }
      chunk = next;
      continue;
    }
    chunk->Erase(a, b);
    tree_.Recount(chunk);
    ForgetStarts(chunk);
    start += chunk->size;
    chunk = next;
  }

  // Keep chunks from thinning out under repeated deletions: a chunk that
  // fits into its neighbour together with it is merged into it.
  Chunk* left = first_touched ? first_touched : tree_.First();
  for (int k = 0; k < 2 && left && left->next; ++k, left = left->next) {
    Chunk* right = left->next;
    if (left->stored + right->stored > kCapacity * 3 / 4) continue;
    left->AppendChunk(*right);
    tree_.Recount(left);
    RemoveChunk(right);
    ForgetStarts(left);
    break;
  }

  // A soft break that the deletion moved to the start of a line is no break.
  if (from == 0 || ByteAt(from - 1) == '\n') DropBreakAt(from);
}

void LogStore::DropBreakAt(LogPos pos) {
  if (pos >= Size()) return;
  const Located at = tree_.Locate(pos);
  if (at.chunk->DropBreak(at.offset)) tree_.Recount(at.chunk);
}

void LogStore::SetStyle(LogPos from, LogPos to, StyleId style) {
  from = std::max<LogPos>(from, 0);
  to = std::min(to, Size());
  if (from >= to) return;
  const Located at = tree_.Locate(from);
  LogPos start = at.chunk_start;
  for (Chunk* chunk = at.chunk; chunk && start < to; chunk = chunk->next) {
    const int a = static_cast<int>(std::max<LogPos>(from - start, 0));
    const int b = static_cast<int>(std::min<LogPos>(to - start, chunk->size));
    chunk->SpliceRuns(a, b, b - a, style);
    start += chunk->size;
  }
}

StyleId LogStore::StyleAt(LogPos pos) const {
  const Located at = tree_.Locate(pos);
  const Chunk& chunk = *at.chunk;
  if (chunk.runs.empty()) return kDefaultStyle;
  return chunk.StyleAtOffset(std::min<int>(at.offset, chunk.size - 1));
}

unsigned char LogStore::ByteAt(LogPos pos) const {
  const Located at = tree_.Locate(pos);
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

int LogStore::StartsInside(const Chunk* chunk) const {
  if (chunk->starts_inside >= 0) return chunk->starts_inside;
  // A chunk's start depends on the chunk before it, and on the one before
  // that only while chunks hold nothing but bytes of 0x80 or above: those
  // are gathered first and then worked out in order.
  std::vector<const Chunk*> chain;
  for (const Chunk* at = chunk; at->starts_inside < 0; at = at->prev) {
    chain.push_back(at);
    if (!at->prev || !at->prev->AllHigh()) break;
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
      while (high < before->size && IsLeadByte(before->Byte(before->size - 1 - high))) ++high;
      const int unpaired = high == before->size ? high - before->starts_inside : high;
      if (unpaired % 2 == 1) inside = LogCharLength(0x80, at->Byte(0)) == 2 ? 1 : 0;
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
    if (!at->AllHigh()) break;
  }
}

bool LogStore::IsBoundary(LogPos pos) const {
  if (pos <= 0 || pos >= Size()) return true;
  const Located at = tree_.Locate(pos);
  // Bytes of 0x80 or above pair up from the byte after the last other byte,
  // which always ends a character, or from the chunk's start: walk the
  // characters from there to `pos`, with the rule every walk uses.
  int from = at.offset;
  while (from > 0 && IsLeadByte(at.chunk->Byte(from - 1))) --from;
  int walked = from == 0 ? StartsInside(at.chunk) : from;
  const int at_pos = at.chunk->Byte(at.offset);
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
  const Located at = tree_.Locate(pos);
  return at.before.rows + at.chunk->RowStartsUpTo(at.offset);
}

LogPos LogStore::RowStart(LogPos row) const {
  if (row <= 0) return 0;
  row = std::min(row, RowCount() - 1);
  const Located at = tree_.LocateRow(row);
  const int offset = at.chunk->RowStartOffset(at.offset);
  assert(offset >= 0 && "row index out of step with the chunk counts");
  return offset >= 0 ? at.chunk_start + offset : Size();
}

LogPos LogStore::RowStartAtOrBefore(LogPos pos) const { return RowStart(RowOf(pos)); }

LogPos LogStore::RowEnd(LogPos row_start) const {
  if (row_start >= Size()) return Size();
  const Located at = tree_.Locate(row_start);
  LogPos start = at.chunk_start;
  int from = at.offset + 1;
  for (const Chunk* chunk = at.chunk; chunk; chunk = chunk->next) {
    const int next = chunk->NextRowStart(from);
    if (next >= 0) return start + next;
    start += chunk->size;
    from = 0;
  }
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
  const Located at = tree_.Locate(pos);
  return at.chunk->HasBreak(at.offset);
}

void LogStore::AddSoftBreak(LogPos pos) {
  if (pos <= 0 || pos >= Size()) return;
  const Located at = tree_.Locate(pos);
  if (at.chunk->AddBreak(at.offset)) tree_.AddCounts(at.chunk, {0, 0, 1});
}

void LogStore::ReplaceSoftBreaks(LogPos from, LogPos to, const std::vector<LogPos>& breaks) {
  const LogPos lo = std::max<LogPos>(from + 1, 0);
  const LogPos hi = std::min(to, Size());
  if (lo >= hi) return;
  const Located at = tree_.Locate(lo);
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
      tree_.Recount(chunk);
    } else if (!std::equal(merged.begin(), merged.end(), chunk->breaks.begin())) {
      chunk->breaks.assign(merged.begin(), merged.end());
    }
    start += chunk->size;
  }
}

std::size_t LogStore::MemoryUsage() const {
  std::size_t bytes = 0;
  for (const Chunk* chunk = tree_.First(); chunk; chunk = chunk->next) {
    bytes += sizeof(Chunk) + chunk->runs.capacity() * sizeof(LogChunk::Run) +
             chunk->breaks.capacity() * sizeof(std::uint16_t) + chunk->hex.capacity() * sizeof(LogChunk::HexRun);
  }
  return bytes;
}

}  // namespace quorvel
