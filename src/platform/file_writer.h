#pragma once

// Writing a whole file off the caller's thread: the log's save, the CSV
// exports. The file goes to a temporary file in the same folder that
// replaces the target only once all of it is written and on disk (QSaveFile),
// and that wait for the disk happens on a thread of its own, so a slow disk
// never holds up the window.

#include <QString>
#include <functional>
#include <string_view>

namespace quorvel {

class BusyProgress;

// Makes the bytes that `produce` hands, in order, to the sink it is given
// (which returns false once a write failed) the entire content of the file
// at `path`, nothing added; `produce` returns false when it stopped early,
// and nothing is then saved. A failed save leaves an existing file as it was
// and no temporary file behind. Where the folder allows no new file but the
// existing file may be written, the file is written in place instead (a
// failure part way then leaves it partly written).
//
// The caller's thread only produces the pieces (a bounded amount is queued)
// and waits for the writer; while it waits, `progress` steps (the window
// paints and takes received data). Without `progress` the caller just waits.
// False when the save failed; `error_number` then holds the system's error
// number (0 for a producer that stopped).
using FileSink = std::function<bool(std::string_view bytes)>;
bool StreamFile(const QString& path, const std::function<bool(const FileSink& sink)>& produce,
                BusyProgress* progress = nullptr, int* error_number = nullptr);

// StreamFile of `bytes` as they are.
bool WriteFile(const QString& path, std::string_view bytes, BusyProgress* progress = nullptr,
               int* error_number = nullptr);

// Why a file could not be written, in the user's words, from the system's
// error number, as the capture says it.
//   ENOSPC -> "磁盘已满", EACCES -> "没有写入权限"
QString FileErrorText(int error_number);

}  // namespace quorvel
