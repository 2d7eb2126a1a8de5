#pragma once

// Splitting a capture into several files: the names of the files after the
// first and where a file's bytes end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

enum class CaptureSplit { kNone, kMidnight, kSize };

// A local date and time as the clock shows it; month 1-12, day 1-31.
struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The name of a file that continues the capture into `path` from the local
// time `at`: "_YYYYMMDD_HHMMSS" added before the extension of the file's name
// (the part from its last dot on; a name starting with its only dot has
// none), at its end without one. `attempt` 2, 3... add "_2", "_3"... after
// the time, for a name that is taken; 1 or less adds nothing. '/' and '\'
// both end a folder.
//   "D:/x/cap.txt", 2026-12-13 00:00:00 -> "D:/x/cap_20261213_000000.txt"
std::string SplitFileName(std::string_view path, const LocalTime& at, int attempt = 1);

// How many bytes of a write of `write_bytes` go into a file that holds
// `file_bytes` when a file holds at most `split_bytes` (>0); the rest starts a
// new file. A write goes whole into one file where it can: 0 when it does not
// fit into what is left but fits into a new file. Larger than a whole file,
// it fills what is left (or a whole new file) and goes on in the next.
//   file 900 of 1000, write 50 -> 50; write 200 -> 0; write 2500 -> 100
std::size_t BytesIntoFile(std::uint64_t file_bytes, std::uint64_t split_bytes, std::size_t write_bytes);

}  // namespace quorvel
