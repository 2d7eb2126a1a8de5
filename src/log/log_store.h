#pragma once

// The log's text: GBK bytes with runs of TextStyle, held in chunks of at most
// 4 KiB under a balanced tree that counts bytes, line breaks and rows, so an
// append at the end costs O(1) amortised plus O(log n) for the counts, and an
// edit anywhere O(log n) plus the work on one chunk. The chunks are
// LogChunk (log_chunk.h), the tree ChunkTree (chunk_tree.h); LogStore edits
// and reads across them.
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
#include "log/chunk_tree.h"    // LogPos
#include "log/log_chunk.h"     // StyleId
#include "log/text_style.h"

namespace quorvel {

class LogStore {
 public:
  // Bytes a chunk stores: text bytes, or received bytes kept for their
  // hexadecimal text.
  static constexpr int kChunkCapacity = LogChunk::kCapacity;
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
  using Chunk = ChunkTree::Node;
  using Located = ChunkTree::Located;
  // Content being laid out over chunks: up to three pieces read as one.
  struct Pieces;

  // Removes `chunk`; the chunk after it may start differently now.
  void RemoveChunk(Chunk* chunk);
  void Flatten(Chunk* chunk);  // hexadecimal text into plain text, over more chunks if needed
  // Character boundaries at chunk starts, kept per chunk so that a boundary
  // is found within one chunk however long a run of bytes of 0x80 or above
  // the text holds. ForgetStarts is called for the first chunk whose bytes
  // or neighbours changed.
  int StartsInside(const Chunk* chunk) const;
  void ForgetStarts(const Chunk* chunk);
  void LayOut(Chunk* chunk, const Pieces& content, const std::vector<LogChunk::WideRun>& runs,
              const std::vector<std::int64_t>& breaks, bool fill);
  void InsertPlain(Located at, std::string_view stored, StyleId style);
  // Text bytes, or received bytes kept for their hexadecimal text (`hex`),
  // added at the end of `chunk`, which has room for them / at the end of the log.
  void AppendInto(Chunk* chunk, std::string_view bytes, StyleId style, bool hex);
  void AppendAtEnd(std::string_view bytes, StyleId style, bool hex);
  void DropBreakAt(LogPos pos);

  std::vector<TextStyle> styles_;
  ChunkTree tree_;
};

template <class Fn>
void LogStore::ForEachSpan(LogPos from, LogPos to, Fn&& fn) const {
  from = std::max<LogPos>(from, 0);
  to = std::min(to, Size());
  if (from >= to) return;
  const Located at = tree_.Locate(from);
  LogPos chunk_start = at.chunk_start;
  int offset = at.offset;
  char scratch[3 * kChunkCapacity];
  bool go_on = true;
  for (const Chunk* chunk = at.chunk; go_on && chunk && chunk_start < to; chunk = chunk->next) {
    const int end = static_cast<int>(std::min<LogPos>(chunk->size, to - chunk_start));
    if (offset < end) {
      const char* text = chunk->Text(offset, end, scratch) - offset;
      chunk->ForEachRun(offset, end, [&](int a, int b, StyleId style) {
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
