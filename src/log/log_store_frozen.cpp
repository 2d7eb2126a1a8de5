// LogStore: frozen segments: freezing, thawing, rows estimated for another width, losses.

#include "log/log_store.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>

#include "log/log_store_parts.h"

namespace quorvel {

using log_store_detail::TrailingHigh;

// Thawing comes before cold_ and marker_text_ change, so every segment is read back through the
// storage that kept it.
void LogStore::SetColdStorage(ColdStorage* storage, MarkerText marker_text) {
  // Segments kept by another storage cannot be read through this one.
  if (segments_ > 0) Thaw(0, Size());
  cold_ = storage;
  marker_text_ = std::move(marker_text);
}

// Searches from `at` for a run of consecutive in-memory chunks. Each chunk in the run must be
// non-empty, not wholly bytes of 0x80 or above, end at or before `to`, not be the last node, and
// not be in a valid job's range. When a run is too short, the next try starts past the node that
// ended it, for at most 64 tries. Nothing is returned without a storage or while WriteText runs.
std::optional<LogStore::FreezeJob> LogStore::PrepareFreeze(LogPos from, LogPos to, std::uint32_t wrap_tag) {
  if (!cold_ || writing_out_ > 0) return std::nullopt;
  to = std::min(to, Size());
  LogPos at = std::max<LogPos>(from, 0);
  // A few tries past runs too short or cut by a chunk that cannot go.
  for (int tries = 0; tries < 64 && at < to; ++tries) {
    const Located found = tree_.FirstChunkFrom(at);
    if (!found.chunk) return std::nullopt;
    Node* node = found.chunk;
    LogPos pos = found.chunk_start;
    // A chunk entered midway, or one starting before `at`, does not lie wholly in the range, so
    // the run begins at the node after it.
    if (found.offset > 0 || pos < at) {
      pos += ChunkTree::Own(*node).bytes;
      node = node->next;
    }
    // Chunks already handed out for freezing are not taken twice.
    auto taken = [this](LogPos p) -> const Job* {
      for (const Job& job : jobs_) {
        if (job.valid && p >= job.from && p < job.to) return &job;
      }
      return nullptr;
    };
    // A position inside a job still valid skips to that job's end, so no chunk is handed out
    // twice.
    if (const Job* job = taken(pos)) {
      at = job->to;
      continue;
    }
    std::vector<Chunk*> run;
    while (node && !node->frozen && static_cast<int>(run.size()) < max_segment_chunks_) {
      Chunk* chunk = node->AsChunk();
      if (chunk->size == 0 || chunk->AllHigh() || pos + chunk->size > to || !chunk->next || taken(pos)) break;
      run.push_back(chunk);
      pos += chunk->size;
      node = node->next;
    }
    if (static_cast<int>(run.size()) >= min_segment_chunks_) {
      std::vector<const LogChunk*> chunks(run.begin(), run.end());
      FreezeJob job;
      job.id = next_job_++;
      // `from` is `pos` minus the sizes of the run's chunks: 64 chunks of 4096 bytes ending at
      // 300000 give from = 37856.
      job.to = pos;
      job.from = pos;
      for (const Chunk* chunk : run) job.from -= chunk->size;
      job.raw = SerializeChunks(chunks);
      // The first chunk and the count let CompleteFreeze find the same chunks again. This relies
      // on TouchedAt clearing `valid` before any edit at or before the run's end.
      jobs_.push_back(
          {job.id, job.from, job.to, run.front(), static_cast<int>(run.size()), wrap_tag, true, job.raw.size()});
      return job;
    }
    if (!node) return std::nullopt;
    at = pos + ChunkTree::Own(*node).bytes;
  }
  return std::nullopt;
}

bool LogStore::CompleteFreeze(std::uint64_t id, std::string compressed) {
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& job) { return job.id == id; });
  // The job is removed whether or not it completes, so an id completes at most once.
  if (it == jobs_.end()) return false;
  const Job job = *it;
  jobs_.erase(it);
  if (!job.valid || !cold_ || writing_out_ > 0) return false;
  std::vector<Chunk*> run;
  Counts counts;
  const std::size_t raw_size = job.raw_size;
  Node* node = job.first;
  for (int i = 0; i < job.count; ++i, node = node->next) {
    Chunk* chunk = node->AsChunk();
    run.push_back(chunk);
    counts += ChunkTree::Own(*chunk);
  }
  // An odd count of trailing high bytes leaves the last one unpaired. With 3, the first two form
  // one character and the third is a lone lead byte, open to the next node's first byte.
  const bool ends_open = TrailingHigh(*run.back()) % 2 == 1;
  const ColdStorage::Handle handle = cold_->Keep(std::move(compressed), raw_size);
  // The node before the run is taken before removal. The frozen node goes in its place with the
  // run's summed counts, so sizes, line breaks and rows before and after it stay the same.
  Node* before = run.front()->prev;
  for (Chunk* chunk : run) tree_.Remove(chunk);
  Frozen* frozen = tree_.InsertFrozenAfter(before, counts);
  frozen->segment.handle = handle;
  frozen->segment.raw_size = raw_size;
  frozen->segment.wrap_tag = job.wrap_tag;
  frozen->segment.chunk_count = static_cast<std::uint32_t>(job.count);
  // The rows at freeze time are kept apart from own.rows, which EstimateRows may change.
  // EstimatedRank and Open compare the two.
  frozen->segment.rows = counts.rows;
  frozen->segment.ends_open = ends_open;
  ++tags_[job.wrap_tag];
  ++segments_;
  return true;
}

// Copies each chunk read back into a new node after the previous one and recounts it, then removes
// the frozen node. The first chunk's boundary depends on the node before it, so its starts are
// forgotten.
LogStore::Chunk* LogStore::ThawNode(Frozen* node) {
  const std::shared_ptr<const OpenedSegment> opened = Open(node);
  Node* where = node->prev;
  Chunk* first = nullptr;
  for (const LogChunk& piece : opened->chunks) {
    Chunk* chunk = tree_.InsertAfter(where);
    static_cast<LogChunk&>(*chunk) = piece;
    tree_.Recount(chunk);
    if (!first) first = chunk;
    where = chunk;
  }
  RemoveFrozen(node);
  ForgetStarts(first);
  return first;
}

std::optional<std::pair<LogPos, LogPos>> LogStore::FrozenAt(LogPos pos) const {
  if (segments_ == 0 || pos < 0 || pos >= Size()) return std::nullopt;
  const Located at = tree_.Locate(pos);
  if (!at.chunk->frozen) return std::nullopt;
  return std::pair{at.chunk_start, at.chunk_start + at.chunk->AsFrozen()->own.bytes};
}

// Maps a rank among the tree's estimated rows to one among the rows the segment holds. With
// segment.rows 100, own.rows 50 and rank 40, the result is 20. The rank is kept unchanged when the
// counts agree or the segment holds no rows.
LogPos LogStore::EstimatedRank(const Frozen& node, LogPos rank) {
  const LogPos held = node.segment.rows;
  if (held == node.own.rows || held == 0) return rank;
  return rank * node.own.rows / held;
}

void LogStore::EstimateRows(std::uint32_t wrap_tag) {
  if (segments_ == 0) return;
  for (Node* node = tree_.First(); node; node = node->next) {
    if (!node->frozen) continue;
    Frozen* frozen = node->AsFrozen();
    const FrozenSegment& segment = frozen->segment;
    // Rows wrapped at a width are about as many again at half of it.
    LogPos rows = segment.rows;
    // Only soft rows scale; line breaks stay. Take 300 rows with 100 line breaks, frozen at tag
    // 80, now tag 40: the 200 soft rows become 200*80/40 = 400, for 500 rows in all. A tag of 0
    // skips the division.
    if (segment.wrap_tag != wrap_tag && wrap_tag > 0) {
      const LogPos soft = segment.rows - frozen->own.newlines;
      rows = frozen->own.newlines + static_cast<LogPos>(static_cast<double>(soft) * segment.wrap_tag / wrap_tag + 0.5);
    }
    // The tree is recounted only when the estimate changed.
    if (rows != frozen->own.rows) {
      frozen->own.rows = rows;
      tree_.Recount(frozen);
    }
  }
}

bool LogStore::HasStale(std::uint32_t wrap_tag) const {
  // tags_ keys are unique, so a size above one means some segment has another tag.
  return !tags_.empty() && (tags_.size() > 1 || tags_.begin()->first != wrap_tag);
}

std::pair<LogPos, LogPos> LogStore::NextStale(LogPos from, std::uint32_t wrap_tag) const {
  const LogPos size = Size();
  if (!HasStale(wrap_tag) || from >= size) return {size, size};
  const Located at = tree_.Locate(std::max<LogPos>(from, 0));
  LogPos start = at.chunk_start;
  for (const Node* node = at.chunk; node; node = node->next) {
    const LogPos end = start + ChunkTree::Own(*node).bytes;
    // The first frozen node with another tag that ends after `from`, including one that starts
    // before it.
    if (node->frozen && node->AsFrozen()->segment.wrap_tag != wrap_tag && end > from) return {start, end};
    start = end;
  }
  return {size, size};
}

std::vector<std::pair<LogPos, LogPos>> LogStore::Thaw(LogPos from, LogPos to) {
  if (segments_ == 0) return {};
  return ThawIf(from, to, [](const Frozen&) { return true; });
}

std::vector<std::pair<LogPos, LogPos>> LogStore::ThawStale(LogPos from, LogPos to, std::uint32_t wrap_tag) {
  if (!HasStale(wrap_tag)) return {};
  return ThawIf(from, to, [wrap_tag](const Frozen& node) { return node.segment.wrap_tag != wrap_tag; });
}

std::vector<std::pair<LogPos, LogPos>> LogStore::ThawIf(LogPos from, LogPos to,
                                                        const std::function<bool(const Frozen&)>& which) {
  std::vector<std::pair<LogPos, LogPos>> thawed;
  if (writing_out_ > 0) return thawed;
  // Nodes are collected before any thaw, because ThawNode replaces nodes during the walk. Their
  // starts stay correct because a thaw keeps every byte in place. `start <= to` also takes a node
  // that starts exactly at `to`.
  std::vector<std::pair<Frozen*, LogPos>> nodes;
  const Located at = tree_.Locate(std::max<LogPos>(from, 0));
  LogPos start = at.chunk_start;
  for (Node* node = at.chunk; node && start <= to; node = node->next) {
    if (node->frozen && which(*node->AsFrozen())) nodes.push_back({node->AsFrozen(), start});
    start += ChunkTree::Own(*node).bytes;
  }
  if (!nodes.empty()) TouchedAt(nodes.front().second);
  for (const auto& [node, node_start] : nodes) {
    thawed.push_back({node_start, node_start + node->own.bytes});
    ThawNode(node);
  }
  return thawed;
}

void LogStore::ReplaceByLine(LogPos from, LogPos to, const std::string& stored) {
  // [from, to) is made of whole nodes: they go, and the line takes their place.
  TouchedAt(from);
  const Located at = tree_.Locate(from);
  Node* before = at.chunk->prev;
  LogPos start = at.chunk_start;
  for (Node* node = at.chunk; node && start < to;) {
    Node* next = node->next;
    start += ChunkTree::Own(*node).bytes;
    if (node->frozen) {
      RemoveFrozen(node->AsFrozen());
    } else {
      tree_.Remove(node);
    }
    node = next;
  }
  Chunk* chunk = tree_.InsertAfter(before);
  Pieces content;
  content.part[0] = stored;
  // The line is laid out in the default style. The next node's boundary may depend on the line's
  // last byte, so its starts are forgotten.
  LayOut(chunk, content, {{0, kDefaultStyle}}, {}, true);
  if (Node* next = chunk->next) ForgetStarts(next);
}

std::vector<LogStore::Replacement> LogStore::Reconcile() {
  std::vector<Replacement> done;
  if (!cold_ || writing_out_ > 0 || !marker_text_) return done;
  if (losses_) {
    losses_ = false;
    LogPos start = 0;
    for (Node* node = tree_.First(); node;) {
      const LogPos size = ChunkTree::Own(*node).bytes;
      auto lost = [this](const Node* n) { return LostSegment(n); };
      // Runs of lost nodes become one marker line each. `start` moves past the line, and the walk
      // picks up again from the node before the run, since the run's nodes are gone.
      if (!lost(node)) {
        start += size;
        node = node->next;
        continue;
      }
      // A run of them is one line.
      LogPos end = start;
      Node* after = node;
      for (; after && lost(after); after = after->next) end += ChunkTree::Own(*after).bytes;
      const Node* keep_before = node->prev;
      const std::string line = marker_text_(Marker::kUnreadable, end - start);
      ReplaceByLine(start, end, line);
      done.push_back({start, end, static_cast<LogPos>(line.size())});
      start += static_cast<LogPos>(line.size());
      node = keep_before ? keep_before->next : tree_.First();
      // Past the line just put in.
      for (LogPos skipped = 0; node && skipped < static_cast<LogPos>(line.size()); node = node->next) {
        skipped += ChunkTree::Own(*node).bytes;
      }
    }
  }
  if (const std::uint64_t excess = cold_->DiskExcess(); excess > 0 && segments_ > 0) {
    // The oldest part goes, up to the end of a segment, until the disk
    // holds no more than its budget.
    const Located first = tree_.Locate(drop_marker_size_);
    LogPos end = first.chunk_start;
    std::uint64_t freed = 0;
    for (const Node* node = first.chunk; node && freed < excess; node = node->next) {
      end += ChunkTree::Own(*node).bytes;
      if (node->frozen) freed += cold_->DiskBytes(node->AsFrozen()->segment.handle);
    }
    // The end of the log stays, however much the disk is over.
    if (end >= Size()) end = Size() - ChunkTree::Own(*tree_.Last()).bytes;
    // dropped_ accumulates, and the new line replaces the old marker too, since it starts at 0.
    // With a 40-byte marker and end 1000040, dropped_ grows by 1000000.
    if (end > drop_marker_size_) {
      dropped_ += end - drop_marker_size_;
      const std::string line = marker_text_(Marker::kDropped, dropped_);
      done.push_back({0, end, static_cast<LogPos>(line.size())});
      ReplaceByLine(0, end, line);
      drop_marker_size_ = static_cast<LogPos>(line.size());
    }
  }
  return done;
}

bool LogStore::LostSegment(const Node* node) const {
  if (!node->frozen) return false;
  const FrozenSegment& segment = node->AsFrozen()->segment;
  // Readability is checked once per segment. A failure marks it lost, records kCutShort and sets
  // losses_, so the next Reconcile scans every node.
  if (!segment.lost && cold_ && !cold_->Readable(segment.handle)) {
    const_cast<FrozenSegment&>(segment).lost = true;
    loss_reasons_.push_back(ColdLoss::kCutShort);
    losses_ = true;
  }
  return segment.lost;
}

std::vector<ColdLoss> LogStore::TakeLosses() { return std::exchange(loss_reasons_, {}); }

LogStore::Holding LogStore::Hold() const {
  Holding holding;
  holding.hot_bytes = tree_.Total().hot;
  holding.frozen_bytes = Size() - holding.hot_bytes;
  holding.segments = segments_;
  holding.dropped_bytes = dropped_;
  return holding;
}

}  // namespace quorvel
