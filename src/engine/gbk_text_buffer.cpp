#include "engine/gbk_text_buffer.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "engine/gbk_text.h"

namespace quorvel {
namespace {

bool IsLead(char byte) { return IsLeadByte(static_cast<unsigned char>(byte)); }

// True when the eight bytes at `p` are all below 0x80: eight characters of
// one byte, whatever came before them on a character boundary.
bool EightSingle(const char* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

// The characters of `bytes` read from its start; `dangling` when its last
// byte is a lead byte with no byte after it (counted as a character).
struct Reading {
  std::int64_t chars = 0;
  bool dangling = false;
};

Reading ReadCharacters(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::int64_t chars = 0;
  while (i < n) {
    if (i + 8 <= n && EightSingle(bytes.data() + i)) {
      i += 8;
      chars += 8;
      continue;
    }
    i += IsLead(bytes[i]) ? 2 : 1;
    ++chars;
  }
  return {chars, i > n};
}

// The byte offset where character `k` of `bytes` starts; its size when it
// has no more characters.
std::size_t StartOfCharacter(std::string_view bytes, std::int64_t k) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (k > 0 && i < n) {
    if (k >= 8 && i + 8 <= n && EightSingle(bytes.data() + i)) {
      i += 8;
      k -= 8;
      continue;
    }
    i += IsLead(bytes[i]) && i + 1 < n ? 2 : 1;
    --k;
  }
  return i;
}

// The character boundary at or before `offset` in `bytes`, and the number
// of characters before it.
std::pair<std::size_t, std::int64_t> BoundaryAtOrBefore(std::string_view bytes, std::size_t offset) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::int64_t chars = 0;
  while (i < offset) {
    if (i + 8 <= offset && EightSingle(bytes.data() + i)) {
      i += 8;
      chars += 8;
      continue;
    }
    const std::size_t length = IsLead(bytes[i]) && i + 1 < n ? 2 : 1;
    if (i + length > offset) break;
    i += length;
    ++chars;
  }
  return {i, chars};
}

}  // namespace

std::string GbkTextBuffer::Text() const { return Read(0, bytes_); }

std::string GbkTextBuffer::Read(std::int64_t from, std::int64_t to) const {
  from = std::max<std::int64_t>(from, 0);
  to = std::min(to, bytes_);
  std::string out;
  if (to > from) out.reserve(static_cast<std::size_t>(to - from));
  ForEachPiece(from, to, [&](std::string_view piece) { out.append(piece); });
  return out;
}

GbkTextBuffer::Place GbkTextBuffer::PlaceOfIndex(std::int64_t index) const {
  Place place;
  if (chunks_.empty() || index <= 0) return place;
  if (index >= chars_) {
    place.chunk = chunks_.size() - 1;
    place.offset = chunks_.back().bytes.size();
    place.chars_before = chunks_.back().chars;
    place.index = chars_;
    place.byte = bytes_;
    return place;
  }
  std::int64_t chars_before = 0;
  std::int64_t bytes_before = 0;
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    const Chunk& chunk = chunks_[c];
    if (index < chars_before + chunk.chars) {
      place.chunk = c;
      place.chars_before = index - chars_before;
      place.offset = StartOfCharacter(chunk.bytes, place.chars_before);
      place.index = index;
      place.byte = bytes_before + static_cast<std::int64_t>(place.offset);
      return place;
    }
    chars_before += chunk.chars;
    bytes_before += static_cast<std::int64_t>(chunk.bytes.size());
  }
  return place;  // not reached: the counts add up to chars_
}

GbkTextBuffer::Place GbkTextBuffer::PlaceOfByte(std::int64_t offset) const {
  if (offset >= bytes_) return PlaceOfIndex(chars_);
  Place place;
  if (chunks_.empty() || offset <= 0) return place;
  std::int64_t chars_before = 0;
  std::int64_t bytes_before = 0;
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    const Chunk& chunk = chunks_[c];
    const auto size = static_cast<std::int64_t>(chunk.bytes.size());
    if (offset < bytes_before + size) {
      const auto [boundary, chars] =
          BoundaryAtOrBefore(chunk.bytes, static_cast<std::size_t>(offset - bytes_before));
      place.chunk = c;
      place.offset = boundary;
      place.chars_before = chars;
      place.index = chars_before + chars;
      place.byte = bytes_before + static_cast<std::int64_t>(boundary);
      return place;
    }
    chars_before += chunk.chars;
    bytes_before += size;
  }
  return place;  // not reached
}

std::int64_t GbkTextBuffer::ByteOf(std::int64_t index) const { return PlaceOfIndex(index).byte; }

std::int64_t GbkTextBuffer::IndexOf(std::int64_t offset) const { return PlaceOfByte(offset).index; }

void GbkTextBuffer::Chop(std::string_view gbk, std::vector<Chunk>& out) {
  while (!gbk.empty()) {
    const std::size_t limit = std::min(gbk.size(), kChunkBytes);
    std::size_t end = 0;
    std::int64_t chars = 0;
    while (end < limit) {
      if (end + 8 <= limit && EightSingle(gbk.data() + end)) {
        end += 8;
        chars += 8;
        continue;
      }
      std::size_t length = IsLead(gbk[end]) && end + 1 < gbk.size() ? 2 : 1;
      if (end + length > limit) break;  // the pair would straddle the cut
      end += length;
      ++chars;
    }
    out.push_back(Chunk{std::string(gbk.substr(0, end)), chars});
    gbk.remove_prefix(end);
  }
}

void GbkTextBuffer::Append(std::string_view gbk) {
  if (gbk.empty()) return;
  std::size_t first_new = chunks_.size();
  if (!chunks_.empty() && chunks_.back().bytes.size() < kChunkBytes) {
    // Fill the last chunk first, so that appending piece by piece leaves
    // full chunks behind.
    const std::size_t room = kChunkBytes - chunks_.back().bytes.size();
    const std::size_t take = gbk.size() <= room ? gbk.size() : BoundaryAtOrBefore(gbk, room).first;
    chunks_.back().bytes.append(gbk.substr(0, take));
    bytes_ += static_cast<std::int64_t>(take);
    gbk.remove_prefix(take);
    Repair(chunks_.size() - 1);
  }
  if (gbk.empty()) return;
  first_new = chunks_.size();
  Chop(gbk, chunks_);
  for (std::size_t c = first_new; c < chunks_.size(); ++c) {
    bytes_ += static_cast<std::int64_t>(chunks_[c].bytes.size());
    chars_ += chunks_[c].chars;
  }
  if (first_new > 0) {
    // A lead byte that ended the text takes the first new byte.
    const std::size_t last = Repair(first_new - 1);
    Tidy(first_new - 1, std::min(last + 1, chunks_.size() - 1));
  }
}

std::size_t GbkTextBuffer::SplitAt(const Place& place) {
  if (chunks_.empty()) return 0;
  Chunk& chunk = chunks_[place.chunk];
  if (place.offset == 0) return place.chunk;
  if (place.offset >= chunk.bytes.size()) return place.chunk + 1;
  Chunk tail{chunk.bytes.substr(place.offset), chunk.chars - place.chars_before};
  chunk.bytes.resize(place.offset);
  chunk.bytes.shrink_to_fit();
  chunk.chars = place.chars_before;
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(place.chunk + 1), std::move(tail));
  return place.chunk + 1;
}

std::size_t GbkTextBuffer::Repair(std::size_t c) {
  for (;;) {
    Chunk& chunk = chunks_[c];
    const Reading reading = ReadCharacters(chunk.bytes);
    chars_ += reading.chars - chunk.chars;
    chunk.chars = reading.chars;
    if (!reading.dangling || c + 1 == chunks_.size()) return c;
    chunks_[c + 1].bytes.insert(chunks_[c + 1].bytes.begin(), chunk.bytes.back());
    chunk.bytes.pop_back();
    chunk.chars -= 1;
    chars_ -= 1;
    ++c;
  }
}

void GbkTextBuffer::Tidy(std::size_t first, std::size_t last) {
  if (chunks_.empty()) return;
  last = std::min(last, chunks_.size() - 1);
  for (std::size_t c = last + 1; c-- > first;) {
    if (c >= chunks_.size()) continue;
    Chunk& chunk = chunks_[c];
    if (chunk.bytes.empty()) {
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
      continue;
    }
    if (chunk.bytes.size() > kChunkBytes) {
      // Read from its own start, the chunk cuts into whole characters; its
      // last piece ends where it ended.
      std::vector<Chunk> pieces;
      Chop(chunk.bytes, pieces);
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
      chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c), std::make_move_iterator(pieces.begin()),
                     std::make_move_iterator(pieces.end()));
      continue;
    }
    if (chunk.bytes.size() >= kChunkBytes / 4) continue;
    // A chunk that is not the last ends on a boundary, so two neighbours
    // joined read as they did apart.
    if (c + 1 < chunks_.size() && chunk.bytes.size() + chunks_[c + 1].bytes.size() <= kChunkBytes) {
      chunk.bytes += chunks_[c + 1].bytes;
      chunk.chars += chunks_[c + 1].chars;
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c + 1));
    } else if (c > 0 && chunks_[c - 1].bytes.size() + chunk.bytes.size() <= kChunkBytes) {
      chunks_[c - 1].bytes += chunk.bytes;
      chunks_[c - 1].chars += chunk.chars;
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
    }
  }
}

void GbkTextBuffer::Insert(std::int64_t offset, std::string_view gbk) {
  if (gbk.empty()) return;
  if (chunks_.empty()) {
    Append(gbk);
    return;
  }
  const Place place = PlaceOfByte(offset);
  Chunk& chunk = chunks_[place.chunk];
  if (chunk.bytes.size() + gbk.size() <= kChunkBytes) {
    chunk.bytes.insert(place.offset, gbk);
    bytes_ += static_cast<std::int64_t>(gbk.size());
    const std::size_t last = Repair(place.chunk);
    Tidy(place.chunk, last);
    return;
  }
  Insert(offset, GbkTextBuffer(gbk));
}

void GbkTextBuffer::Insert(std::int64_t offset, GbkTextBuffer text) {
  if (text.Empty()) return;
  if (chunks_.empty()) {
    *this = std::move(text);
    return;
  }
  const std::size_t at = SplitAt(PlaceOfByte(offset));
  const std::size_t count = text.chunks_.size();
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(text.chunks_.begin()),
                 std::make_move_iterator(text.chunks_.end()));
  bytes_ += text.bytes_;
  chars_ += text.chars_;
  // The seams: a lead byte that ended the text before may take the first
  // inserted byte, and one that ends the inserted text the byte after it.
  std::size_t last = at + count - 1;
  if (at > 0) last = std::max(last, Repair(at - 1));
  last = std::max(last, Repair(at + count - 1));
  Tidy(at + count - 1, std::min(last + 1, chunks_.size() - 1));
  if (at > 0) Tidy(at - 1, at);
}

GbkTextBuffer GbkTextBuffer::Take(std::int64_t from, std::int64_t to) {
  GbkTextBuffer taken;
  const Place start = PlaceOfByte(from);
  const Place end = PlaceOfByte(to);
  if (end.byte <= start.byte) return taken;
  // The end first: splitting there leaves the start's place as it was.
  std::size_t last = SplitAt(end);
  const std::size_t count_before = chunks_.size();
  const std::size_t first = SplitAt(start);
  last += chunks_.size() - count_before;
  taken.chunks_.assign(std::make_move_iterator(chunks_.begin() + static_cast<std::ptrdiff_t>(first)),
                       std::make_move_iterator(chunks_.begin() + static_cast<std::ptrdiff_t>(last)));
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first),
                chunks_.begin() + static_cast<std::ptrdiff_t>(last));
  for (const Chunk& chunk : taken.chunks_) {
    taken.bytes_ += static_cast<std::int64_t>(chunk.bytes.size());
    taken.chars_ += chunk.chars;
  }
  bytes_ -= taken.bytes_;
  chars_ -= taken.chars_;
  if (!chunks_.empty()) Tidy(first > 0 ? first - 1 : 0, first);
  if (!taken.chunks_.empty()) {
    taken.Tidy(taken.chunks_.size() - 1, taken.chunks_.size() - 1);
    taken.Tidy(0, 0);
  }
  return taken;
}

void GbkTextBuffer::Erase(std::int64_t from, std::int64_t to) { Take(from, to); }

void GbkTextBuffer::Clear() {
  chunks_.clear();
  bytes_ = 0;
  chars_ = 0;
}

bool GbkTextBuffer::IsConsistent() const {
  std::int64_t bytes = 0;
  std::int64_t chars = 0;
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    const Chunk& chunk = chunks_[c];
    if (chunk.bytes.empty() || chunk.bytes.size() > kChunkBytes) return false;
    const Reading reading = ReadCharacters(chunk.bytes);
    if (reading.chars != chunk.chars) return false;
    if (reading.dangling && c + 1 < chunks_.size()) return false;
    bytes += static_cast<std::int64_t>(chunk.bytes.size());
    chars += chunk.chars;
  }
  return bytes == bytes_ && chars == chars_;
}

GbkTextBuffer::Walker::Walker(const GbkTextBuffer& text, std::int64_t index) : text_(&text) {
  const Place place = text.PlaceOfIndex(index);
  chunk_ = place.chunk;
  offset_ = place.offset;
  index_ = place.index;
}

std::string_view GbkTextBuffer::Walker::Next() {
  const std::vector<Chunk>& chunks = text_->chunks_;
  if (chunks.empty()) return {};
  while (offset_ == chunks[chunk_].bytes.size()) {
    if (chunk_ + 1 == chunks.size()) return {};
    ++chunk_;
    offset_ = 0;
  }
  const std::string& bytes = chunks[chunk_].bytes;
  const std::size_t length = IsLead(bytes[offset_]) && offset_ + 1 < bytes.size() ? 2 : 1;
  const std::string_view character = std::string_view(bytes).substr(offset_, length);
  offset_ += length;
  ++index_;
  run_start_ = std::string::npos;
  return character;
}

std::string_view GbkTextBuffer::Walker::Previous() {
  const std::vector<Chunk>& chunks = text_->chunks_;
  if (chunks.empty()) return {};
  if (offset_ == 0) {
    if (chunk_ == 0) return {};
    --chunk_;
    offset_ = chunks[chunk_].bytes.size();
    run_start_ = std::string::npos;
  }
  const std::string& bytes = chunks[chunk_].bytes;
  // Going back, a byte of 0x80 or above may be a first or a second byte.
  // After a byte below 0x80 a character always starts (it is a character
  // or the second byte of one), and so does every chunk: from there the
  // run of bytes of 0x80 or above pairs up evenly up to the position.
  if (run_start_ == std::string::npos || run_start_ >= offset_) {
    std::size_t q = offset_ - 1;
    while (q > 0 && IsLead(bytes[q - 1])) --q;
    run_start_ = q;
  }
  const std::size_t length = (offset_ - run_start_) % 2 == 0 ? 2 : 1;
  offset_ -= length;
  --index_;
  return std::string_view(bytes).substr(offset_, length);
}

}  // namespace quorvel
