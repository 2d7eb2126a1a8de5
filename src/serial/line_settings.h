#pragma once

// The five line settings the port is opened with, and the ranges the port
// keeps them in.

#include <algorithm>
#include <string_view>

namespace quorvel {

enum class StopBits { kOne, kOneAndHalf, kTwo };
enum class Parity { kNone, kOdd, kEven, kMark, kSpace };

struct LineSettings {
  int port_number = 1;    // n of COMn, 1 for the first port
  int baud_rate = 19200;  // bits per second
  int data_bits = 8;      // bits per character
  StopBits stop_bits = StopBits::kOne;
  Parity parity = Parity::kNone;

  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The settings as the port stores them: a port number below 1 becomes 1, a
// negative baud rate 0; data bits stay as given (the open rejects what the
// driver cannot do). {-5, -3, 9, ...} -> {1, 0, 9, ...}
constexpr LineSettings ClampLineSettings(LineSettings settings) {
  settings.port_number = std::max(settings.port_number, 1);
  settings.baud_rate = std::max(settings.baud_rate, 0);
  return settings;
}

// The settings the five lists of the port group stand for: port number =
// port index + 1, baud rate and data bits = the integer value of the chosen
// entry's text (TextToInteger; an empty text gives 0), stop bits by the
// index into 1, 1.5, 2 and parity by the index into none, odd, even, mark,
// space, an index below the first entry giving the first and one past the
// last the last. No list selected is index -1. The port number is not
// clamped: the port does that when it stores it.
// (6, "115200", "7", 2, 2) -> {7, 115200, 7, kTwo, kEven}
LineSettings LineSettingsFromLists(int port_index, std::string_view baud_text, std::string_view data_bits_text,
                                   int stop_bits_index, int parity_index);

}  // namespace quorvel
