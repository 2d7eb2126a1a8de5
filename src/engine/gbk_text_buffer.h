#pragma once

// A long GBK text, held in chunks so that an edit anywhere costs the work on
// one chunk plus a walk over the chunk list, whatever the text's length.
//
// Characters follow CharLengthAt (engine/gbk_text.h) read from the start of
// the text: a byte of 0x80 or above takes the byte after it, whatever that
// byte is, and only a lead byte at the very end of the text stands alone.
// Every chunk starts on a character boundary and holds whole characters, so
// it can be read from its own start; it knows its byte and character counts.
// A walk over the chunk list is O(text size / kChunkBytes): 6,400 steps for
// 100 MB, a few microseconds. An edit re-reads the chunks it touched. An edit
// can change how the bytes after it pair up (a lone lead byte inserted
// before "\xA1\xA1..." takes the first A1); then the chunks after it are
// re-read too, until the pairing is what it was.
//
// Positions: character indexes count characters from 0, byte offsets count
// bytes from 0. Edits take byte offsets; an offset inside a character stands
// for the start of that character, and one beyond the end for the end.
//
// GbkTextBuffer text("AB\xB0\xA1");  // "AB啊": 3 characters, 4 bytes
// text.ByteOf(2) == 2, text.IndexOf(3) == 2, text.Read(1, 4) == "B\xB0\xA1"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class GbkTextBuffer {
 public:
  // The most bytes a chunk holds. Finding a character inside a chunk reads
  // the chunk from its start: 16 KiB take about 10 µs.
  static constexpr std::size_t kChunkBytes = 16 * 1024;

  GbkTextBuffer() = default;
  explicit GbkTextBuffer(std::string_view gbk) { Append(gbk); }

  std::int64_t Size() const { return bytes_; }
  std::int64_t CharCount() const { return chars_; }
  bool Empty() const { return bytes_ == 0; }

  // The whole text: one copy of its bytes.
  std::string Text() const;
  // The bytes [from, to), both clamped to the text.
  std::string Read(std::int64_t from, std::int64_t to) const;
  // Calls on_piece(std::string_view) for the bytes [from, to) in order, a
  // chunk's part at a time, without copying them.
  template <typename OnPiece>
  void ForEachPiece(std::int64_t from, std::int64_t to, OnPiece&& on_piece) const;

  // The byte offset where character `index` starts; Size() for an index at
  // or beyond the end, 0 for one below 0.
  std::int64_t ByteOf(std::int64_t index) const;
  // The index of the character that holds byte `offset`; CharCount() at or
  // beyond the end.
  std::int64_t IndexOf(std::int64_t offset) const;

  void Append(std::string_view gbk);
  void Insert(std::int64_t offset, std::string_view gbk);
  // Moves the chunks of `text` in: no byte of a long text is copied but at
  // the two seams.
  void Insert(std::int64_t offset, GbkTextBuffer text);
  void Erase(std::int64_t from, std::int64_t to);
  // Erases the bytes [from, to) and gives them back, moving whole chunks
  // instead of copying them.
  GbkTextBuffer Take(std::int64_t from, std::int64_t to);
  void Clear();

  // True when every chunk holds whole characters and the counts add up:
  // for tests.
  bool IsConsistent() const;
  std::size_t ChunkCount() const { return chunks_.size(); }

  // Walks the characters either way from a position. Any edit of the text
  // invalidates it.
  class Walker {
   public:
    // At the start of character `index`, clamped to the text.
    Walker(const GbkTextBuffer& text, std::int64_t index);

    std::int64_t Index() const { return index_; }
    // The character after the position, and the position moved past it;
    // nothing at the end.
    std::string_view Next();
    // The character before the position, and the position moved before it;
    // nothing at the start.
    std::string_view Previous();

   private:
    const GbkTextBuffer* text_;
    std::size_t chunk_ = 0;
    std::size_t offset_ = 0;  // in the chunk; its size only at the end of the text
    std::int64_t index_ = 0;
    // Where the run of bytes of 0x80 or above that ends before the position
    // begins, in the chunk: a character boundary from which the characters
    // up to the position pair up evenly. npos until found.
    std::size_t run_start_ = std::string::npos;
  };

 private:
  struct Chunk {
    std::string bytes;
    std::int64_t chars = 0;
  };
  // A position inside the chunk list.
  struct Place {
    std::size_t chunk = 0;
    std::size_t offset = 0;      // byte offset in the chunk, on a character boundary
    std::int64_t chars_before = 0;  // characters in the chunk before `offset`
    std::int64_t index = 0;         // character index in the text
    std::int64_t byte = 0;          // byte offset in the text
  };

  Place PlaceOfIndex(std::int64_t index) const;
  Place PlaceOfByte(std::int64_t offset) const;
  // Splits the chunk at `place` so that the place starts a chunk; returns
  // that chunk's number (the chunk count at the end of the text).
  std::size_t SplitAt(const Place& place);
  // Re-reads chunk `c` and, while a chunk's last byte is a lead byte whose
  // second byte starts the next chunk, moves it there and re-reads that one.
  // Returns the last chunk it re-read.
  std::size_t Repair(std::size_t c);
  // Cuts chunks larger than kChunkBytes and merges small neighbours in
  // [first, last], dropping empty ones.
  void Tidy(std::size_t first, std::size_t last);
  static void Chop(std::string_view gbk, std::vector<Chunk>& out);

  std::vector<Chunk> chunks_;
  std::int64_t bytes_ = 0;
  std::int64_t chars_ = 0;
};

template <typename OnPiece>
void GbkTextBuffer::ForEachPiece(std::int64_t from, std::int64_t to, OnPiece&& on_piece) const {
  if (from < 0) from = 0;
  if (to > bytes_) to = bytes_;
  std::int64_t chunk_start = 0;
  for (const Chunk& chunk : chunks_) {
    if (from >= to) return;
    const auto size = static_cast<std::int64_t>(chunk.bytes.size());
    if (from < chunk_start + size) {
      const std::int64_t begin = from - chunk_start;
      const std::int64_t end = std::min(to - chunk_start, size);
      on_piece(std::string_view(chunk.bytes).substr(static_cast<std::size_t>(begin),
                                                   static_cast<std::size_t>(end - begin)));
      from = chunk_start + end;
    }
    chunk_start += size;
  }
}

}  // namespace quorvel
