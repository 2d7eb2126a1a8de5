#pragma once

// The name a received file is saved under, from the name its sender gave:
// never a path that leads out of the chosen folder, and a name that both
// Windows and Linux can hold.

#include <string>
#include <string_view>

namespace quorvel {

// True when `name` is well-formed UTF-8 (plain ASCII is too). A sender on
// Linux names its files in UTF-8, one on a Chinese Windows in GBK; the
// bytes are read in the encoding this says.
// "\xE5\x9B\xBA" -> true; "\xB9\xCC" -> false
bool LooksLikeUtf8(std::string_view name);

// The last part of `name` after every '/' and '\' (read at character
// boundaries: by UTF-8 when LooksLikeUtf8, else by GBK, where 0x5C may be
// the second byte of a character), without a drive letter ("C:") in front;
// control bytes and the characters Windows forbids in a name (: * ? " < > |)
// become '_'; spaces and dots at its end go (Windows drops them). A name
// that is then empty or only dots is `fallback`.
// "../../etc/passwd" -> "passwd"; "C:fw.bin" -> "fw.bin"; ".." -> fallback
std::string SafeFileName(std::string_view name, std::string_view fallback);

}  // namespace quorvel
