#pragma once

// The nodes of the log's text (LogStore) in order, as a list and as a
// balanced tree that sums their bytes, line breaks and row starts, so that
// the node holding a position or a row is found, and a node added or
// removed anywhere, in O(log n).
//
// A node is a chunk (LogChunk, up to 4 KiB in memory), or a frozen segment:
// a run of old chunks kept compressed elsewhere, of which the tree keeps
// only the counts, so that a log of gigabytes is thousands of nodes rather
// than millions. The tree never looks into a chunk's text: a chunk's counts
// are its size, its line breaks and those plus its soft breaks (Own).
// Whoever changes a node tells the tree (Recount, AddCounts) before the next
// lookup.

#include <cstdint>

#include "log/log_chunk.h"
#include "log/log_segment.h"

namespace quorvel {

class ChunkTree {
 public:
  using Counts = SegmentCounts;

  struct Node;
  struct Links {
    // The tree, ordered by position; `sum` counts the subtree.
    Node* left = nullptr;
    Node* right = nullptr;
    Node* parent = nullptr;
    Node* prev = nullptr;
    Node* next = nullptr;
    std::uint32_t priority = 0;
    bool frozen = false;  // a frozen segment (here, where it costs no room)
    Counts sum;
  };
  struct Chunk;
  struct Frozen;
  // A node in its place. The links come first, so that a walk down the tree
  // reads them and the node's size without touching its bytes.
  struct Node : Links {
    Chunk* AsChunk() { return frozen ? nullptr : static_cast<Chunk*>(this); }
    const Chunk* AsChunk() const { return frozen ? nullptr : static_cast<const Chunk*>(this); }
    Frozen* AsFrozen() { return frozen ? static_cast<Frozen*>(this) : nullptr; }
    const Frozen* AsFrozen() const { return frozen ? static_cast<const Frozen*>(this) : nullptr; }
  };
  struct Chunk : Node, LogChunk {};
  // A frozen segment: its counts and where its serialized chunks are kept.
  struct Frozen : Node {
    Counts own;
    FrozenSegment segment;
  };

  // Where a lookup ends: `offset` into `node`, which starts at `chunk_start`
  // after nodes of `before`.
  struct Located {
    Node* chunk;
    int offset;
    LogPos chunk_start;
    Counts before;
  };

  // The tree starts empty; Locate and Total want at least one node.
  ChunkTree() = default;
  ~ChunkTree();
  ChunkTree(const ChunkTree&) = delete;
  ChunkTree& operator=(const ChunkTree&) = delete;

  Node* First() const { return first_; }
  Node* Last() const { return last_; }
  const Counts& Total() const { return root_->sum; }
  static Counts Own(const LogChunk& chunk) {
    const LogPos rows = chunk.newlines + static_cast<LogPos>(chunk.breaks.size());
    return {chunk.size, chunk.newlines, rows, chunk.size};
  }
  static Counts Own(const Chunk& chunk) { return Own(static_cast<const LogChunk&>(chunk)); }
  static Counts Own(const Node& node) {
    return node.frozen ? static_cast<const Frozen&>(node).own : Own(static_cast<const LogChunk&>(static_cast<const Chunk&>(node)));
  }

  // The node holding the byte at `pos` (clamped to 0), or the end of the
  // last node for pos >= Total().bytes.
  Located Locate(LogPos pos) const;
  // The node holding the row-th row start that the nodes add (row >= 1);
  // `offset` is its rank, 1-based, among that node's own.
  Located LocateRow(LogPos row) const;
  // The node where text offset `offset` falls, each line break counting two
  // bytes (bytes + newlines), or the last node for one beyond the end;
  // `offset` of the result is the rest within that node.
  Located LocateTextOffset(LogPos offset) const;
  // The first chunk (not frozen) holding a byte at or after `pos`, or null.
  Located FirstChunkFrom(LogPos pos) const;

  // The node's counts changed: its ancestors' sums follow.
  void Recount(Node* chunk);
  // The node's counts grew (or shrank) by `delta`: its ancestors' sums follow.
  void AddCounts(Node* chunk, const Counts& delta);

  // A new empty chunk after `where`, or first for nullptr.
  Chunk* InsertAfter(Node* where);
  // A frozen node with `own` counts after `where`, or first for nullptr.
  Frozen* InsertFrozenAfter(Node* where, const Counts& own);
  // Removes and deletes `node`.
  void Remove(Node* node);
  // Deletes every node.
  void Clear();

 private:
  // Walks down by the counts' `field`: the node where `key` (0-based) falls
  // among the rows or bytes that field counts, or the last node on the way
  // when it falls beyond; `offset` is the key's rest within that node.
  template <LogPos Counts::*field>
  Located Descend(LogPos key) const;
  void Link(Node* node, Node* where);
  void RotateUp(Node* node);
  static void Delete(Node* node);

  Node* root_ = nullptr;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  std::uint32_t random_ = 0x9E3779B9u;
};

}  // namespace quorvel
