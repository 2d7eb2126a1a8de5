// SettingsStore over the profile grammar: WriteSetting on any file, then
// ReadSetting.
//
// Input: a flags byte (bit 0: no file at all), the file's bytes (two-byte
// length), then the section and the key (one-byte lengths) and the value
// (two-byte length) to write.
// Checked: a write that succeeds leaves the file as SetProfileValue rewrites
// it, and reads back (cut to 10,239 bytes; empty when the section or key is
// blank); every other section and key that the file names reads as before;
// writing the same again changes no byte; a write that fails, as one with a
// line break or a name the reader would not find again must (see
// UsableName), leaves the file as it was.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/profile.h"
#include "settings/settings_store.h"
#include "fuzz_support.h"
#include "gbk_model.h"

namespace {

using namespace quorvel::fuzz;
namespace fs = std::filesystem;

constexpr std::size_t kMaxValueBytes = 10239;
constexpr std::size_t kProbeNames = 4;
constexpr std::string_view kAbsent = "\x01(absent)";

// One settings file for the whole run, in a folder removed at exit.
const fs::path& SettingsPath() {
  static const fs::path path = [] {
    std::string folder = (fs::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    static const std::string kept = folder;
    std::atexit([] {
      std::error_code error;
      fs::remove_all(kept, error);
    });
    return fs::path(folder) / "peizhi.ini";
  }();
  return path;
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string(kAbsent);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Names match with blanks around them trimmed and ASCII letters in any case.
bool SameName(std::string_view a, std::string_view b) { return UpperAscii(TrimBlanks(a)) == UpperAscii(TrimBlanks(b)); }

// Names the store can keep; WriteSetting refuses the others, which would
// never read back: a name that ends in a lone lead byte swallows the "]" or
// "=" after it, and a key with "=" in it, or "[" or ";" first, reads as
// another key, a section or a comment.
bool UsableName(std::string_view name) {
  const std::vector<Character> characters = Characters(name);
  return characters.empty() || !IsLead(characters.back().bytes[0]) || characters.back().bytes.size() == 2;
}

bool UsableKey(std::string_view key) {
  const std::string_view trimmed = TrimBlanks(key);
  bool equals = false;  // an "=" of its own, not the second byte of a character
  for (const Character& c : Characters(key)) equals = equals || c.bytes == "=";
  return UsableName(key) && !equals && !trimmed.starts_with('[') && !trimmed.starts_with(';');
}

void AddName(std::vector<std::string>& names, std::string_view name) {
  if (names.size() < kProbeNames) names.emplace_back(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const bool no_file = input.Byte() & 1;
  const std::string_view file = input.LongText();
  const std::string section(input.Text());
  const std::string key(input.Text());
  const std::string value(input.LongText());

  const fs::path& path = SettingsPath();
  std::error_code error;
  fs::remove(path, error);
  if (!no_file) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  const quorvel::SettingsStore store(path.string());

  // The names the file seems to hold, and the ones written.
  std::vector<std::string> sections{section}, keys{key};
  for (std::string_view rest = file; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = TrimBlanks(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.starts_with('[') && line.rfind(']') != std::string_view::npos) {
      AddName(sections, line.substr(1, line.rfind(']') - 1));
    } else if (line.find('=') != std::string_view::npos) {
      AddName(keys, line.substr(0, line.find('=')));
    }
  }
  std::vector<std::string> before;
  for (const std::string& s : sections) {
    for (const std::string& k : keys) before.push_back(store.ReadSetting(s, k, kAbsent));
  }

  const std::string old_bytes = FileBytes(path);
  const bool written = store.WriteSetting(section, key, value);
  // A name the reader would not find again is refused.
  if (!UsableName(section) || !UsableKey(key)) FUZZ_CHECK(!written);
  if (!written) {
    FUZZ_CHECK(FileBytes(path) == old_bytes);
    return 0;
  }
  for (const std::string_view text : {std::string_view(section), std::string_view(key), std::string_view(value)}) {
    FUZZ_CHECK(text.find_first_of("\r\n") == std::string_view::npos);
  }

  const std::string new_bytes = FileBytes(path);
  FUZZ_CHECK(new_bytes == quorvel::SetProfileValue(no_file ? std::string_view() : file, section, key, value));

  const bool blank_name = TrimBlanks(section).empty() || TrimBlanks(key).empty();
  const std::string expected = blank_name ? std::string() : value.substr(0, kMaxValueBytes);
  FUZZ_CHECK(store.ReadSetting(section, key, kAbsent) == expected);

  std::size_t probe = 0;
  for (const std::string& s : sections) {
    for (const std::string& k : keys) {
      const bool same = SameName(s, section) && SameName(k, key);
      if (!same) FUZZ_CHECK(store.ReadSetting(s, k, kAbsent) == before[probe]);
      ++probe;
    }
  }

  FUZZ_CHECK(store.WriteSetting(section, key, value));
  FUZZ_CHECK(FileBytes(path) == new_bytes);
  return 0;
}
