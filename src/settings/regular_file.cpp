#include "settings/regular_file.h"

#include <chrono>
#include <cstdint>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#else
#include <fstream>
#endif

namespace quorvel {
namespace fs = std::filesystem;
namespace {

using State = RegularFile::State;

// Links followed before a chain counts as a loop, as many as Linux follows.
constexpr int kMaxLinkHops = 40;

enum class TemporaryResult { kWritten, kNameTaken, kFailed };

#ifndef _WIN32

RegularFile FailedWith(int error) {
  RegularFile file;
  if (error == ENOENT || error == ENOTDIR) file.state = State::kMissing;
  return file;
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

// A new file at `path` holding `bytes`, with `permissions` unless unknown.
TemporaryResult WriteTemporary(const fs::path& path, std::string_view bytes, fs::perms permissions) {
  // Private until it has the old file's permissions; a new file gets the
  // usual ones.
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

}  // namespace

#ifndef _WIN32

RegularFile ReadRegularFile(const fs::path& path, std::size_t max_bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FailedWith(errno);
  if (!S_ISREG(info.st_mode)) return {};
  if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return {State::kTooLarge, {}, fs::perms::unknown};

  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FailedWith(errno);
  RegularFile file;
  // The path may have been given to something else since the stat.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) <= max_bytes) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[16384];
    bool failed = false;
    // One byte past the bound tells a file that grew since the fstat.
    while (bytes.size() <= max_bytes) {
      const ssize_t count = ::read(fd, chunk, sizeof chunk);
      if (count < 0 && errno == EINTR) continue;
      failed = count < 0;
      if (count <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(count));
    }
    if (!failed && bytes.size() <= max_bytes) {
      file = {State::kRead, std::move(bytes), static_cast<fs::perms>(info.st_mode & 07777)};
    }
  }
  ::close(fd);
  return file;
}

#else

RegularFile ReadRegularFile(const fs::path& path, std::size_t max_bytes) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return {State::kMissing, {}, fs::perms::unknown};
  if (error || !fs::is_regular_file(status)) return {};
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return {};
  if (size > max_bytes) return {State::kTooLarge, {}, fs::perms::unknown};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes(max_bytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return {};
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > max_bytes) return {};
  return {State::kRead, std::move(bytes), status.permissions()};
}

#endif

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

bool ReplaceFile(const fs::path& target, std::string_view bytes, fs::perms permissions) {
  // Beside the target, not beside a link to it: a rename cannot cross file
  // systems. The name only has to be new in the folder; a taken one is
  // tried again.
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

}  // namespace quorvel