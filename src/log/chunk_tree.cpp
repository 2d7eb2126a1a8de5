/*
 * Keeps every node on two structures at once: a doubly linked list (first_, last_, prev, next) in
 * text order, and a treap whose subtree sums drive the lookups. Locate, LocateRow,
 * LocateTextOffset and FirstChunkFrom descend from the root by one count and return the node plus
 * the counts before it. Link and Remove keep both structures in step, and RotateUp keeps every sum
 * on the rotation path correct. The sums are right only after whoever changed a node's counts has
 * called Recount or AddCounts on it.
 */
#include "log/chunk_tree.h"

#include <algorithm>

namespace quorvel {

// A treap ordered by position, each node a chunk or a frozen segment. Random
// priorities keep its depth logarithmic, so finding a position, a row or a
// line count and inserting or removing a node anywhere all cost O(log n).

namespace {

// The children's sums must already be correct, so every caller recomputes from the bottom up.
ChunkTree::Counts SumOf(const ChunkTree::Node* node) {
  ChunkTree::Counts sum = ChunkTree::Own(*node);
  if (node->left) sum += node->left->sum;
  if (node->right) sum += node->right->sum;
  return sum;
}

}  // namespace

ChunkTree::~ChunkTree() { Clear(); }

// Node has no virtual destructor, so the frozen flag picks the type the node was created as, and
// that type is what gets destroyed.
void ChunkTree::Delete(Node* node) {
  if (node->frozen) {
    delete static_cast<Frozen*>(node);
  } else {
    delete static_cast<Chunk*>(node);
  }
}

// Walks the list rather than the tree, taking `next` before the node is freed; the tree links are
// never read.
void ChunkTree::Clear() {
  for (Node* node = first_; node;) {
    Node* next = node->next;
    Delete(node);
    node = next;
  }
  root_ = first_ = last_ = nullptr;
}

template <LogPos ChunkTree::Counts::*field>
ChunkTree::Located ChunkTree::Descend(LogPos key) const {
  // The counts are kept in scalars, field by field: kept as structs they
  // went through the stack in pieces on every step, and reading them back
  // whole stalled the walk.
  LogPos bytes = 0;
  LogPos newlines = 0;
  LogPos rows = 0;
  LogPos hot = 0;
  auto pick = [](LogPos b, LogPos n, LogPos r, LogPos h) {
    if constexpr (field == &Counts::bytes) return b;
    if constexpr (field == &Counts::newlines) return n;
    if constexpr (field == &Counts::rows) return r;
    if constexpr (field == &Counts::hot) return h;
  };
  Node* node = root_;
  for (;;) {
    // The key is 0-based, so it falls in the left subtree only when it is strictly below that
    // subtree's count.
    if (node->left && key < node->left->sum.*field) {
      node = node->left;
      continue;
    }
    if (const Node* left = node->left) {
      key -= left->sum.*field;
      bytes += left->sum.bytes;
      newlines += left->sum.newlines;
      rows += left->sum.rows;
      hot += left->sum.hot;
    }
    LogPos own_bytes;
    LogPos own_newlines;
    LogPos own_rows;
    LogPos own_hot;
    if (node->frozen) {
      const Counts& own = static_cast<const Frozen*>(node)->own;
      own_bytes = own.bytes;
      own_newlines = own.newlines;
      own_rows = own.rows;
      // Only chunk bytes count as hot, so the hot count before a node is the number of chunk bytes
      // ahead of it.
      own_hot = 0;
    } else {
      const LogChunk& chunk = *static_cast<const Chunk*>(node);
      own_bytes = chunk.size;
      own_newlines = chunk.newlines;
      own_rows = chunk.newlines + static_cast<LogPos>(chunk.breaks.size());
      own_hot = chunk.size;
    }
    const LogPos own_key = pick(own_bytes, own_newlines, own_rows, own_hot);
    // With no right subtree the walk stops here even when the key is past this node, so `offset`
    // can exceed the node's own count.
    if (key < own_key || !node->right) {
      return {node, static_cast<int>(key), bytes, Counts{bytes, newlines, rows, hot}};
    }
    key -= own_key;
    bytes += own_bytes;
    newlines += own_newlines;
    rows += own_rows;
    hot += own_hot;
    node = node->right;
  }
}

ChunkTree::Located ChunkTree::Locate(LogPos pos) const {
  // Example: a total of 10 bytes with a 4-byte last node gives offset 4, chunk_start 6, and before
  // = Total minus the last node's own counts.
  if (pos >= Total().bytes) {
    // The end of the text: the end of the last node.
    Counts before = Total();
    const Counts own = Own(*last_);
    before -= own;
    return {last_, static_cast<int>(own.bytes), before.bytes, before};
  }
  return Descend<&Counts::bytes>(std::max<LogPos>(pos, 0));
}

ChunkTree::Located ChunkTree::LocateTextOffset(LogPos offset) const {
  // Each line break adds one extra to the byte count.
  auto text = [](const Counts& c) { return c.bytes + c.newlines; };
  Counts before;
  Node* node = root_;
  for (;;) {
    if (node->left && offset < text(node->left->sum)) {
      node = node->left;
      continue;
    }
    if (node->left) {
      offset -= text(node->left->sum);
      before += node->left->sum;
    }
    const Counts own = Own(*node);
    if (offset < text(own) || !node->right) return {node, static_cast<int>(offset), before.bytes, before};
    offset -= text(own);
    before += own;
    node = node->right;
  }
}

ChunkTree::Located ChunkTree::LocateRow(LogPos row) const {
  // Example: row 1 becomes key 0, lands on the first node that has a row start, and the offset 0
  // becomes rank 1.
  Located at = Descend<&Counts::rows>(row - 1);
  ++at.offset;
  return at;
}

ChunkTree::Located ChunkTree::FirstChunkFrom(LogPos pos) const {
  if (pos >= Total().bytes) return {nullptr, 0, 0, {}};
  const Located at = Locate(pos);
  if (!at.chunk->frozen) return at;
  // The hot bytes before the frozen node: the next chunk holds the next one.
  if (at.before.hot >= Total().hot) return {nullptr, 0, 0, {}};
  // The chunk holding the first hot byte after the frozen node starts past `pos`, so its offset is
  // reset to 0; empty chunks count no hot bytes and are skipped.
  Located next = Descend<&Counts::hot>(at.before.hot);
  next.offset = 0;
  return next;
}

void ChunkTree::Recount(Node* chunk) {
  // Recomputes each sum from scratch, whereas AddCounts only adds the delta; both cost the node's
  // depth.
  for (Node* node = chunk; node; node = node->parent) node->sum = SumOf(node);
}

void ChunkTree::AddCounts(Node* chunk, const Counts& delta) {
  for (Node* node = chunk; node; node = node->parent) node->sum += delta;
}

void ChunkTree::RotateUp(Node* node) {
  Node* parent = node->parent;
  Node* grand = parent->parent;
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
  // The parent is now the child, so its sum must be recomputed before the node's.
  parent->sum = SumOf(parent);
  node->sum = SumOf(node);
}

void ChunkTree::Link(Node* node, Node* where) {
  // One xorshift32 step; the nonzero seed keeps every later value nonzero.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  node->priority = random_;

  node->prev = where;
  node->next = where ? where->next : first_;
  (node->prev ? node->prev->next : first_) = node;
  (node->next ? node->next->prev : last_) = node;

  // In the tree, the node goes where its in-order predecessor is `where`.
  if (!root_) {
    root_ = node;
  } else if (where && !where->right) {
    where->right = node;
    node->parent = where;
  } else {
    Node* at = where ? where->right : root_;
    while (at->left) at = at->left;
    at->left = node;
    node->parent = at;
  }
  while (node->parent && node->parent->priority < node->priority) RotateUp(node);
}

ChunkTree::Chunk* ChunkTree::InsertAfter(Node* where) {
  auto* chunk = new Chunk;
  // An empty chunk changes no sum on its way up.
  Link(chunk, where);
  return chunk;
}

ChunkTree::Frozen* ChunkTree::InsertFrozenAfter(Node* where, const Counts& own) {
  auto* node = new Frozen;
  node->frozen = true;
  node->own = own;
  // A frozen node holds no chunk bytes, and Descend takes its hot count as 0 as well.
  node->own.hot = 0;
  Link(node, where);
  Recount(node);
  return node;
}

void ChunkTree::Remove(Node* chunk) {
  // Lifting the child with the higher priority keeps heap order as the node sinks to a leaf.
  while (chunk->left || chunk->right) {
    Node* child = !chunk->left                                       ? chunk->right
                  : !chunk->right                                    ? chunk->left
                  : chunk->left->priority > chunk->right->priority ? chunk->left
                                                                     : chunk->right;
    RotateUp(child);
  }
  Node* parent = chunk->parent;
  if (!parent) {
    root_ = nullptr;
  } else {
    (parent->left == chunk ? parent->left : parent->right) = nullptr;
    // The ancestors' sums still include the removed node's counts until this recount.
    Recount(parent);
  }
  (chunk->prev ? chunk->prev->next : first_) = chunk->next;
  (chunk->next ? chunk->next->prev : last_) = chunk->prev;
  Delete(chunk);
}

}  // namespace quorvel
