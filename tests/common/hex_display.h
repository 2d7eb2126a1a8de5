#pragma once

// Received bytes as the log shows them in hexadecimal display: "%02X " for
// each byte, line breaks aside.

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvel::test {

inline std::string HexDisplay(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  char group[4];
  for (unsigned char byte : bytes) {
    std::snprintf(group, sizeof group, "%02X ", byte);
    text += group;
  }
  return text;
}

}  // namespace quorvel::test
