#include "settings/profile.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/gbk_text.h"

namespace quorvel {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineBreak = "\r\n";

bool IsBlank(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

std::string_view TrimBlanks(std::string_view text) {
  text = SkipLeadingBlanks(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII letters match in either case; the bytes of double-byte characters
// (whose second byte may look like a letter) must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  return ToUpperAscii(TrimBlanks(a)) == ToUpperAscii(TrimBlanks(b));
}

// A value with blanks at either end, or one that is itself wrapped in double
// quotes, is written in double quotes so that it reads back unchanged even
// though the reader trims the blanks around "=".
std::string QuoteValue(std::string_view value) {
  const bool quoted_already = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || quoted_already)) {
    return "\"" + std::string(value) + "\"";
  }
  return std::string(value);
}

// A name whose last character is a lone lead byte would take the "]" or "="
// written after it as its second byte, and never be found again.
bool ReadsBackAsName(std::string_view name) {
  std::size_t last = 0;
  for (std::size_t pos = 0; pos < name.size(); pos += CharLengthAt(name, pos)) last = pos;
  return name.empty() || !IsLeadByte(static_cast<unsigned char>(name[last])) || last + 2 == name.size();
}

// A key line is read up to its first "=", and a line that starts with "[" or
// ";" is a section or a comment.
bool ReadsBackAsKey(std::string_view key) {
  const std::string_view trimmed = TrimBlanks(key);
  return ReadsBackAsName(key) && FindText(key, "=") == std::string_view::npos && !trimmed.starts_with('[') &&
         !trimmed.starts_with(';');
}

std::string_view UnquoteValue(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

struct Line {
  std::string text;    // without its line break
  std::string ending;  // "\r\n", "\n", or empty for a last line without one
};

enum class LineKind { kBlank, kComment, kSection, kKey, kOther };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, blanks trimmed
  std::string_view value;  // key value, blanks trimmed and quotes removed
};

ParsedLine ParseLine(std::string_view text) {
  const std::string_view line = TrimBlanks(text);
  if (line.empty()) return {LineKind::kBlank, {}, {}};
  if (line.front() == ';') return {LineKind::kComment, {}, {}};
  if (line.front() == '[') {
    // The name runs to the last "]", found by characters: the second byte of
    // a GBK character can be 0x5D.
    std::size_t close = std::string_view::npos;
    for (std::size_t pos = 1; pos < line.size(); pos += CharLengthAt(line, pos)) {
      if (line[pos] == ']') close = pos;
    }
    if (close != std::string_view::npos) return {LineKind::kSection, TrimBlanks(line.substr(1, close - 1)), {}};
    return {LineKind::kOther, {}, {}};
  }
  const std::size_t equals = FindText(line, "=");
  if (equals == std::string_view::npos) return {LineKind::kOther, {}, {}};
  return {LineKind::kKey, TrimBlanks(line.substr(0, equals)), UnquoteValue(TrimBlanks(line.substr(equals + 1)))};
}

// The file as lines, each kept byte for byte so that a rewrite changes only
// the line it means to.
struct Profile {
  std::string byte_order_mark;
  std::vector<Line> lines;

  static Profile Parse(std::string_view bytes) {
    Profile profile;
    if (bytes.starts_with(kUtf8ByteOrderMark)) {
      profile.byte_order_mark = kUtf8ByteOrderMark;
      bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    while (!bytes.empty()) {
      const std::size_t newline = bytes.find('\n');
      if (newline == std::string_view::npos) {
        profile.lines.push_back({std::string(bytes), {}});
        break;
      }
      const bool crlf = newline > 0 && bytes[newline - 1] == '\r';
      profile.lines.push_back({std::string(bytes.substr(0, crlf ? newline - 1 : newline)), crlf ? "\r\n" : "\n"});
      bytes.remove_prefix(newline + 1);
    }
    return profile;
  }

  std::string Serialize() const {
    std::string bytes = byte_order_mark;
    for (const Line& line : lines) bytes += line.text + line.ending;
    return bytes;
  }

  // Index of the header of the first section named `section`.
  std::optional<std::size_t> FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const ParsedLine parsed = ParseLine(lines[i].text);
      if (parsed.kind == LineKind::kSection && SameName(parsed.name, section)) return i;
    }
    return std::nullopt;
  }

  // One past the last line of the section whose header is at `header`.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines.size() && ParseLine(lines[i].text).kind != LineKind::kSection) ++i;
    return i;
  }

  // Index of the first line of `key` in the section at `header`; a repeated
  // key is ignored, the first one wins.
  std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
      const ParsedLine parsed = ParseLine(lines[i].text);
      if (parsed.kind == LineKind::kKey && SameName(parsed.name, key)) return i;
    }
    return std::nullopt;
  }

  void Insert(std::size_t index, std::string text) {
    // A last line without a line break gets one before anything follows it.
    if (index > 0 && lines[index - 1].ending.empty()) lines[index - 1].ending = kLineBreak;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), Line{std::move(text), std::string(kLineBreak)});
  }

  void Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string key_line = std::string(key) + "=" + QuoteValue(value);
    const std::optional<std::size_t> header = FindSection(section);
    if (!header) {
      Insert(lines.size(), "[" + std::string(section) + "]");
      Insert(lines.size(), std::move(key_line));
      return;
    }
    if (const std::optional<std::size_t> existing = FindKey(*header, key)) {
      lines[*existing] = Line{std::move(key_line), std::string(kLineBreak)};
      return;
    }
    // After the section's last entry, so that blank lines and comments that
    // lead into the next section stay in front of it.
    const std::size_t end = SectionEnd(*header);
    std::size_t after = *header + 1;
    for (std::size_t i = *header + 1; i < end; ++i) {
      const LineKind kind = ParseLine(lines[i].text).kind;
      if (kind != LineKind::kBlank && kind != LineKind::kComment) after = i + 1;
    }
    Insert(after, std::move(key_line));
  }
};

}  // namespace

std::string_view SkipLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::optional<std::string> FindProfileValue(std::string_view profile, std::string_view section,
                                            std::string_view key) {
  const Profile parsed = Profile::Parse(profile);
  const std::optional<std::size_t> header = parsed.FindSection(section);
  if (!header) return std::nullopt;
  const std::optional<std::size_t> line = parsed.FindKey(*header, key);
  if (!line) return std::nullopt;
  return std::string(ParseLine(parsed.lines[*line].text).value);
}

bool IsWritableEntry(std::string_view section, std::string_view key, std::string_view value) {
  // A line break would end the line early and could add other entries.
  for (const std::string_view text : {section, key, value}) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return false;
  }
  return ReadsBackAsName(section) && ReadsBackAsKey(key);
}

std::string SetProfileValue(std::string_view profile, std::string_view section, std::string_view key,
                            std::string_view value) {
  Profile parsed = Profile::Parse(profile);
  parsed.Set(section, key, value);
  return parsed.Serialize();
}

}  // namespace quorvel
