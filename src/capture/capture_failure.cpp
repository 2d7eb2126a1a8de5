#include "capture/capture_failure.h"

#include <cerrno>
#include <system_error>

namespace quorvel {

CaptureFailure CaptureFailureOf(int error_number, bool starting) {
#ifdef EDQUOT
  // A quota is a full disk to its user.
  if (error_number == EDQUOT) return CaptureFailure::kDiskFull;
#endif
#ifdef ESTALE
  // A network file that was removed on the server.
  if (error_number == ESTALE) return CaptureFailure::kRemoved;
#endif
  switch (static_cast<std::errc>(error_number)) {
    case std::errc::no_space_on_device:
      return CaptureFailure::kDiskFull;
    case std::errc::file_too_large:
      return CaptureFailure::kTooLarge;
    case std::errc::no_such_file_or_directory:
    case std::errc::not_a_directory:
      return starting ? CaptureFailure::kNoFolder : CaptureFailure::kRemoved;
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
    case std::errc::read_only_file_system:
      return CaptureFailure::kNoPermission;
    default:
      return CaptureFailure::kOther;
  }
}

}  // namespace quorvel
