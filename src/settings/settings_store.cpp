/*
 * Each call reads peizhi.ini afresh through ReadRegularFile, bounded by kMaxSettingsFileBytes, and
 * looks values up with FindProfileValue. Every value, stored or default, is cut to kMaxValueBytes.
 * A write first checks the entry with IsWritableEntry and resolves links with FindWriteTarget. It
 * then rereads the target, rebuilds the bytes with SetProfileValue and hands them, with the old
 * permissions, to ReplaceFile. The only state is the configured path, so every call sees the file
 * as it is at that moment.
 */
#include "settings/settings_store.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "engine/gbk_text.h"
#include "settings/profile.h"
#include "settings/regular_file.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Values are read into a buffer of 10,240 bytes, terminator included.
constexpr std::size_t kMaxValueBytes = 10239;
// The same name is used under every folder DefaultConfigPath picks, and on its own when no folder
// can be found.
constexpr std::string_view kFileName = "peizhi.ini";

}  // namespace

SettingsStore::SettingsStore(std::string config_path) : config_path_(std::move(config_path)) {}

void SettingsStore::SetConfigPath(std::string config_path) { config_path_ = std::move(config_path); }

std::string SettingsStore::ReadSetting(std::string_view section, std::string_view key,
                                       std::string_view default_value) const {
  const std::string_view path = SkipLeadingBlanks(config_path_);
  section = SkipLeadingBlanks(section);
  key = SkipLeadingBlanks(key);
  if (path.empty() || section.empty() || key.empty()) return {};

  const RegularFile file = ReadRegularFile(fs::path(std::string(path)), kMaxSettingsFileBytes);
  std::optional<std::string> stored;
  // Any state other than kRead falls back to the default. A missing, refused or oversized file
  // therefore reads alike.
  if (file.state == RegularFile::State::kRead) stored = FindProfileValue(file.bytes, section, key);
  const std::string_view value = stored ? std::string_view(*stored) : default_value;
  // The default is cut as well, so a default longer than kMaxValueBytes comes back shortened.
  return std::string(FirstBytes(value, static_cast<int>(kMaxValueBytes)));
}

std::vector<std::optional<std::string>> SettingsStore::ReadSettings(std::string_view section,
                                                                  const std::vector<std::string>& keys) const {
  // The vector is sized to keys up front, so every early return still gives one empty slot per
  // key. This keeps slots aligned by index with keys, as NumberedEntriesOf needs.
  std::vector<std::optional<std::string>> values(keys.size());
  const std::string_view path = SkipLeadingBlanks(config_path_);
  section = SkipLeadingBlanks(section);
  if (path.empty() || section.empty()) return values;
  const RegularFile file = ReadRegularFile(fs::path(std::string(path)), kMaxSettingsFileBytes);
  if (file.state != RegularFile::State::kRead) return values;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string_view key = SkipLeadingBlanks(keys[i]);
    // A key that is empty after its leading blanks are skipped stays nothing, where ReadSetting
    // would return an empty string.
    if (key.empty()) continue;
    if (std::optional<std::string> stored = FindProfileValue(file.bytes, section, key)) {
      values[i] = std::string(FirstBytes(*stored, static_cast<int>(kMaxValueBytes)));
    }
  }
  return values;
}

bool SettingsStore::WriteSetting(std::string_view section, std::string_view key, std::string_view value) const {
  return TryWriteSetting(section, key, value) == WriteResult::kWritten;
}

SettingsStore::WriteResult SettingsStore::TryWriteSetting(std::string_view section, std::string_view key,
                                                          std::string_view value) const {
  // The check runs before the file system is touched, so a refused entry causes no read, link
  // lookup or folder creation.
  if (config_path_.empty() || !IsWritableEntry(section, key, value)) return WriteResult::kRefused;

  const std::optional<WriteTarget> target = FindWriteTarget(fs::path(config_path_));
  if (!target) return WriteResult::kRefused;
  // The file is read at the end of the link chain, so its bytes and permissions belong to the file
  // that is replaced.
  const RegularFile file = ReadRegularFile(target->path, kMaxSettingsFileBytes);
  // Rewriting would lose what could not be read.
  if (file.state == RegularFile::State::kTooLarge) return WriteResult::kTooLarge;
  // A missing file passes on with empty bytes and unknown permissions. SetProfileValue then builds
  // a new file, and ReplaceFile gives it the usual permissions.
  if (file.state == RegularFile::State::kRefused) return WriteResult::kRefused;
  const std::string bytes = SetProfileValue(file.bytes, section, key, value);
  // The reader would not take it back.
  if (bytes.size() > kMaxSettingsFileBytes) return WriteResult::kTooLarge;
  if (file.state == RegularFile::State::kMissing && !target->through_link) {
    const fs::path folder = target->path.parent_path();
    std::error_code error;
    // A failure here is ignored: the temporary write in ReplaceFile then fails, and the call
    // reports kFailed.
    if (!folder.empty()) fs::create_directories(folder, error);
  }
  return ReplaceFile(target->path, bytes, file.permissions) ? WriteResult::kWritten : WriteResult::kFailed;
}

std::string DefaultConfigPath() {
  fs::path folder;
#ifdef _WIN32
  std::error_code error;
  folder = fs::temp_directory_path(error);
  // Without a temporary folder, the bare name is resolved against the working directory.
  if (error) return std::string(kFileName);
#else
  // Relative values are invalid by the XDG base directory rules.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // An empty or relative XDG_CONFIG_HOME falls through to HOME. For example, XDG_CONFIG_HOME=cfg
  // with HOME=/home/u gives /home/u/.config/quorvel.
  if (config_home != nullptr && fs::path(config_home).is_absolute()) {
    folder = fs::path(config_home) / "quorvel";
  } else if (home != nullptr && *home != '\0') {
    folder = fs::path(home) / ".config" / "quorvel";
  } else {
    return std::string(kFileName);
  }
  std::error_code error;
  // A failure is ignored and the path is still returned; a first write to a missing file tries to
  // create the folder again.
  fs::create_directories(folder, error);
#endif
  return (folder / kFileName).string();
}

}  // namespace quorvel
