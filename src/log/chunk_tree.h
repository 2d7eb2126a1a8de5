#pragma once

// The chunks of the log's text (LogStore) in order, as a list and as a
// balanced tree that sums their bytes, line breaks and row starts, so that
// the chunk holding a position or a row is found, and a chunk added or
// removed anywhere, in O(log n).
//
// The tree never looks into a chunk's text: a chunk's counts are its size,
// its line breaks and those plus its soft breaks (Own). Whoever changes a
// chunk tells the tree (Recount, AddCounts) before the next lookup.

#include <cstdint>

#include "log/log_chunk.h"

namespace quorvel {

// A position in the log's text: bytes from 0, as the text reads.
using LogPos = std::int64_t;

class ChunkTree {
 public:
  struct Counts {
    LogPos bytes = 0;
    LogPos newlines = 0;
    LogPos rows = 0;  // row starts that the chunks add: their newlines and soft breaks

    Counts& operator+=(const Counts& other) {
      bytes += other.bytes;
      newlines += other.newlines;
      rows += other.rows;
      return *this;
    }
    Counts& operator-=(const Counts& other) {
      bytes -= other.bytes;
      newlines -= other.newlines;
      rows -= other.rows;
      return *this;
    }
  };

  struct Node;
  struct Links {
    // The tree, ordered by position; `sum` counts the subtree.
    Node* left = nullptr;
    Node* right = nullptr;
    Node* parent = nullptr;
    Node* prev = nullptr;
    Node* next = nullptr;
    std::uint32_t priority = 0;
    Counts sum;
  };
  // A chunk in its place. The links come first, so that a walk down the tree
  // reads them and the chunk's size without touching its bytes.
  struct Node : Links, LogChunk {};

  // Where a lookup ends: `offset` into `chunk`, which starts at `chunk_start`
  // after chunks of `before`.
  struct Located {
    Node* chunk;
    int offset;
    LogPos chunk_start;
    Counts before;
  };

  // The tree starts empty; Locate and Total want at least one chunk.
  ChunkTree() = default;
  ~ChunkTree();
  ChunkTree(const ChunkTree&) = delete;
  ChunkTree& operator=(const ChunkTree&) = delete;

  Node* First() const { return first_; }
  Node* Last() const { return last_; }
  const Counts& Total() const { return root_->sum; }
  static Counts Own(const LogChunk& chunk) {
    return {chunk.size, chunk.newlines, static_cast<LogPos>(chunk.newlines + chunk.breaks.size())};
  }

  // The chunk holding the byte at `pos` (clamped to 0), or the end of the
  // last chunk for pos >= Total().bytes.
  Located Locate(LogPos pos) const;
  // The chunk holding the row-th row start that the chunks add (row >= 1);
  // `offset` is its rank, 1-based, among that chunk's own.
  Located LocateRow(LogPos row) const;

  // The chunk's counts changed: its ancestors' sums follow.
  void Recount(Node* chunk);
  // The chunk's counts grew (or shrank) by `delta`: its ancestors' sums follow.
  void AddCounts(Node* chunk, const Counts& delta);

  // A new empty chunk after `where`, or first for nullptr.
  Node* InsertAfter(Node* where);
  // Removes and deletes `chunk`.
  void Remove(Node* chunk);
  // Deletes every chunk.
  void Clear();

 private:
  // Walks down by the counts' `field`: the node where `key` (0-based) falls
  // among the rows or bytes that field counts, or the last node on the way
  // when it falls beyond; `offset` is the key's rest within that node.
  template <LogPos Counts::*field>
  Located Descend(LogPos key) const;
  void RotateUp(Node* node);

  Node* root_ = nullptr;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  std::uint32_t random_ = 0x9E3779B9u;
};

}  // namespace quorvel
