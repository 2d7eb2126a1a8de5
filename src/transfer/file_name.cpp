/*
 * Turns the name a sender gave into one that is safe to save under. It first decides whether the
 * bytes read as UTF-8 or else as GBK, then walks them a whole character at a time, so only
 * single-byte characters are ever taken for separators or forbidden bytes. It keeps the last path
 * part, drops a drive letter, replaces forbidden bytes and trims trailing spaces and dots.
 */
#include "transfer/file_name.h"

#include "engine/gbk_text.h"

namespace quorvel {
namespace {

// Bytes of the UTF-8 sequence that `lead` starts, 0 for no lead byte.
std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  // Continuation bytes 0x80–0xBF, 0xC0, 0xC1 and 0xF5 upward give 0, which LooksLikeUtf8 reads as
  // not UTF-8.
  return 0;
}

bool ForbiddenInName(unsigned char byte) {
  if (byte < 0x20 || byte == 0x7F) return true;
  switch (byte) {
    case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool LooksLikeUtf8(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = Utf8Length(static_cast<unsigned char>(name[i]));
    // A sequence cut short at the end, such as "\xE5\x9B", fails here before any byte past the end
    // is read.
    if (length == 0 || i + length > name.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string SafeFileName(std::string_view name, std::string_view fallback) {
  const bool utf8 = LooksLikeUtf8(name);
  // The part after the last separator, walked by characters so that the
  // second byte of a GBK character is never taken for '\'.
  std::size_t part_start = 0;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = utf8 ? Utf8Length(static_cast<unsigned char>(name[i])) : CharLengthAt(name, i);
    if (length == 1 && (name[i] == '/' || name[i] == '\\')) part_start = i + 1;
    i += length;
  }
  std::string_view part = name.substr(part_start);
  // A drive-relative name: "C:fw.bin".
  if (part.size() >= 2 && part[1] == ':' &&
      ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'))) {
    part.remove_prefix(2);
  }
  std::string safe;
  for (std::size_t i = 0; i < part.size();) {
    const std::size_t length = utf8 ? Utf8Length(static_cast<unsigned char>(part[i])) : CharLengthAt(part, i);
    if (length == 1 && ForbiddenInName(static_cast<unsigned char>(part[i]))) {
      safe.push_back('_');
    } else {
      safe.append(part.substr(i, length));
    }
    i += length;
  }
  while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) safe.pop_back();
  if (safe.empty()) return std::string(fallback);
  return safe;
}

}  // namespace quorvel
