#pragma once

// Why a capture stopped, from the error the system reported.

namespace quorvel {

enum class CaptureFailure { kNone, kDiskFull, kTooLarge, kNoFolder, kRemoved, kNoPermission, kOther };

// The kind of failure an errno value means, when the capture's file was
// being opened at its start (`starting`) or later (writing, a check of the
// path, opening the next file of a split). A missing path is a missing
// folder at the start, and a removed file or folder later.
//   ENOSPC -> kDiskFull, EFBIG -> kTooLarge, ENOENT at the start -> kNoFolder
CaptureFailure CaptureFailureOf(int error_number, bool starting);

}  // namespace quorvel
