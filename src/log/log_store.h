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
//
// Frozen segments: given a ColdStorage, runs of old chunks can be frozen
// (PrepareFreeze, compressed elsewhere, CompleteFreeze): the tree then keeps
// one node with their counts, and reads that reach them read them back into
// a small cache of the last few segments read. An edit in a frozen segment
// thaws it back into chunks first. Every read gives the same bytes, styles,
// boundaries and rows as before the freeze. A segment that cannot be read
// back reads as a stand-in of the same counts until Reconcile() replaces it
// by one marker line; Reconcile() also drops the oldest part of the log when
// the storage is over its disk budget, and says what it replaced, so that
// whoever holds positions can follow.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/gbk_text.h"
#include "engine/hex_frame.h"  // HexGroups: the text of received bytes in hexadecimal display
#include "log/chunk_tree.h"    // LogPos
#include "log/cold_storage.h"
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
  // A frozen segment holds at most this many chunks, and a run shorter than
  // kMinSegmentChunks is not worth a node of its own.
  static constexpr int kSegmentChunks = 512;
  static constexpr int kMinSegmentChunks = 64;
  // Other sizes, for tests that freeze small logs.
  void SetSegmentChunks(int min_chunks, int max_chunks) {
    min_segment_chunks_ = min_chunks;
    max_segment_chunks_ = max_chunks;
  }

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
  // Empties the log, frozen segments and all.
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
  // True when every piece was taken. A frozen segment that cannot be read
  // back is handed over as its marker line. While it runs, `sink` may let
  // other reads run, but nothing may change the store.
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

  // Bytes allocated for the text, its runs and rows in memory, frozen
  // segments read back included (for the benchmark and the capacity dialog).
  std::size_t MemoryUsage() const;

  // Frozen segments. Without a storage nothing is frozen.
  enum class Marker { kDropped, kUnreadable };
  // The marker line for a part of `bytes` bytes, in stored form, ending in a
  // line break: "==== ... ====\n".
  using MarkerText = std::function<std::string(Marker marker, LogPos bytes)>;
  void SetColdStorage(ColdStorage* storage, MarkerText marker_text);
  ColdStorage* Storage() const { return cold_; }

  // A run of chunks handed out to be compressed: `raw` is its serialized
  // form; [from, to) its place when it was taken.
  struct FreezeJob {
    std::uint64_t id = 0;
    LogPos from = 0;
    LogPos to = 0;
    std::string raw;
  };
  // Takes the first run of kMinSegmentChunks to kSegmentChunks chunks that
  // lies wholly in [from, to), for a layout of `wrap_tag`; nothing when there
  // is none. Chunks of nothing but bytes of 0x80 or above are never frozen.
  std::optional<FreezeJob> PrepareFreeze(LogPos from, LogPos to, std::uint32_t wrap_tag);
  // Puts the compressed form of job `id` in the place of its chunks; false
  // (and nothing changes) when an edit, a thaw or a clear came before the
  // end of its run since it was taken, or while WriteText runs.
  bool CompleteFreeze(std::uint64_t id, std::string compressed);
  // Forgets every job taken.
  void AbandonFreezes() { jobs_.clear(); }

  // The frozen segment holding the byte at `pos`: its [start, end), or
  // nothing when that byte is in memory.
  std::optional<std::pair<LogPos, LogPos>> FrozenAt(LogPos pos) const;
  // Whether some frozen segment was laid out for another width than
  // `wrap_tag`, and the start and end of the first one that holds a byte at
  // or after `from` ({Size(), Size()} when none does).
  bool HasStale(std::uint32_t wrap_tag) const;
  // The rows of frozen segments laid out for another width than `wrap_tag`
  // are counted as an estimate, their soft breaks scaled by the ratio of
  // the widths, until they are thawed; those laid out for it count as they
  // are. RowOf and RowStart inside such a segment map its rows in
  // proportion.
  void EstimateRows(std::uint32_t wrap_tag);
  std::pair<LogPos, LogPos> NextStale(LogPos from, std::uint32_t wrap_tag) const;
  // Thaws the frozen segments that hold a byte of [from, to] back into
  // chunks, or only those laid out for another width than `wrap_tag`; their
  // places. Nothing while WriteText runs.
  std::vector<std::pair<LogPos, LogPos>> Thaw(LogPos from, LogPos to);
  std::vector<std::pair<LogPos, LogPos>> ThawStale(LogPos from, LogPos to, std::uint32_t wrap_tag);

  // A part [from, to) replaced by `inserted` bytes of a marker line.
  struct Replacement {
    LogPos from = 0;
    LogPos to = 0;
    LogPos inserted = 0;
  };
  // Replaces the segments that could not be read back by a marker line each
  // (one for a run of them), and drops the oldest part of the log while the
  // storage is over its disk budget, the log then beginning with one marker
  // line for all that was dropped. In order; none while WriteText runs.
  std::vector<Replacement> Reconcile();
  // The reasons of the failures to read back since the last call.
  std::vector<ColdLoss> TakeLosses();
  // Segments may have been lost without being read (a write to disk that
  // failed): the next Reconcile looks at every one.
  void CheckForLosses() { losses_ = true; }

  // What the log holds: bytes of text in chunks and in frozen segments.
  struct Holding {
    LogPos hot_bytes = 0;
    LogPos frozen_bytes = 0;
    std::size_t segments = 0;
    LogPos dropped_bytes = 0;  // dropped at the disk budget since the last clear
  };
  Holding Hold() const;

 private:
  using Node = ChunkTree::Node;
  using Chunk = ChunkTree::Chunk;
  using Frozen = ChunkTree::Frozen;
  using Located = ChunkTree::Located;
  using Counts = ChunkTree::Counts;
  // Content being laid out over chunks: up to three pieces read as one.
  struct Pieces;

 public:
  // A chunk found for reading: in memory, or one of a frozen segment's read
  // back (`opened` keeps those alive while it is held).
  struct Place {
    const Node* node = nullptr;
    std::shared_ptr<const OpenedSegment> opened;
    int index = -1;  // in opened->chunks; -1 for a chunk in memory
    const LogChunk* chunk = nullptr;
    int offset = 0;       // of the position looked for, in `chunk`
    LogPos start = 0;     // where `chunk` starts
    Counts before;        // counts of everything before `chunk`
  };
  // The chunk holding the byte at `pos`, or the end of the last chunk.
  Place At(LogPos pos) const;
  // The chunk after `place`'s; false at the end.
  bool Next(Place& place) const;

 private:
  Place AtRow(LogPos row) const;
  Place Resolve(const Located& at) const;
  // The segment read back, through the cache of the last few read.
  std::shared_ptr<const OpenedSegment> Open(const Frozen* node) const;
  void Evict(const Frozen* node) const;
  // A rank among the row starts a frozen segment holds, as the tree counts.
  static LogPos EstimatedRank(const Frozen& node, LogPos rank);
  // A frozen segment that cannot be read back, found so now if need be.
  bool LostSegment(const Node* node) const;
  void TouchedAt(LogPos pos);  // a change at or after `pos`: jobs whose run ends after it are void

  // Removes `chunk`; the chunk after it may start differently now.
  void RemoveChunk(Node* chunk);
  void RemoveFrozen(Frozen* node);
  // A frozen node back into chunks in its place; the first of them.
  Chunk* ThawNode(Frozen* node);
  // Thaws the frozen nodes of [from, to] that `which` picks; their spans.
  std::vector<std::pair<LogPos, LogPos>> ThawIf(LogPos from, LogPos to, const std::function<bool(const Frozen&)>& which);
  Chunk* LastChunk();  // the last node, a chunk, made one when it is frozen
  void Flatten(Chunk* chunk);  // hexadecimal text into plain text, over more chunks if needed
  // Character boundaries at chunk starts, kept per chunk so that a boundary
  // is found within one chunk however long a run of bytes of 0x80 or above
  // the text holds. ForgetStarts is called for the first chunk whose bytes
  // or neighbours changed.
  int StartsInside(const Place& place) const;
  int StartsInside(const Chunk* chunk) const;
  // Whether the node's last byte is a lone lead byte, open to pair with the
  // next node's first byte.
  bool EndsOpen(const Node* node) const;
  void ForgetStarts(const Node* chunk);
  void LayOut(Chunk* chunk, const Pieces& content, const std::vector<LogChunk::WideRun>& runs,
              const std::vector<std::int64_t>& breaks, bool fill);
  void InsertPlain(Located at, std::string_view stored, StyleId style);
  // Text bytes, or received bytes kept for their hexadecimal text (`hex`),
  // added at the end of `chunk`, which has room for them / at the end of the log.
  void AppendInto(Chunk* chunk, std::string_view bytes, StyleId style, bool hex);
  void AppendAtEnd(std::string_view bytes, StyleId style, bool hex);
  void DropBreakAt(LogPos pos);
  // Replaces [from, to) by `stored` in a chunk of its own (a marker line).
  void ReplaceByLine(LogPos from, LogPos to, const std::string& stored);

  std::vector<TextStyle> styles_;
  ChunkTree tree_;

  ColdStorage* cold_ = nullptr;
  MarkerText marker_text_;
  struct Job {
    std::uint64_t id;
    LogPos from;
    LogPos to;
    Chunk* first;
    int count;
    std::uint32_t wrap_tag;
    bool valid;
    std::size_t raw_size;
  };
  std::vector<Job> jobs_;
  std::uint64_t next_job_ = 1;
  std::map<std::uint32_t, std::size_t> tags_;  // frozen segments by wrap tag
  std::size_t segments_ = 0;
  mutable std::vector<const Frozen*> cache_;   // read back, the most recent last
  mutable int writing_out_ = 0;                // WriteText runs
  mutable bool losses_ = false;                // a segment was found lost
  mutable std::vector<ColdLoss> loss_reasons_;
  LogPos drop_marker_size_ = 0;  // the log begins with the marker line of what was dropped
  LogPos dropped_ = 0;
  int min_segment_chunks_ = kMinSegmentChunks;
  int max_segment_chunks_ = kSegmentChunks;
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
  auto chunk_spans = [&](const LogChunk* chunk) {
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
  };
  // Chunks in memory along the list; from the first frozen segment on,
  // through the chunks read back.
  const Node* node = at.chunk;
  for (; go_on && node && !node->frozen && chunk_start < to; node = node->next) chunk_spans(node->AsChunk());
  if (!go_on || !node || chunk_start >= to) return;
  Place place = Resolve({const_cast<Node*>(node), offset, chunk_start, {}});
  chunk_start = place.start;
  offset = place.offset;
  do {
    chunk_spans(place.chunk);
  } while (go_on && chunk_start < to && Next(place));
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
