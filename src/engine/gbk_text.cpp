/*
 * Implements the GBK text helpers. Each walk advances by CharLengthAt, so a lead byte and its
 * second byte move together, and a second byte that looks like ASCII is never matched, trimmed or
 * raised on its own. ToHalfWidth reads the pairs itself instead, and TextToInteger works on its
 * half-width result.
 */
#include "engine/gbk_text.h"

#include <climits>

namespace quorvel {
namespace {

// `len` is the length CharLengthAt gave at `pos`: a single byte counts as a space only when it is
// ' ', and a pair only when it is A1 A1.
bool IsSpaceCharAt(std::string_view text, std::size_t pos, std::size_t len) {
  if (len == 1) return text[pos] == ' ';
  return text.substr(pos, 2) == kIdeographicSpace;
}

}  // namespace

std::string RemoveSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = CharLengthAt(text, pos);
    if (!IsSpaceCharAt(text, pos, len)) out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string TrimEnd(std::string_view text) {
  std::size_t keep = 0;  // end of the last character that is not a space
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = CharLengthAt(text, pos);
    pos += len;
    // Walking forward, `keep` moves to the end of each character that is not a space. In "\xB0 "
    // both bytes stay, because the ' ' is the lead byte's second byte.
    if (!IsSpaceCharAt(text, pos - len, len)) keep = pos;
  }
  return std::string(text.substr(0, keep));
}

// Leading spaces are skipped by characters, and the rest goes through TrimEnd, so both ends pair
// bytes the same way.
std::string Trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t len = CharLengthAt(text, start);
    if (!IsSpaceCharAt(text, start, len)) break;
    start += len;
  }
  return TrimEnd(text.substr(start));
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (std::size_t pos = 0; pos < out.size();) {
    const std::size_t len = CharLengthAt(out, pos);
    if (len == 1 && out[pos] >= 'a' && out[pos] <= 'z') out[pos] = static_cast<char>(out[pos] - 0x20);
    pos += len;
  }
  return out;
}

std::string ToHalfWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (!IsLeadByte(lead)) {
      out.push_back(text[pos]);
      ++pos;
      continue;
    }
    if (pos + 1 >= text.size()) break;  // a lead byte with nothing after it is dropped
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    // A3 A1..A3 FE fold by taking 0x80 from the second byte: A3 C6 gives 0x46, "F".
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      out.push_back(static_cast<char>(trail - 0x80));
    } else if (lead == 0xA1 && trail == 0xA1) {
      out.push_back(' ');
    } else if (lead == 0xA1 && trail == 0xAB) {
      out.push_back('~');
    } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
      out.push_back('*');
    } else {
      out.append(text.substr(pos, 2));
    }
    pos += 2;
  }
  return out;
}

std::size_t FindText(std::string_view text, std::string_view needle) {
  // The loop also runs at text.size(), so an empty needle in an empty text is found at 0; the
  // break stops the walk there.
  for (std::size_t pos = 0; pos <= text.size();) {
    if (text.substr(pos).starts_with(needle)) return pos;
    if (pos == text.size()) break;
    pos += CharLengthAt(text, pos);
  }
  return std::string_view::npos;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> items;
  ForEachSplitItem(text, delimiter, [&items](std::string_view item) { items.emplace_back(item); });
  return items;
}

std::string_view FirstBytes(std::string_view text, int count) {
  if (count <= 0) return {};
  return text.substr(0, static_cast<std::size_t>(count));
}

std::string_view LastBytes(std::string_view text, int count) {
  if (count <= 0) return {};
  const auto n = static_cast<std::size_t>(count);
  return n >= text.size() ? text : text.substr(text.size() - n);
}

int TextToInteger(std::string_view text) {
  const std::string half = ToHalfWidth(text);
  std::size_t pos = 0;
  auto is_white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (pos < half.size() && is_white(half[pos])) ++pos;
  bool negative = false;
  if (pos < half.size() && (half[pos] == '+' || half[pos] == '-')) {
    negative = half[pos] == '-';
    ++pos;
  }
  long long value = 0;
  for (; pos < half.size() && half[pos] >= '0' && half[pos] <= '9'; ++pos) {
    // Once the value passes INT_MAX + 1, further digits are skipped, so long long cannot overflow
    // and the clamp below saturates. "99999999999" gives INT_MAX, and "-2147483648" still gives
    // INT_MIN exactly.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (half[pos] - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace quorvel
