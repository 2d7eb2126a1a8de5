#pragma once

// Reading and replacing a small regular file without harm from whatever else
// may lie at its path: only a regular file is opened for reading, a read
// stops at a bound, and a replacement is written next to the file and
// renamed over it. Symbolic links are followed. Nothing here throws.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

struct RegularFile {
  enum class State {
    kMissing,   // nothing at the path, or a folder on the way missing
    kRead,      // bytes and permissions hold the file
    kRefused,   // anything but a regular file, or one that cannot be read
    kTooLarge,  // a regular file larger than the bound
  };
  State state = State::kRefused;
  std::string bytes;
  std::filesystem::perms permissions = std::filesystem::perms::unknown;
};

// The regular file at `path`, links followed, when it holds at most
// `max_bytes`. Looks before it opens: opening a FIFO would wait for a writer,
// and opening a device can act on it.
RegularFile ReadRegularFile(const std::filesystem::path& path, std::size_t max_bytes);

// Where a replacement of `path` goes: the path itself, or the end of the
// chain of symbolic links that starts there (`through_link`). Nothing for a
// chain that loops or a link that cannot be read.
struct WriteTarget {
  std::filesystem::path path;
  bool through_link = false;
};
std::optional<WriteTarget> FindWriteTarget(const std::filesystem::path& path);

// Puts `bytes` at `target`, which is no link: a new file written beside it
// and renamed over it, so that a write that fails or is cut short leaves the
// old file as it was. The file gets `permissions`, or the usual ones for a
// new file when they are unknown. False when the write or the rename failed,
// leaving no new file behind.
bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes, std::filesystem::perms permissions);

}  // namespace quorvel
