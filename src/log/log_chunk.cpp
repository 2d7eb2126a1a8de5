/*
 * Implements LogChunk over its fixed buffer. Plain text is stored as it reads, while each HexRun
 * keeps raw bytes whose text runs three characters per byte, so readers map text offsets to stored
 * positions through hex. Every edit keeps the style runs, soft breaks and newline count in step.
 * Append fills at the end; Insert, Erase and SetPlainText work only on plain chunks; AppendChunk
 * shifts the other chunk's offsets by this one's size and stored length. Row queries merge the
 * line breaks with the soft breaks.
 */
#include "log/log_chunk.h"

#include <cstring>

#include "engine/gbk_text.h"
#include "engine/hex_frame.h"

namespace quorvel {
namespace {

int CountNewlines(const char* data, std::size_t length) {
  int count = 0;
  const char* end = data + length;
  // memchr jumps to each "\n", and ++p steps past it so the next search starts after it.
  for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p) {
    ++count;
  }
  return count;
}

template <class RunT>
void MergeEqualNeighbours(std::vector<RunT>& runs) {
  // Compacts in place, keeping the first run of each stretch of equal styles, so the merged run
  // keeps the earliest offset.
  std::size_t out = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (out > 0 && runs[out - 1].style == runs[i].style) continue;
    runs[out++] = runs[i];
  }
  runs.resize(out);
}

// The runs of `chunk` with [from, to) of its text become `length` bytes in
// `style`, into `out` (empty): LogChunk::SpliceRuns.
template <class RunT>
void Splice(const LogChunk& chunk, int from, int to, std::int64_t length, StyleId style, std::vector<RunT>& out) {
  using Offset = decltype(RunT::offset);
  // after is the style at to; its run restarts at from + length. That covers any run starting
  // exactly at to, so the last loop keeps only runs past to. Example: runs {0 A}, with 2 bytes of
  // B inserted at 3 into 6 bytes, become {0 A, 3 B, 5 A}.
  const StyleId after = to < chunk.size ? chunk.StyleAtOffset(to) : 0;
  for (const LogChunk::Run& run : chunk.runs) {
    if (run.offset < from) out.push_back({run.offset, run.style});
  }
  if (length > 0) out.push_back({static_cast<Offset>(from), style});
  if (to < chunk.size) out.push_back({static_cast<Offset>(from + length), after});
  // shift is negative when the range shrinks, as in an erase.
  const std::int64_t shift = length - (to - from);
  for (const LogChunk::Run& run : chunk.runs) {
    if (run.offset > to) out.push_back({static_cast<Offset>(run.offset + shift), run.style});
  }
  MergeEqualNeighbours(out);
}

// Calls fn(offset, data, length) for each stretch of plain text of `chunk`
// within [from, to): the text between its hexadecimal runs, stored in order.
template <class Fn>
void ForEachPlainStretch(const LogChunk& chunk, int from, int to, Fn&& fn) {
  int start = 0;   // text offset of the stretch
  int stored = 0;  // where its bytes are stored
  for (std::size_t i = 0; i <= chunk.hex.size() && start < to; ++i) {
    const int end = i < chunk.hex.size() ? chunk.hex[i].offset : chunk.size;
    const int a = std::max(from, start);
    const int b = std::min(to, end);
    // a − start is how far into the stretch the piece begins. With one hex byte stored at 2 whose
    // text starts at 2, text [0, 2) is stored at 0, text [2, 5) is hex, and text from 5 on is
    // stored from 3.
    if (a < b && !fn(a, chunk.bytes + stored + (a - start), b - a)) return;
    if (i < chunk.hex.size()) {
      start = chunk.hex[i].End();
      stored = chunk.hex[i].stored + chunk.hex[i].count;
    }
  }
}

// Index of the last hexadecimal run that starts at or before `offset`, or -1.
int HexRunBefore(const LogChunk& chunk, int offset) {
  // upper_bound finds the first run starting after offset, so the run before it is the last one
  // starting at or before offset.
  const auto it = std::upper_bound(chunk.hex.begin(), chunk.hex.end(), offset,
                                   [](int o, const LogChunk::HexRun& run) { return o < run.offset; });
  return static_cast<int>(it - chunk.hex.begin()) - 1;
}

}  // namespace

std::size_t LogChunk::RunIndexAt(int offset) const {
  // The last run starting at or before offset.
  std::size_t lo = 0;
  std::size_t hi = runs.size();
  // The loop keeps runs[lo].offset <= offset, which holds at lo 0 because runs[0].offset is 0, and
  // it stops when one candidate is left.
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

const char* LogChunk::Text(int from, int to, char* scratch) const {
  if (Plain()) return bytes + from;
  const auto count = static_cast<int>(hex.size());
  char* out = scratch;
  int pos = from;
  int r = HexRunBefore(*this, from);  // the run `pos` is in or after; -1 before the first
  while (pos < to) {
    if (r >= 0 && pos < hex[r].End()) {
      const HexRun& run = hex[r];
      const int end = std::min(to, run.End());
      const char* raw = bytes + run.stored;
      // k counts text characters into the run: byte k / 3, character k % 3 of that byte's group.
      // The first loop finishes a group cut at from, the second writes whole groups, and the third
      // writes the start of a group cut at to.
      int k = pos - run.offset;
      for (; k % 3 != 0 && pos < end; ++k, ++pos) *out++ = HexGroupChar(static_cast<unsigned char>(raw[k / 3]), k % 3);
      for (; pos + 3 <= end; k += 3, pos += 3) out = PutHexGroup(out, static_cast<unsigned char>(raw[k / 3]));
      for (; pos < end; ++k, ++pos) *out++ = HexGroupChar(static_cast<unsigned char>(raw[k / 3]), k % 3);
      continue;
    }
    const int next_start = r + 1 < count ? hex[r + 1].offset : size;
    const int end = std::min(to, next_start);
    // Before any hex run, the stored position equals the text offset; after run r, it is r's
    // stored end plus the distance past r's text end.
    const int at = r < 0 ? pos : hex[r].stored + hex[r].count + (pos - hex[r].End());
    std::memcpy(out, bytes + at, static_cast<std::size_t>(end - pos));
    out += end - pos;
    pos = end;
    // On reaching the next hex run, r moves on so the next pass reads that run's hex text.
    if (pos == next_start) ++r;
  }
  return scratch;
}

unsigned char LogChunk::Byte(int offset) const {
  if (Plain()) return static_cast<unsigned char>(bytes[offset]);
  const int r = HexRunBefore(*this, offset);
  if (r < 0) return static_cast<unsigned char>(bytes[offset]);
  const HexRun& run = hex[static_cast<std::size_t>(r)];
  if (offset < run.End()) {
    const int k = offset - run.offset;
    return static_cast<unsigned char>(HexGroupChar(static_cast<unsigned char>(bytes[run.stored + k / 3]), k % 3));
  }
  // Past the run's text, this applies the same stored-position rule as Text.
  return static_cast<unsigned char>(bytes[run.stored + run.count + (offset - run.End())]);
}

int LogChunk::NewlinesBefore(int offset) const {
  if (Plain()) return CountNewlines(bytes, static_cast<std::size_t>(offset));
  int count = 0;
  // Only plain stretches are scanned, so a '\n' among bytes kept for hex text never counts as a
  // line break.
  ForEachPlainStretch(*this, 0, offset, [&](int, const char* data, int length) {
    count += CountNewlines(data, static_cast<std::size_t>(length));
    return true;
  });
  return count;
}

int LogChunk::NextNewline(int from) const {
  int found = -1;
  ForEachPlainStretch(*this, from, size, [&](int offset, const char* data, int length) {
    const void* nl = std::memchr(data, '\n', static_cast<std::size_t>(length));
    if (!nl) return true;
    found = offset + static_cast<int>(static_cast<const char*>(nl) - data);
    return false;
  });
  return found;
}

bool LogChunk::AllHigh() const {
  // A chunk with hex runs, or an empty one, is never all high.
  if (!Plain() || size == 0) return false;
  return std::all_of(bytes, bytes + size, [](char byte) { return IsLeadByte(static_cast<unsigned char>(byte)); });
}

int LogChunk::RowStartsUpTo(int offset) const {
  // A newline at offset − 1 starts a row at offset, so counting newlines before offset and soft
  // breaks up to offset both cover the row starts at or before offset.
  const auto breaks_upto = std::upper_bound(breaks.begin(), breaks.end(), offset) - breaks.begin();
  return NewlinesBefore(offset) + static_cast<int>(breaks_upto);
}

int LogChunk::RowStartOffset(int rank) const {
  // Merge the starts after line breaks with the soft breaks, in order.
  std::size_t b = 0;
  int scan = 0;
  for (;;) {
    const int nl = NextNewline(scan);
    // With no newline left, the sentinel lies past any offset a chunk can have (at most 3 *
    // kCapacity), so every remaining soft break is ranked before −1 is returned.
    const int line_start = nl >= 0 ? nl + 1 : 3 * kCapacity + 2;
    while (b < breaks.size() && breaks[b] < line_start) {
      if (--rank == 0) return breaks[b];
      ++b;
    }
    if (nl < 0) return -1;
    if (--rank == 0) return line_start;
    scan = line_start;
  }
}

int LogChunk::NextRowStart(int from) const {
  int best = -1;
  const auto it = std::lower_bound(breaks.begin(), breaks.end(), from);
  if (it != breaks.end()) best = *it;
  // Searching from from − 1 catches a newline just before from, whose row start is exactly from;
  // offset 0 has no byte before it.
  const int nl = NextNewline(std::max(from - 1, 0));
  if (nl >= 0 && (best < 0 || nl + 1 < best)) best = nl + 1;
  return best;
}

bool LogChunk::HasBreak(int offset) const {
  return std::binary_search(breaks.begin(), breaks.end(), static_cast<std::uint16_t>(offset));
}

bool LogChunk::AddBreak(int offset) {
  const auto at = static_cast<std::uint16_t>(offset);
  // Appending past the last break needs no search.
  if (breaks.empty() || breaks.back() < at) {
    breaks.push_back(at);
    return true;
  }
  const auto it = std::lower_bound(breaks.begin(), breaks.end(), at);
  // it is never end here, because breaks.back() >= at.
  if (*it == at) return false;
  breaks.insert(it, at);
  return true;
}

bool LogChunk::DropBreak(int offset) {
  const auto it = std::lower_bound(breaks.begin(), breaks.end(), offset);
  if (it == breaks.end() || *it != offset) return false;
  breaks.erase(it);
  return true;
}

void LogChunk::SpliceRuns(int from, int to, int length, StyleId style) {
  std::vector<Run> out;
  Splice(*this, from, to, length, style, out);
  runs = std::move(out);
}

std::vector<LogChunk::WideRun> LogChunk::SplicedRuns(int from, int to, std::int64_t length, StyleId style) const {
  std::vector<WideRun> out;
  Splice(*this, from, to, length, style, out);
  return out;
}

void LogChunk::Append(std::string_view data, StyleId style, bool as_hex) {
  const auto n = static_cast<int>(data.size());
  std::memcpy(bytes + stored, data.data(), data.size());
  if (size == 0) {
    // The first append opens the run at offset 0 that RunIndexAt relies on.
    runs.assign(1, Run{0, style});
  } else if (runs.back().style != style) {
    runs.push_back({size, style});
  }
  if (!as_hex) {
    newlines = static_cast<std::uint16_t>(newlines + CountNewlines(data.data(), data.size()));
  } else if (!hex.empty() && hex.back().End() == size) {
    hex.back().count = static_cast<std::uint16_t>(hex.back().count + n);
  } else {
    hex.push_back({size, stored, static_cast<std::uint16_t>(n)});
  }
  // Four hex bytes add 12 to size but only 4 to stored.
  size = static_cast<std::uint16_t>(size + (as_hex ? 3 * n : n));
  stored = static_cast<std::uint16_t>(stored + n);
}

void LogChunk::Insert(int offset, std::string_view text, StyleId style) {
  const auto length = static_cast<int>(text.size());
  std::memmove(bytes + offset + length, bytes + offset, static_cast<std::size_t>(size - offset));
  std::memcpy(bytes + offset, text.data(), static_cast<std::size_t>(length));
  SpliceRuns(offset, offset, length, style);
  for (auto& brk : breaks) {
    // A break exactly at offset stays, so the inserted text begins that row.
    if (brk > offset) brk = static_cast<std::uint16_t>(brk + length);
  }
  size = static_cast<std::uint16_t>(size + length);
  stored = size;
  newlines = static_cast<std::uint16_t>(newlines + CountNewlines(text.data(), text.size()));
}

void LogChunk::Erase(int from, int to) {
  SpliceRuns(from, to, 0, 0);
  // The newlines are counted before memmove overwrites the erased bytes.
  newlines = static_cast<std::uint16_t>(newlines - CountNewlines(bytes + from, static_cast<std::size_t>(to - from)));
  std::memmove(bytes + from, bytes + to, static_cast<std::size_t>(size - to));
  std::vector<std::uint16_t> kept;
  for (const auto brk : breaks) {
    if (brk < from) {
      kept.push_back(brk);
    } else if (brk >= to) {
      kept.push_back(static_cast<std::uint16_t>(brk - (to - from)));
    }
  }
  breaks = std::move(kept);
  size = static_cast<std::uint16_t>(size - (to - from));
  stored = size;
}

void LogChunk::AppendChunk(const LogChunk& other) {
  const int shift = size;
  const int stored_shift = stored;
  std::memcpy(bytes + stored_shift, other.bytes, other.stored);
  // Text offsets shift by this chunk's size, and hex storage shifts by its stored length.
  for (const Run& run : other.runs) runs.push_back({static_cast<std::uint16_t>(run.offset + shift), run.style});
  // Merging joins other's first run to this chunk's last run when their styles match.
  MergeEqualNeighbours(runs);
  for (const auto brk : other.breaks) breaks.push_back(static_cast<std::uint16_t>(brk + shift));
  for (const HexRun& run : other.hex) {
    hex.push_back({static_cast<std::uint16_t>(run.offset + shift), static_cast<std::uint16_t>(run.stored + stored_shift),
                   run.count});
  }
  size = static_cast<std::uint16_t>(size + other.size);
  stored = static_cast<std::uint16_t>(stored + other.stored);
  newlines = static_cast<std::uint16_t>(newlines + other.newlines);
}

void LogChunk::SetPlainText(int length) {
  size = static_cast<std::uint16_t>(length);
  stored = size;
  newlines = static_cast<std::uint16_t>(CountNewlines(bytes, static_cast<std::size_t>(length)));
  runs.clear();
  breaks.clear();
  hex.clear();
}

void LogChunk::Clear() {
  size = stored = newlines = 0;
  // −1 makes the store work out starts_inside again when it next needs it.
  starts_inside = -1;
  runs = {};
  breaks = {};
  hex = {};
}

void LogChunk::ShrinkToFit() {
  runs.shrink_to_fit();
  breaks.shrink_to_fit();
  hex.shrink_to_fit();
}

}  // namespace quorvel
