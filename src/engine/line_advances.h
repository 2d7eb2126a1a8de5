#pragma once

// Characters standing side by side on one line, each as wide as its advance:
// the one walk that adds up their advances, and what a one-line box asks of
// it about a long GBK text (where a position stands, which position or
// character is at an x, which character to show first).
//
// Offsets run from the left edge of the character where a walk or a
// question starts, in the advances' unit (the box's pixels); leftwards they
// are negative. Advances must be positive, so that a walk that stops at a
// distance ends within that many characters; the box gives every character
// at least a pixel.
//
// With 'a'..'f' 8 wide, over "abcdef" from position 1: position 3 stands
// at 16, x 13 is nearest to position 3, x -3 is over character 0.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "engine/gbk_text_buffer.h"

namespace quorvel {

enum class WalkWay { kRightwards, kLeftwards };

// One character of a walk: its index, its left edge from where the walk
// began (negative leftwards), its advance and the character itself as the
// walked characters give it.
template <typename Char>
struct Stride {
  std::int64_t index = 0;
  double left = 0;
  double advance = 0;
  Char character{};
};

// The walk: from where `chars` stands, `way`, the characters one by one with
// advance(character) added up, calling visit(const Stride<Char>&) while it
// returns true and characters remain. `chars` is a GbkTextBuffer::Walker or
// another with Index(), Next() and Previous(), the last two giving the
// character passed over, empty at the end.
template <typename Chars, typename Advance, typename Visit>
void WalkAdvances(Chars chars, WalkWay way, Advance&& advance, Visit&& visit) {
  using Char = decltype(chars.Next());
  const bool rightwards = way == WalkWay::kRightwards;
  double offset = 0;
  for (;;) {
    const std::int64_t from = chars.Index();
    const Char character = rightwards ? chars.Next() : chars.Previous();
    if (character.empty()) return;
    const double width = advance(character);
    if (!rightwards) offset -= width;
    if (!visit(Stride<Char>{rightwards ? from : chars.Index(), offset, width, character})) return;
    if (rightwards) offset += width;
  }
}

// A GBK text's characters on one line, measured by `advance`.
class LineAdvances {
 public:
  // The advance of one GBK character, as CharLengthAt reads it: positive.
  using Advance = std::function<double(std::string_view gbk_char)>;

  // Keeps a reference to `text`, which must outlive the questions.
  LineAdvances(const GbkTextBuffer& text, Advance advance) : text_(&text), advance_(std::move(advance)) {}

  // The walk over the text's characters from position `from`.
  template <typename Visit>
  void Walk(std::int64_t from, WalkWay way, Visit&& visit) const {
    WalkAdvances(GbkTextBuffer::Walker(*text_, from), way, advance_, visit);
  }

  // The offset of position `index` from position `first`, walking no
  // further than `limit` either way: beyond that, limit + 1 or -limit - 1.
  double OffsetOf(std::int64_t first, std::int64_t index, double limit) const;
  // The position nearest to offset `x` from position `first`, a character
  // boundary of the text; past either end of the text, that end.
  std::int64_t PositionAt(std::int64_t first, double x) const;
  // The character under offset `x` from position `first`; past either end
  // of the text, the character at that end; 0 in an empty text.
  std::int64_t CharacterAt(std::int64_t first, double x) const;
  // The position to show first instead of `first` in a room `room` wide, so
  // that the characters up to `cursor` fit with room left for the caret:
  // `cursor` itself when it is before `first`; else the furthest left from
  // which they fit, when they do not from `first`; else, when the rest of
  // the text fits from `first`, the furthest left from which the text still
  // fits up to its end; else `first`, clamped to the text.
  std::int64_t FirstToShow(std::int64_t first, std::int64_t cursor, double room) const;

 private:
  // Whether the characters [from, to) leave room for the caret.
  bool Fits(std::int64_t from, std::int64_t to, double room) const;
  // The furthest left position from which the characters up to `to` fit.
  std::int64_t FirstFitting(std::int64_t to, double room) const;

  const GbkTextBuffer* text_;
  Advance advance_;
};

}  // namespace quorvel
