#include "settings/settings_store.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#else
#include <fstream>
#endif

#include "engine/gbk_text.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Values are read into a buffer of 10,240 bytes, terminator included.
constexpr std::size_t kMaxValueBytes = 10239;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kFileName = "peizhi.ini";

// Control characters and the space: skipped before names, trimmed around
// names and values in the file. Never the second byte of a GBK character.
bool IsBlank(char byte) { return static_cast<unsigned char>(byte) <= 0x20; }

std::string_view SkipLeadingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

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

// Links followed before a chain counts as a loop, as many as Linux follows.
constexpr int kMaxLinkHops = 40;

// kTooLarge: a regular file of more than kMaxSettingsFileBytes, refused.
enum class FileState { kMissing, kRead, kRefused, kTooLarge };

struct FileContents {
  FileState state = FileState::kRefused;
  std::string bytes;
  fs::perms permissions = fs::perms::unknown;
};

#ifndef _WIN32

FileContents FailedWith(int error) {
  FileContents contents;
  if (error == ENOENT || error == ENOTDIR) contents.state = FileState::kMissing;
  return contents;
}

// The settings file at `path`, following links. Only a regular file of at
// most kMaxSettingsFileBytes is read.
FileContents ReadSettingsFile(const fs::path& path) {
  // Looked at before opening: opening a FIFO waits for a writer, and opening
  // a device can act on it.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FailedWith(errno);
  if (!S_ISREG(info.st_mode)) return {};
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxSettingsFileBytes) return {FileState::kTooLarge, {}, fs::perms::unknown};

  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FailedWith(errno);
  FileContents contents;
  // The path may have been given to something else since the stat.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) <= kMaxSettingsFileBytes) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[16384];
    bool failed = false;
    // One byte past the bound tells a file that grew since the fstat.
    while (bytes.size() <= kMaxSettingsFileBytes) {
      const ssize_t count = ::read(fd, chunk, sizeof chunk);
      if (count < 0 && errno == EINTR) continue;
      failed = count < 0;
      if (count <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(count));
    }
    if (!failed && bytes.size() <= kMaxSettingsFileBytes) {
      contents = {FileState::kRead, std::move(bytes), static_cast<fs::perms>(info.st_mode & 07777)};
    }
  }
  ::close(fd);
  return contents;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

enum class TemporaryResult { kWritten, kNameTaken, kFailed };

// A new file at `path` holding `bytes`, with `permissions` unless unknown.
TemporaryResult WriteTemporary(const fs::path& path, std::string_view bytes, fs::perms permissions) {
  // Private until it has the old file's permissions; a new settings file gets
  // the usual ones for new files.
  const bool keep = permissions != fs::perms::unknown;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, keep ? 0600 : 0666);
  if (fd < 0) return errno == EEXIST ? TemporaryResult::kNameTaken : TemporaryResult::kFailed;
  bool written = WriteAll(fd, bytes);
  if (written && keep) written = ::fchmod(fd, static_cast<mode_t>(permissions)) == 0;
  if (::close(fd) != 0) written = false;
  if (!written) ::unlink(path.c_str());
  return written ? TemporaryResult::kWritten : TemporaryResult::kFailed;
}

#else

FileContents ReadSettingsFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return {FileState::kMissing, {}, fs::perms::unknown};
  if (error || !fs::is_regular_file(status)) return {};
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return {};
  if (size > kMaxSettingsFileBytes) return {FileState::kTooLarge, {}, fs::perms::unknown};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes(kMaxSettingsFileBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return {};
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxSettingsFileBytes) return {};
  return {FileState::kRead, std::move(bytes), status.permissions()};
}

enum class TemporaryResult { kWritten, kNameTaken, kFailed };

TemporaryResult WriteTemporary(const fs::path& path, std::string_view bytes, fs::perms permissions) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(path, error))) return TemporaryResult::kNameTaken;
  bool written = false;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return TemporaryResult::kFailed;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    written = static_cast<bool>(out);
  }
  if (written && permissions != fs::perms::unknown) {
    fs::permissions(path, permissions, error);
    written = !error;
  }
  if (!written) fs::remove(path, error);
  return written ? TemporaryResult::kWritten : TemporaryResult::kFailed;
}

#endif

// Where a write goes: the path itself, or the end of the chain of symbolic
// links that starts there. Nothing for a chain that loops or cannot be read.
struct WriteTarget {
  fs::path path;
  bool through_link = false;
};

std::optional<WriteTarget> FindWriteTarget(const fs::path& path) {
  WriteTarget target{path, false};
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target.path, error);
    if (status.type() == fs::file_type::none) return std::nullopt;
    if (status.type() != fs::file_type::symlink) return target;
    const fs::path link = fs::read_symlink(target.path, error);
    if (error) return std::nullopt;
    // A relative link counts from the folder holding it. The path is not
    // normalised: ".." must be taken from where that folder really lies,
    // which the system does when the path is used.
    target.path = target.path.parent_path() / link;
    target.through_link = true;
  }
  return std::nullopt;
}

// Writes a temporary file beside `target` and renames it over the old one,
// so that a write that fails or is cut short leaves the old file as it was.
// Beside the target, not beside a link to it: a rename cannot cross file
// systems.
bool ReplaceFile(const fs::path& target, std::string_view bytes, fs::perms permissions) {
  // The name only has to be new in the folder; a taken one is tried again.
  const auto stamp = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (std::uint64_t attempt = 0; attempt < 16; ++attempt) {
    fs::path temporary = target;
    temporary += ".tmp" + std::to_string((stamp + attempt) % 1000000000u);
    const TemporaryResult result = WriteTemporary(temporary, bytes, permissions);
    if (result == TemporaryResult::kNameTaken) continue;
    if (result == TemporaryResult::kFailed) return false;
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) fs::remove(temporary, error);
    return !error;
  }
  return false;
}

}  // namespace

SettingsStore::SettingsStore(std::string config_path) : config_path_(std::move(config_path)) {}

void SettingsStore::SetConfigPath(std::string config_path) { config_path_ = std::move(config_path); }

std::string SettingsStore::ReadSetting(std::string_view section, std::string_view key,
                                       std::string_view default_value) const {
  const std::string_view path = SkipLeadingBlanks(config_path_);
  section = SkipLeadingBlanks(section);
  key = SkipLeadingBlanks(key);
  if (path.empty() || section.empty() || key.empty()) return {};

  std::string_view result = default_value;
  const FileContents file = ReadSettingsFile(fs::path(std::string(path)));
  Profile profile;
  if (file.state == FileState::kRead) {
    profile = Profile::Parse(file.bytes);
    if (const std::optional<std::size_t> header = profile.FindSection(section)) {
      if (const std::optional<std::size_t> line = profile.FindKey(*header, key)) {
        result = ParseLine(profile.lines[*line].text).value;
      }
    }
  }
  return std::string(FirstBytes(result, static_cast<int>(kMaxValueBytes)));
}

bool SettingsStore::WriteSetting(std::string_view section, std::string_view key, std::string_view value) const {
  return TryWriteSetting(section, key, value) == WriteResult::kWritten;
}

SettingsStore::WriteResult SettingsStore::TryWriteSetting(std::string_view section, std::string_view key,
                                                          std::string_view value) const {
  if (config_path_.empty()) return WriteResult::kRefused;
  // A line break would end the line early and could inject other entries.
  for (const std::string_view text : {section, key, value}) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return WriteResult::kRefused;
  }
  if (!ReadsBackAsName(section) || !ReadsBackAsKey(key)) return WriteResult::kRefused;

  const std::optional<WriteTarget> target = FindWriteTarget(fs::path(config_path_));
  if (!target) return WriteResult::kRefused;
  const FileContents file = ReadSettingsFile(target->path);
  // Rewriting would lose what could not be read.
  if (file.state == FileState::kTooLarge) return WriteResult::kTooLarge;
  if (file.state == FileState::kRefused) return WriteResult::kRefused;
  Profile profile;
  if (file.state == FileState::kRead) profile = Profile::Parse(file.bytes);
  profile.Set(section, key, value);
  const std::string bytes = profile.Serialize();
  // The reader would not take it back.
  if (bytes.size() > kMaxSettingsFileBytes) return WriteResult::kTooLarge;
  if (file.state == FileState::kMissing && !target->through_link) {
    const fs::path folder = target->path.parent_path();
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);
  }
  return ReplaceFile(target->path, bytes, file.permissions) ? WriteResult::kWritten : WriteResult::kFailed;
}

std::string DefaultConfigPath() {
  fs::path folder;
#ifdef _WIN32
  std::error_code error;
  folder = fs::temp_directory_path(error);
  if (error) return std::string(kFileName);
#else
  // Relative values are invalid by the XDG base directory rules.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config_home != nullptr && fs::path(config_home).is_absolute()) {
    folder = fs::path(config_home) / "quorvel";
  } else if (home != nullptr && *home != '\0') {
    folder = fs::path(home) / ".config" / "quorvel";
  } else {
    return std::string(kFileName);
  }
  std::error_code error;
  fs::create_directories(folder, error);
#endif
  return (folder / kFileName).string();
}

}  // namespace quorvel
