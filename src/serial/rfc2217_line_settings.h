#pragma once

// The line settings in the values of RFC 2217's SET-PARITY and SET-STOPSIZE
// commands, for the port on another machine (NetworkPort): parity 1 none,
// 2 odd, 3 even, 4 mark, 5 space; stop bits 1 one, 2 two, 3 one and a half.
// A value a server reports that RFC 2217 does not define (0 asks the server
// for its setting; anything past the list) gives nullopt.
// StopBits::kOneAndHalf -> 3, 2 -> StopBits::kTwo

#include <optional>

#include "serial/line_settings.h"

namespace quorvel {

unsigned Rfc2217Parity(Parity parity);
std::optional<Parity> ParityFromRfc2217(unsigned value);

unsigned Rfc2217StopBits(StopBits stop_bits);
std::optional<StopBits> StopBitsFromRfc2217(unsigned value);

}  // namespace quorvel
