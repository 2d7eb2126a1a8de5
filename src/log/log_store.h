#pragma once

// The log's text: GBK bytes with runs of TextStyle, held in chunks of at most
// 4 KiB under a balanced tree that counts bytes, line breaks and rows, so an
// append at the end costs O(1) amortised plus O(log n) for the counts, and an
// edit anywhere O(log n) plus the work on one chunk.
//
// Received bytes shown in hexadecimal display ("%02X " each) are kept as the
// bytes themselves, one byte each, and their text is produced only when it is
// read (AppendHex). Every position, size and offset counts the text as it
// reads, so such bytes count three each. An edit inside them turns their chunk
// into plain text first.
//
// The store keeps every line break as one byte "\n"; ToStored() turns CR LF,
// a lone CR and a lone LF of the program's texts into it and Text() gives it
// back as CR LF. All other bytes are kept exactly as written, valid GBK or not.
//
// Characters follow LogCharLength (engine/gbk_text.h): a byte of 0x80 or above
// together with the byte after it is one double-byte character, unless that
// byte is a line break or there is none. So "\xB0\xA1" is one character, and
// "\xB0\n" is a lone B0 and a line break. Positions count bytes from 0.
//
// Rows: the store also keeps where display rows start. Row 0 starts at 0, a
// row starts after every line break, and the layout adds "soft breaks" where
// it wraps a long line. Soft breaks move with the text around them when it is
// edited; the layout recomputes them where an edit made them stale.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gbk_text.h"
#include "engine/hex_frame.h"  // HexGroups: the text of received bytes in hexadecimal display
#include "log/text_style.h"

namespace quorvel {

using LogPos = std::int64_t;
using StyleId = std::uint16_t;

class LogStore {
 public:
  // Bytes a chunk stores: text bytes, or received bytes kept for their
  // hexadecimal text.
  static constexpr int kChunkCapacity = 4096;
  // Style 0 is TextStyle{}: the default format, "宋体" 9 points, automatic colour.
  static constexpr StyleId kDefaultStyle = 0;

  LogStore();
  ~LogStore();
  LogStore(const LogStore&) = delete;
  LogStore& operator=(const LogStore&) = delete;

  // The id of `style`, added to the table on first use. Ids are never reused.
  StyleId Intern(const TextStyle& style);
  const TextStyle& Style(StyleId id) const { return styles_[id]; }
  std::size_t StyleCount() const { return styles_.size(); }

  // Program text to stored form: CR LF, a lone CR and a lone LF each become
  // "\n". "a\r\nb\rc\nd" -> "a\nb\nc\nd"
  static std::string ToStored(std::string_view gbk);
  // True when `gbk` needs no conversion: it holds no CR.
  static bool IsStoredForm(std::string_view gbk);

  LogPos Size() const;
  LogPos LineBreakCount() const;
  // Size of Text(0, Size()): every line break counts two bytes there.
  LogPos TextSize() const { return Size() + LineBreakCount(); }
  // Line breaks in [0, pos).
  LogPos LineBreaksBefore(LogPos pos) const;
  // Offset in Text(0, Size()) of `pos`, and back: a text offset inside a
  // CR LF or a double-byte character gives the position before it.
  LogPos TextOffset(LogPos pos) const { return pos + LineBreaksBefore(pos); }
  LogPos PosOfTextOffset(LogPos offset) const;

  // Inserts stored-form text at `pos` (0..Size()) in `style`.
  void Insert(LogPos pos, std::string_view stored, StyleId style);
  // Appends the hexadecimal text of `bytes` (HexGroups) at the end in
  // `style`, keeping one byte for each three bytes of text.
  void AppendHex(std::string_view bytes, StyleId style);
  // Removes [from, to).
  void Erase(LogPos from, LogPos to);
  void Clear();
  // Gives [from, to) the style `style`.
  void SetStyle(LogPos from, LogPos to, StyleId style);

  // Style of the byte at `pos` (pos < Size()).
  StyleId StyleAt(LogPos pos) const;
  unsigned char ByteAt(LogPos pos) const;

  // [from, to) as GBK with every line break as CR LF; StoredText keeps "\n".
  std::string Text(LogPos from, LogPos to) const;
  // Text(from, to) handed to `sink` in pieces of about 64 KiB, in order,
  // without the whole of it ever in memory; stops when `sink` returns false.
  // True when every piece was taken.
  bool WriteText(LogPos from, LogPos to, const std::function<bool(std::string_view)>& sink) const;
  std::string StoredText(LogPos from, LogPos to) const;

  // Character boundaries (see above). 0 and Size() are boundaries.
  bool IsBoundary(LogPos pos) const;
  LogPos NextBoundary(LogPos pos) const;  // the boundary after pos (pos < Size())
  LogPos PrevBoundary(LogPos pos) const;  // the boundary before pos (pos > 0)
  LogPos BoundaryAtOrBefore(LogPos pos) const;
  LogPos BoundaryAtOrAfter(LogPos pos) const;

  // Calls fn(pos, data, length, style) for each piece of [from, to) that lies
  // in one chunk and one style run, in order. fn returns false to stop early.
  // `data` is valid only during the call.
  template <class Fn>
  void ForEachSpan(LogPos from, LogPos to, Fn&& fn) const;

  // Calls fn(pos, length, lead, trail, style) for each character of
  // [from, to) (`from` a boundary), as LogCharLength reads them: `length` is
  // 1 or 2, `trail` 0 for a single byte. fn returns false to stop early.
  template <class Fn>
  void ForEachChar(LogPos from, LogPos to, Fn&& fn) const;

  // Rows.
  LogPos RowCount() const;
  // Index of the row that holds `pos`; a row start belongs to its own row.
  LogPos RowOf(LogPos pos) const;
  LogPos RowStart(LogPos row) const;
  // Start of the row holding `pos`.
  LogPos RowStartAtOrBefore(LogPos pos) const;
  // Start of the row after the one that starts at `row_start`, or Size() for
  // the last row.
  LogPos RowEnd(LogPos row_start) const;
  // True when a row starts at `pos` (pos <= Size()).
  bool IsRowStart(LogPos pos) const;

  // Soft breaks.
  LogPos SoftBreakCount() const;
  bool HasSoftBreak(LogPos pos) const;
  // Adds a soft break at `pos` (0 < pos < Size(), not just after a line
  // break); breaks at the end of the text are added in O(log n).
  void AddSoftBreak(LogPos pos);
  // Removes every soft break p with from < p < to and adds `breaks` (sorted,
  // each inside that range).
  void ReplaceSoftBreaks(LogPos from, LogPos to, const std::vector<LogPos>& breaks);

  // Bytes allocated for the text, its runs and rows (for the benchmark).
  std::size_t MemoryUsage() const;

 private:
  struct Run {
    std::uint16_t offset;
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
  struct Counts {
    LogPos bytes = 0;
    LogPos newlines = 0;
    LogPos rows = 0;  // row starts that the chunks add: their newlines and soft breaks
  };
  struct Chunk;
  struct Located {
    Chunk* chunk;
    int offset;
    LogPos chunk_start;
    Counts before;  // of the chunks before this one
  };
  // Content being laid out over chunks: up to three pieces read as one.
  struct Pieces;

  // The text of [from, to) of `chunk`: its own bytes for a plain chunk,
  // otherwise written into `scratch` (at least 3 * kChunkCapacity bytes).
  static const char* ChunkText(const Chunk& chunk, int from, int to, char* scratch);
  static unsigned char ChunkByte(const Chunk& chunk, int offset);
  // Newlines of `chunk` in [0, offset), and the offset of the first one at or
  // after `from` (-1 when none).
  static int NewlinesBefore(const Chunk& chunk, int offset);
  static int NextNewline(const Chunk& chunk, int from);

  Located Locate(LogPos pos) const;  // chunk holding the byte at pos; end of last chunk for Size()
  Located LocateRow(LogPos row) const;  // chunk holding the row-th row start (row >= 1)
  static Counts Own(const Chunk& chunk);
  void Recount(Chunk* chunk);  // the chunk's counts changed: its ancestors' sums follow
  // The chunk's counts grew (or shrank) by these: its ancestors' sums follow.
  void AddCounts(Chunk* chunk, LogPos bytes, LogPos newlines, LogPos rows);
  Chunk* NewChunkAfter(Chunk* where);
  void RemoveChunk(Chunk* chunk);
  void RotateUp(Chunk* node);
  void Flatten(Chunk* chunk);  // hexadecimal text into plain text, over more chunks if needed
  // Character boundaries at chunk starts, kept per chunk so that a boundary
  // is found within one chunk however long a run of bytes of 0x80 or above
  // the text holds. ForgetStarts is called for the first chunk whose bytes
  // or neighbours changed.
  int StartsInside(const Chunk* chunk) const;
  void ForgetStarts(const Chunk* chunk);
  static bool AllHigh(const Chunk& chunk);
  void LayOut(Chunk* chunk, const Pieces& content, const std::vector<std::int64_t>& run_offsets,
              const std::vector<StyleId>& run_styles, const std::vector<std::int64_t>& breaks, bool fill);
  void InsertPlain(Located at, std::string_view stored, StyleId style);
  // Text bytes, or received bytes kept for their hexadecimal text (`hex`),
  // added at the end of `chunk`, which has room for them / at the end of the log.
  void AppendInto(Chunk* chunk, std::string_view bytes, StyleId style, bool hex);
  void AppendAtEnd(std::string_view bytes, StyleId style, bool hex);
  void DropBreakAt(LogPos pos);
  void DeleteAll();
  template <class Fn>
  static void ForEachRunIn(const Chunk& chunk, int from, int to, Fn&& fn);

  std::vector<TextStyle> styles_;
  Chunk* root_ = nullptr;
  Chunk* first_ = nullptr;
  Chunk* last_ = nullptr;
  std::uint32_t random_ = 0x9E3779B9u;
};

struct LogStore::Chunk {
  // The tree, ordered by position; `sum` counts the subtree.
  Chunk* left = nullptr;
  Chunk* right = nullptr;
  Chunk* parent = nullptr;
  Chunk* prev = nullptr;
  Chunk* next = nullptr;
  std::uint32_t priority = 0;
  Counts sum;

  std::uint16_t size = 0;    // bytes of text
  std::uint16_t stored = 0;  // bytes used in `bytes`
  std::uint16_t newlines = 0;
  std::vector<Run> runs;              // runs[0].offset == 0 while size > 0
  std::vector<std::uint16_t> breaks;  // soft break offsets, ascending
  std::vector<HexRun> hex;            // ascending; none in a plain chunk
  // Whether the chunk's first byte is the second byte of a character that
  // began in the chunk before: 1 or 0, -1 until it is needed (StartsInside).
  mutable std::int8_t starts_inside = -1;
  char bytes[kChunkCapacity];

  bool Plain() const { return hex.empty(); }
  StyleId StyleAtOffset(int offset) const;
  std::size_t RunIndexAt(int offset) const;
};

template <class Fn>
void LogStore::ForEachRunIn(const Chunk& chunk, int from, int to, Fn&& fn) {
  for (std::size_t r = chunk.RunIndexAt(from); r < chunk.runs.size() && chunk.runs[r].offset < to; ++r) {
    const int run_end = r + 1 < chunk.runs.size() ? chunk.runs[r + 1].offset : chunk.size;
    const int a = std::max<int>(from, chunk.runs[r].offset);
    const int b = std::min(to, run_end);
    if (!fn(a, b, chunk.runs[r].style)) return;
  }
}

template <class Fn>
void LogStore::ForEachSpan(LogPos from, LogPos to, Fn&& fn) const {
  from = std::max<LogPos>(from, 0);
  to = std::min(to, Size());
  if (from >= to) return;
  const Located at = Locate(from);
  LogPos chunk_start = at.chunk_start;
  int offset = at.offset;
  char scratch[3 * kChunkCapacity];
  bool go_on = true;
  for (const Chunk* chunk = at.chunk; go_on && chunk && chunk_start < to; chunk = chunk->next) {
    const int end = static_cast<int>(std::min<LogPos>(chunk->size, to - chunk_start));
    if (offset < end) {
      const char* text = ChunkText(*chunk, offset, end, scratch) - offset;
      ForEachRunIn(*chunk, offset, end, [&](int a, int b, StyleId style) {
        go_on = fn(chunk_start + a, text + a, b - a, style);
        return go_on;
      });
    }
    chunk_start += chunk->size;
    offset = 0;
  }
}

template <class Fn>
void LogStore::ForEachChar(LogPos from, LogPos to, Fn&& fn) const {
  const LogPos size = Size();
  bool skip_first = false;  // the span starts with the trail byte of a character already given
  ForEachSpan(from, to, [&](LogPos span_pos, const char* data, int length, StyleId style) {
    int i = skip_first ? 1 : 0;
    skip_first = false;
    while (i < length) {
      const LogPos pos = span_pos + i;
      const auto lead = static_cast<unsigned char>(data[i]);
      int next = -1;
      if (IsLeadByte(lead)) {
        if (i + 1 < length) {
          next = static_cast<unsigned char>(data[i + 1]);
        } else if (pos + 1 < size) {
          next = ByteAt(pos + 1);
        }
      }
      const int char_length = LogCharLength(lead, next);
      const auto trail = static_cast<unsigned char>(char_length == 2 ? next : 0);
      if (!fn(pos, char_length, lead, trail, style)) return false;
      i += char_length;
    }
    skip_first = i > length;
    return true;
  });
}

}  // namespace quorvel
