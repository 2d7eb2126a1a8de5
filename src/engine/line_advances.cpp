/*
 * Answers a one-line box's questions by running the one Walk from a start position and ending it
 * from inside the visitor. Each visitor writes its answer to a captured local and returns false
 * once that answer is settled. The local's first value stands when the walk yields no character at
 * all.
 */
#include "engine/line_advances.h"

#include <algorithm>

namespace quorvel {

using GbkStride = Stride<std::string_view>;

double LineAdvances::OffsetOf(std::int64_t first, std::int64_t index, double limit) const {
  double offset = 0;
  if (index >= first) {
    Walk(first, WalkWay::kRightwards, [&](const GbkStride& s) {
      // Stops at `index` or once a character starts beyond `limit`, whose right edge the clamp
      // below turns into limit + 1. An `index` past the end leaves the width up to the end.
      if (s.index >= index || s.left > limit) return false;
      offset = s.left + s.advance;
      return true;
    });
  } else {
    Walk(first, WalkWay::kLeftwards, [&](const GbkStride& s) {
      offset = s.left;
      return s.index > index && -s.left <= limit;
    });
  }
  return std::clamp(offset, -limit - 1, limit + 1);
}

std::int64_t LineAdvances::PositionAt(std::int64_t first, double x) const {
  std::int64_t position = std::clamp<std::int64_t>(first, 0, text_->CharCount());
  if (x >= 0) {
    Walk(first, WalkWay::kRightwards, [&](const GbkStride& s) {
      // Passes a character only once x reaches its middle. With 8-wide characters from position 0,
      // x 11 passes character 0 (middle 4) but not character 1 (middle 12), giving position 1.
      if (x < s.left + s.advance / 2) return false;
      position = s.index + 1;
      return true;
    });
  } else {
    Walk(first, WalkWay::kLeftwards, [&](const GbkStride& s) {
      if (x >= s.left + s.advance / 2) return false;
      position = s.index;
      return true;
    });
  }
  return position;
}

std::int64_t LineAdvances::CharacterAt(std::int64_t first, double x) const {
  const std::int64_t count = text_->CharCount();
  if (count == 0) return 0;
  std::int64_t character = std::clamp<std::int64_t>(first, 0, count - 1);
  if (x >= 0) {
    Walk(first, WalkWay::kRightwards, [&](const GbkStride& s) {
      character = s.index;
      return x >= s.left + s.advance;
    });
  } else {
    Walk(first, WalkWay::kLeftwards, [&](const GbkStride& s) {
      character = s.index;
      return x < s.left;
    });
  }
  return character;
}

bool LineAdvances::Fits(std::int64_t from, std::int64_t to, double room) const {
  bool fitting = true;
  Walk(from, WalkWay::kRightwards, [&](const GbkStride& s) {
    if (s.index >= to) return false;
    fitting = s.left + s.advance < room;
    return fitting;
  });
  return fitting;
}

std::int64_t LineAdvances::FirstFitting(std::int64_t to, double room) const {
  std::int64_t from = to;
  Walk(to, WalkWay::kLeftwards, [&](const GbkStride& s) {
    // -s.left is the width of the characters from s.index up to `to`. The walk stops at the first
    // one that would reach the room, the same strict test as in Fits.
    if (-s.left >= room) return false;
    from = s.index;
    return true;
  });
  return from;
}

std::int64_t LineAdvances::FirstToShow(std::int64_t first, std::int64_t cursor, double room) const {
  const std::int64_t end = text_->CharCount();
  first = std::clamp<std::int64_t>(first, 0, end);
  if (cursor < first) return cursor;
  if (!Fits(first, cursor, room)) return FirstFitting(cursor, room);
  if (first > 0 && Fits(first, end, room)) return FirstFitting(end, room);
  return first;
}

}  // namespace quorvel
