/*
 * Converts parity and stop bits to RFC 2217 numbers and back. The outgoing functions give 1 for
 * none or one stop bit and for anything unlisted. The incoming ones give nullopt for any number
 * outside the defined range.
 */
#include "serial/rfc2217_line_settings.h"

namespace quorvel {

unsigned Rfc2217Parity(Parity parity) {
  switch (parity) {
    case Parity::kOdd: return 2;
    case Parity::kEven: return 3;
    case Parity::kMark: return 4;
    case Parity::kSpace: return 5;
    case Parity::kNone: break;
  }
  return 1;
}

// A reported 0 or 6 gives nullopt, and the caller must decide what that means.
std::optional<Parity> ParityFromRfc2217(unsigned value) {
  switch (value) {
    case 1: return Parity::kNone;
    case 2: return Parity::kOdd;
    case 3: return Parity::kEven;
    case 4: return Parity::kMark;
    case 5: return Parity::kSpace;
    default: return std::nullopt;
  }
}

unsigned Rfc2217StopBits(StopBits stop_bits) {
  switch (stop_bits) {
    case StopBits::kTwo: return 2;
    case StopBits::kOneAndHalf: return 3;
    case StopBits::kOne: break;
  }
  // kOne, and any value the switch does not list, give 1.
  return 1;
}

std::optional<StopBits> StopBitsFromRfc2217(unsigned value) {
  switch (value) {
    case 1: return StopBits::kOne;
    case 2: return StopBits::kTwo;
    case 3: return StopBits::kOneAndHalf;
    default: return std::nullopt;
  }
}

}  // namespace quorvel
