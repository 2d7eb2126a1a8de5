#pragma once

// Plain reference versions of the GBK byte rules the fuzz targets check the
// program against, written from the rules and kept naive on purpose (a
// character list per text) so that they share no code with the program's own.
//
// A walk by characters takes a byte of 0x80 or above together with the byte
// after it, when there is one.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fuzz {

inline bool IsLead(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// The text cut into its characters (each 1 or 2 bytes) and where they start.
struct Character {
  std::size_t pos;
  std::string_view bytes;
};

inline std::vector<Character> Characters(std::string_view text) {
  std::vector<Character> characters;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = IsLead(text[pos]) && pos + 1 < text.size() ? 2 : 1;
    characters.push_back({pos, text.substr(pos, length)});
    pos += length;
  }
  return characters;
}

// An ASCII space or the ideographic space A1 A1.
inline bool IsSpace(std::string_view character) { return character == " " || character == "\xA1\xA1"; }

inline std::string RemoveSpaces(std::string_view text) {
  std::string out;
  for (const Character& c : Characters(text)) {
    if (!IsSpace(c.bytes)) out += c.bytes;
  }
  return out;
}

inline std::string TrimEnd(std::string_view text) {
  const std::vector<Character> characters = Characters(text);
  std::size_t end = characters.size();
  while (end > 0 && IsSpace(characters[end - 1].bytes)) --end;
  return std::string(text.substr(0, end == 0 ? 0 : characters[end - 1].pos + characters[end - 1].bytes.size()));
}

inline std::string Trim(std::string_view text) {
  for (const Character& c : Characters(text)) {
    if (!IsSpace(c.bytes)) return TrimEnd(text.substr(c.pos));
  }
  return {};
}

// "a".."z" raised; the bytes of a double-byte character stay.
inline std::string UpperAscii(std::string_view text) {
  std::string out;
  for (const Character& c : Characters(text)) {
    if (c.bytes.size() == 1 && c.bytes[0] >= 'a' && c.bytes[0] <= 'z') {
      out.push_back(static_cast<char>(c.bytes[0] - 'a' + 'A'));
    } else {
      out += c.bytes;
    }
  }
  return out;
}

// Full-width forms A3 A1..A3 FE to ASCII 0x21..0x7E, A1 A1 to a space, A1 AB
// to "~", A1 EE and A1 EF to "*"; a lead byte without a byte after it is
// dropped.
inline std::string HalfWidth(std::string_view text) {
  std::string out;
  for (const Character& c : Characters(text)) {
    if (c.bytes.size() == 1) {
      if (!IsLead(c.bytes[0])) out += c.bytes;
      continue;
    }
    const auto lead = static_cast<unsigned char>(c.bytes[0]);
    const auto trail = static_cast<unsigned char>(c.bytes[1]);
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      out.push_back(static_cast<char>(trail - 0x80));
    } else if (lead == 0xA1 && trail == 0xA1) {
      out.push_back(' ');
    } else if (lead == 0xA1 && trail == 0xAB) {
      out.push_back('~');
    } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
      out.push_back('*');
    } else {
      out += c.bytes;
    }
  }
  return out;
}

// Splits where `delimiter` starts on a character: the text before each
// occurrence is an item, empty or not; the text after the last one only when
// it is not empty.
inline std::vector<std::string> Split(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> items;
  std::string item;
  std::size_t skip_to = 0;
  for (const Character& c : Characters(text)) {
    if (c.pos < skip_to) continue;
    if (text.substr(c.pos).starts_with(delimiter)) {
      items.push_back(item);
      item.clear();
      skip_to = c.pos + delimiter.size();
    } else {
      item += c.bytes;
    }
  }
  if (!item.empty()) items.push_back(item);
  return items;
}

}  // namespace quorvel::fuzz
