#include "automation/hex_pattern.h"

#include "engine/gbk_text.h"
#include "engine/hex_frame.h"
#include "engine/radix_text.h"

namespace quorvel {
namespace {

bool IsIgnoredSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads `text` as pairs of hex digits, "??" allowed when `any` is given.
bool ReadPairs(std::string_view text, std::string& bytes, std::string* any) {
  // Full-width digits and the ideographic space become ASCII first, so that
  // every remaining byte of a double-byte character is an error below.
  const std::string half = ToHalfWidth(text);
  int high = -1;  // the first digit of a pair, -2 for a first '?'
  for (const char c : half) {
    if (IsIgnoredSpace(c)) continue;
    if (c == '?') {
      if (any == nullptr) return false;
      if (high == -1) {
        high = -2;
        continue;
      }
      if (high != -2) return false;  // "0?": half a byte is no wildcard
      bytes.push_back('\0');
      any->push_back('\1');
      high = -1;
      continue;
    }
    const int digit = AsciiHexValue(c);
    if (digit < 0 || high == -2) return false;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high << 4 | digit));
      if (any != nullptr) any->push_back('\0');
      high = -1;
    }
  }
  return high == -1;
}

}  // namespace

std::optional<std::string> ParseHexBytes(std::string_view text) {
  std::string bytes;
  if (!ReadPairs(text, bytes, nullptr)) return std::nullopt;
  return bytes;
}

std::optional<HexPattern> ParseHexPattern(std::string_view text) {
  HexPattern pattern;
  if (!ReadPairs(text, pattern.bytes, &pattern.any)) return std::nullopt;
  return pattern;
}

std::string HexText(std::string_view bytes) {
  std::string text = HexGroups(bytes);
  if (!text.empty()) text.pop_back();
  return text;
}

std::string DecodeTextEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = CharLengthAt(text, pos);
    if (length == 2 || text[pos] != '\\' || pos + 1 == text.size()) {
      out.append(text.substr(pos, length));
      pos += length;
      continue;
    }
    const char code = text[pos + 1];
    if (code == 'r' || code == 'n' || code == 't' || code == '\\') {
      out.push_back(code == 'r' ? '\r' : code == 'n' ? '\n' : code == 't' ? '\t' : '\\');
      pos += 2;
    } else if (code == 'x' && pos + 3 < text.size() && AsciiHexValue(text[pos + 2]) >= 0 &&
               AsciiHexValue(text[pos + 3]) >= 0) {
      out.push_back(static_cast<char>(AsciiHexValue(text[pos + 2]) << 4 | AsciiHexValue(text[pos + 3])));
      pos += 4;
    } else {
      out.push_back('\\');
      pos += 1;
    }
  }
  return out;
}

}  // namespace quorvel
