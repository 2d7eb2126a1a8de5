#pragma once

// The grammar of the settings file: a sectioned key=value profile in GBK
// with CR LF lines, as bytes in and bytes out. No file is touched here.
//
// The reader also takes files edited by hand or by other tools: LF-only
// lines, blanks around "=", ";" comment lines, blank lines, no final line
// break, a UTF-8 byte-order mark, names in any ASCII case (the bytes of
// double-byte characters match exactly), a value in double quotes. Of a
// repeated section or key the first one counts. A rewrite changes only the
// line of its key and keeps every other line byte for byte.
//
// Blanks are the control characters and the space (bytes <= 0x20), which
// are never the second byte of a GBK character.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// `text` without the blanks at its start.
std::string_view SkipLeadingBlanks(std::string_view text);

// The value of the first `key` in the first `section` of `profile`, blanks
// around it trimmed and one pair of enclosing double quotes removed; nothing
// when the section or the key is missing. Names match with their blanks
// trimmed.
// "[端口]\r\ncom = \" 7 \"\r\n", "端口", "com" -> " 7 "
std::optional<std::string> FindProfileValue(std::string_view profile, std::string_view section,
                                            std::string_view key);

// Whether `key` in `section` set to `value` reads back as written: false for
// a line break in any of the three, and for a section or key that would not
// be found again (one that ends in a lone lead byte, a key holding "=" or
// starting with "[" or ";").
// "MoKuai", "a=b", "1" -> false
bool IsWritableEntry(std::string_view section, std::string_view key, std::string_view value);

// `profile` with `key` in `section` set to `value`: the key's first line
// replaced, or the key added after the last entry of its section, or the
// section added at the end; section and key as given, a value with blanks at
// its ends (or in double quotes already) in double quotes, new lines ended by
// CR LF. Meant for an entry IsWritableEntry takes.
// "", "自动换行", "间隔毫秒", "50" -> "[自动换行]\r\n间隔毫秒=50\r\n"
std::string SetProfileValue(std::string_view profile, std::string_view section, std::string_view key,
                            std::string_view value);

}  // namespace quorvel
