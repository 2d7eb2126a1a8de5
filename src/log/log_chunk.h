#pragma once

// One chunk of the log's text (LogStore): up to kCapacity stored bytes, with
// the style runs, soft breaks and hexadecimal runs over them. Offsets count
// the chunk's text as it reads (see LogStore): a byte kept for its
// hexadecimal text counts three. Line breaks are stored as "\n".
//
// A chunk knows nothing of the chunks around it; the store keeps their
// counts in its tree and their character boundaries at chunk starts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel {

// An entry of the log's style table (LogStore::Intern).
using StyleId = std::uint16_t;

struct LogChunk {
  // Bytes a chunk stores: text bytes, or received bytes kept for their
  // hexadecimal text.
  static constexpr int kCapacity = 4096;

  // The text from `offset` up to the next run's offset is in `style`.
  struct Run {
    std::uint16_t offset;
    StyleId style;
  };
  // A run of content on its way into chunks (LogStore's layout), its offset
  // counted from the content's start and so beyond a chunk's range.
  struct WideRun {
    std::int64_t offset;
    StyleId style;
  };
  // Received bytes kept for their hexadecimal text: `count` bytes stored from
  // `stored` on, read as 3 * count bytes of text from `offset` on.
  struct HexRun {
    std::uint16_t offset;
    std::uint16_t stored;
    std::uint16_t count;
    int End() const { return offset + 3 * count; }
  };

  std::uint16_t size = 0;    // bytes of text
  std::uint16_t stored = 0;  // bytes used in `bytes`
  std::uint16_t newlines = 0;
  // Whether the chunk's first byte is the second byte of a character that
  // began in the chunk before: 1 or 0, -1 until the store needs it. The store
  // keeps it; the chunk's own edits leave it alone.
  mutable std::int8_t starts_inside = -1;
  std::vector<Run> runs;              // runs[0].offset == 0 while size > 0
  std::vector<std::uint16_t> breaks;  // soft break offsets, ascending
  std::vector<HexRun> hex;            // ascending; none in a plain chunk
  char bytes[kCapacity];

  bool Plain() const { return hex.empty(); }

  // Index of the run that holds `offset` (runs not empty).
  std::size_t RunIndexAt(int offset) const;
  StyleId StyleAtOffset(int offset) const { return runs[RunIndexAt(offset)].style; }
  // Calls fn(a, b, style) for each piece [a, b) of [from, to) in one run, in
  // order; fn returns false to stop.
  template <class Fn>
  void ForEachRun(int from, int to, Fn&& fn) const;

  // The text of [from, to): the chunk's own bytes when it is plain, otherwise
  // written into `scratch` (at least 3 * kCapacity bytes).
  const char* Text(int from, int to, char* scratch) const;
  unsigned char Byte(int offset) const;
  // Line breaks in [0, offset).
  int NewlinesBefore(int offset) const;
  // Offset of the first line break at or after `from`, -1 when none.
  int NextNewline(int from) const;
  // True for a plain, non-empty chunk of nothing but bytes of 0x80 or above.
  bool AllHigh() const;

  // Row starts the chunk makes itself, after its line breaks and at its soft
  // breaks (a line break at its last byte makes one at `size`).
  // Those at or before `offset`.
  int RowStartsUpTo(int offset) const;
  // Offset of the rank-th of them (1-based, in order), -1 past the last.
  int RowStartOffset(int rank) const;
  // Offset of the first of them at or after `from`, -1 when none.
  int NextRowStart(int from) const;

  // The soft break at `offset`: whether there is one, adding it (false when
  // it was there) and removing it (false when there was none).
  bool HasBreak(int offset) const;
  bool AddBreak(int offset);
  bool DropBreak(int offset);

  // The run bookkeeping when [from, to) of the text becomes `length` bytes
  // in `style` (none when length is 0): the text after it keeps its style.
  // Neighbour runs of one style are merged.
  // Runs {0 A, 4 B}, [2, 5) becomes 1 byte of C -> {0 A, 2 C, 3 B}.
  void SpliceRuns(int from, int to, int length, StyleId style);
  // The same with the runs handed out, for a length that no chunk holds.
  std::vector<WideRun> SplicedRuns(int from, int to, std::int64_t length, StyleId style) const;

  // Adds text bytes, or received bytes kept for their hexadecimal text
  // (`as_hex`), at the end; they fit into `bytes`.
  void Append(std::string_view data, StyleId style, bool as_hex);
  // Inserts `text` at `offset` of a plain chunk in `style`; it fits.
  void Insert(int offset, std::string_view text, StyleId style);
  // Removes [from, to) of a plain chunk, with the soft breaks in it.
  void Erase(int from, int to);
  // Appends the whole of `other`; its stored bytes fit.
  void AppendChunk(const LogChunk& other);
  // Makes the first `length` stored bytes the whole text, plain, with no runs
  // and no soft breaks yet.
  void SetPlainText(int length);
  // Empties the chunk.
  void Clear();
  // Gives back what the growth of the runs and breaks left unused.
  void ShrinkToFit();
};

template <class Fn>
void LogChunk::ForEachRun(int from, int to, Fn&& fn) const {
  for (std::size_t r = RunIndexAt(from); r < runs.size() && runs[r].offset < to; ++r) {
    const int run_end = r + 1 < runs.size() ? runs[r + 1].offset : size;
    const int a = std::max<int>(from, runs[r].offset);
    const int b = std::min(to, run_end);
    if (!fn(a, b, runs[r].style)) return;
  }
}

}  // namespace quorvel
