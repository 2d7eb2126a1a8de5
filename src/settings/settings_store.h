#pragma once

// The settings file, peizhi.ini: a sectioned key=value profile in GBK with
// CR LF lines, read and rewritten by the grammar of settings/profile.h.
// Nothing is cached; every call reads or rewrites the file. A rewrite
// changes only the line of its key and keeps every other line byte for byte.
//
// Only a regular file of at most kMaxSettingsFileBytes is taken; the program
// itself writes a few hundred bytes. Anything else at the path (a folder, a
// FIFO, a device, a socket, a link that dangles or loops, a file that cannot
// be read or is larger) reads like a missing file and is never rewritten, so
// that a read neither blocks nor reads without end and a stray file cannot
// stop the program. A symbolic link, or a chain of them, is followed: the
// file at its end is read and replaced, and every link stays a link.
// Neither call throws.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A larger file gives the defaults and is left as it is: rewriting it from a
// part would lose the rest.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

class SettingsStore {
 public:
  explicit SettingsStore(std::string config_path = {});

  // ConfigPath: the full path of the settings file, as the file system's bytes.
  void SetConfigPath(std::string config_path);
  const std::string& ConfigPath() const { return config_path_; }

  // The stored value of `key` in `section`, even when empty; `default_value`
  // when the file, the section or the key is missing, or the path holds
  // nothing the store takes (see above). Empty when the path,
  // section or key is empty after its leading bytes <= 0x20 are skipped. The
  // result is cut after 10,239 bytes.
  // "端口", "波特率", "5" on a file without that key -> "5"
  std::string ReadSetting(std::string_view section, std::string_view key, std::string_view default_value) const;

  // ReadSetting of each of `keys` in `section`, the file read once; nothing
  // for a key that is missing (or where ReadSetting would give the default).
  std::vector<std::optional<std::string>> ReadSettings(std::string_view section,
                                                       const std::vector<std::string>& keys) const;

  // Sets `key` in `section` to `value`, adding the key at the end of its
  // section, the section at the end of the file, or the file and its folder
  // as needed; section and key are written as given. The new file is written
  // next to the old one and renamed over it with the old one's permissions,
  // so a failed write leaves the old file whole. A value with blanks at its
  // ends is stored in double quotes.
  // Through a symbolic link the new file is written next to the link's final
  // target and renamed over that. A link whose target is missing gets the
  // target created when the target's folder exists; folders are created only
  // for the path itself, never at a link's target.
  // Returns false, writing nothing, when the path holds anything other than a
  // regular file or nothing (see above), when the result would be larger than
  // kMaxSettingsFileBytes, for a line break in any of the three texts, for a
  // section or key that would not be found again (one that ends in a lone
  // lead byte, a key holding "=" or starting with "[" or ";"), and when the
  // write fails (the program does not tell the user).
  // "自动换行", "间隔毫秒", "50" -> the line "间隔毫秒=50" in [自动换行]
  bool WriteSetting(std::string_view section, std::string_view key, std::string_view value) const;

  // WriteSetting, telling why nothing was written: kTooLarge when the file
  // at the path is larger than kMaxSettingsFileBytes or would become so,
  // kRefused for the other refusals above, kFailed when the write failed.
  enum class WriteResult { kWritten, kTooLarge, kRefused, kFailed };
  WriteResult TryWriteSetting(std::string_view section, std::string_view key, std::string_view value) const;

 private:
  std::string config_path_;
};

// How a part of the program writes its own keys: every write of the window
// goes through one function, which tells the user once when the file takes
// none (see SettingsBinding).
using SettingsWriter = std::function<void(std::string_view section, std::string_view key, std::string_view value)>;

// Where peizhi.ini lives: on Linux $XDG_CONFIG_HOME/quorvel/peizhi.ini
// (~/.config/quorvel/peizhi.ini when it is unset or not absolute), its folder
// created when missing; on Windows the temporary-files folder. The bare
// "peizhi.ini" when no folder can be determined (neither variable set).
std::string DefaultConfigPath();

}  // namespace quorvel
