/*
 * Turns the port group's list indices and entry texts into LineSettings; the stop-bit and parity
 * indices are clamped, so -1 (no selection) maps to the first entry and anything past the end maps
 * to the last.
 */
#include "serial/line_settings.h"

#include "engine/gbk_text.h"

namespace quorvel {
namespace {

// The entries of the stop-bits list and of the parity list, in their order.
StopBits StopBitsOfListIndex(int index) {
  // The clamp is to 0..2, so -1 gives kOne and 5 gives kTwo.
  switch (std::clamp(index, 0, 2)) {
    case 1: return StopBits::kOneAndHalf;
    case 2: return StopBits::kTwo;
    default: return StopBits::kOne;
  }
}

Parity ParityOfListIndex(int index) {
  switch (std::clamp(index, 0, 4)) {
    case 1: return Parity::kOdd;
    case 2: return Parity::kEven;
    case 3: return Parity::kMark;
    case 4: return Parity::kSpace;
    default: return Parity::kNone;
  }
}

}  // namespace

LineSettings LineSettingsFromLists(int port_index, std::string_view baud_text, std::string_view data_bits_text,
                                   int stop_bits_index, int parity_index) {
  // The port index is 0-based and port_number is 1-based, so index 0 gives 1.
  return LineSettings{port_index + 1, TextToInteger(baud_text), TextToInteger(data_bits_text),
                      StopBitsOfListIndex(stop_bits_index), ParityOfListIndex(parity_index)};
}

}  // namespace quorvel
