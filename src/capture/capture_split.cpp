/*
 * Names the files of a split capture and decides how much of a write still goes into the current
 * file.
 */
#include "capture/capture_split.h"

#include <cstdio>

namespace quorvel {

// The stamp goes before the extension: cap.txt gives cap_<date>_<time>.txt, and attempt 2 gives
// cap_<date>_<time>_2.txt. A dot only in a folder name does not count, so the stamp then goes at
// the end.
std::string SplitFileName(std::string_view path, const LocalTime& at, int attempt) {
  const std::size_t folder_end = path.find_last_of("/\\");
  const std::size_t name_start = folder_end == std::string_view::npos ? 0 : folder_end + 1;
  std::size_t extension = path.rfind('.');
  if (extension == std::string_view::npos || extension <= name_start) extension = path.size();

  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d_%02d%02d%02d", at.year, at.month, at.day, at.hour, at.minute,
                at.second);
  std::string name(path.substr(0, extension));
  name += stamp;
  if (attempt > 1) name += '_' + std::to_string(attempt);
  name += path.substr(extension);
  return name;
}

// With a split of 100 and a file of 90, a write of 20 returns 0 (new file first). A write of 150
// returns 10, filling the file, and an empty file takes 100 of it.
std::size_t BytesIntoFile(std::uint64_t file_bytes, std::uint64_t split_bytes, std::size_t write_bytes) {
  const std::uint64_t room = file_bytes < split_bytes ? split_bytes - file_bytes : 0;
  if (write_bytes <= room) return write_bytes;
  if (write_bytes <= split_bytes && file_bytes > 0) return 0;
  return static_cast<std::size_t>(room);
}

}  // namespace quorvel
