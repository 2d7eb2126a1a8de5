#include "log/chunk_tree.h"

#include <algorithm>

namespace quorvel {

// A treap ordered by position, each node a chunk. Random priorities keep its
// depth logarithmic, so finding a position, a row or a line count and
// inserting or removing a chunk anywhere all cost O(log n).

namespace {

ChunkTree::Counts SumOf(const ChunkTree::Node* node) {
  ChunkTree::Counts sum = ChunkTree::Own(*node);
  if (node->left) sum += node->left->sum;
  if (node->right) sum += node->right->sum;
  return sum;
}

}  // namespace

ChunkTree::~ChunkTree() { Clear(); }

void ChunkTree::Clear() {
  for (Node* chunk = first_; chunk;) {
    Node* next = chunk->next;
    delete chunk;
    chunk = next;
  }
  root_ = first_ = last_ = nullptr;
}

template <LogPos ChunkTree::Counts::*field>
ChunkTree::Located ChunkTree::Descend(LogPos key) const {
  Counts before;
  Node* node = root_;
  for (;;) {
    if (node->left && key < node->left->sum.*field) {
      node = node->left;
      continue;
    }
    if (node->left) {
      key -= node->left->sum.*field;
      before += node->left->sum;
    }
    const Counts own = Own(*node);
    if (key < own.*field || !node->right) return {node, static_cast<int>(key), before.bytes, before};
    key -= own.*field;
    before += own;
    node = node->right;
  }
}

ChunkTree::Located ChunkTree::Locate(LogPos pos) const {
  if (pos >= Total().bytes) {
    // The end of the text: the end of the last chunk.
    Counts before = Total();
    before -= Own(*last_);
    return {last_, last_->size, before.bytes, before};
  }
  return Descend<&Counts::bytes>(std::max<LogPos>(pos, 0));
}

ChunkTree::Located ChunkTree::LocateRow(LogPos row) const {
  Located at = Descend<&Counts::rows>(row - 1);
  ++at.offset;
  return at;
}

void ChunkTree::Recount(Node* chunk) {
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
  parent->sum = SumOf(parent);
  node->sum = SumOf(node);
}

ChunkTree::Node* ChunkTree::InsertAfter(Node* where) {
  auto* chunk = new Node;
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  chunk->priority = random_;

  chunk->prev = where;
  chunk->next = where ? where->next : first_;
  (chunk->prev ? chunk->prev->next : first_) = chunk;
  (chunk->next ? chunk->next->prev : last_) = chunk;

  // In the tree, the chunk goes where its in-order predecessor is `where`.
  if (!root_) {
    root_ = chunk;
  } else if (where && !where->right) {
    where->right = chunk;
    chunk->parent = where;
  } else {
    Node* node = where ? where->right : root_;
    while (node->left) node = node->left;
    node->left = chunk;
    chunk->parent = node;
  }
  // An empty chunk changes no sum on its way up.
  while (chunk->parent && chunk->parent->priority < chunk->priority) RotateUp(chunk);
  return chunk;
}

void ChunkTree::Remove(Node* chunk) {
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
    Recount(parent);
  }
  (chunk->prev ? chunk->prev->next : first_) = chunk->next;
  (chunk->next ? chunk->next->prev : last_) = chunk->prev;
  delete chunk;
}

}  // namespace quorvel
