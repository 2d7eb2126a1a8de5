#pragma once

// Capturing the traffic into a file: everything the port sends and receives,
// handed over as it happens, is written on a thread of the capture's own, so
// that a slow or failing disk never holds up the caller.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "capture/capture_failure.h"
#include "capture/capture_split.h"

namespace quorvel {

struct CaptureOptions {
  std::string path;                       // as the OS takes it (UTF-8 on Linux)
  bool append = true;                     // false: an existing file is emptied first
  CaptureSplit split = CaptureSplit::kNone;
  std::uint64_t split_bytes = 0;          // for kSize: the most a file holds (>0)
  std::size_t queue_bytes = std::size_t{32} << 20;  // the most held in memory
  // The text written before the first write that is queued again after
  // writes were dropped, for the bytes dropped since the last note; may be
  // empty (raw form). Called within Write(), which holds the capture's lock
  // meanwhile: it must not call the capture.
  std::function<std::string(std::uint64_t dropped)> gap_note;
  // The time of day that names split files and decides the midnight split;
  // empty: system_clock::now. Called on the caller's and the writer's thread.
  std::function<std::chrono::system_clock::time_point()> clock;
};

struct CaptureStatus {
  std::string path;              // the file written now (the newest after a split)
  std::uint64_t file_bytes = 0;  // its size as far as written by the thread
  std::uint64_t total_bytes = 0; // written to all files of this capture
  std::uint64_t dropped_bytes = 0;  // total dropped since Start
  CaptureFailure failure = CaptureFailure::kNone;
  int error_number = 0;          // errno of the failure, 0 if none
};

// A capture into one file, or a series of files when it splits. Bytes handed
// to Write() reach the system within about 100 ms and the disk within about
// a second (a killed process loses nothing older). A full disk, a file too
// large, a removed file or folder or a lost write permission stop the
// capture; the path is looked at once a second. A split continues in a file
// named by SplitFileName: at local midnight, or before a write that would
// take the file past split_bytes (see BytesIntoFile).
class CaptureFile {
 public:
  // Opens the file on the caller's thread (appending or emptying it; a new
  // file gets mode 0666 less the umask) and starts the writer thread; nullptr
  // and *failure/*error_number set when the file cannot be opened (kNoFolder
  // for a folder that does not exist, kOther with EINVAL for a size split of
  // 0 bytes). Either pointer may be null.
  static std::unique_ptr<CaptureFile> Start(CaptureOptions options, CaptureFailure* failure, int* error_number);
  ~CaptureFile();  // Stop()
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // Queues a copy of `bytes` (after the gap note, when writes were dropped
  // since the last one) without waiting for the disk. False when it was
  // dropped because the queue is full (the bytes are counted as dropped),
  // after a failure and after Stop().
  bool Write(std::string_view bytes);
  // Everything queued is written and synced, the file closed, the thread joined. Returns quickly when the disk is
  // gone (failure); may take as long as the last write and fdatasync on a slow disk.
  void Stop();
  CaptureStatus Status() const;  // thread-safe, cheap (no I/O)

 private:
  class Writer;
  explicit CaptureFile(std::unique_ptr<Writer> writer);

  std::unique_ptr<Writer> writer_;
};

}  // namespace quorvel
