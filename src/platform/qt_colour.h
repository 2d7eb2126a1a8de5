#pragma once

// The program's colour values (engine/colour.h: 0x00BBGGRR) as Qt's.

#include <QColor>
#include <cstdint>

namespace quorvel {

// 0x000000FF -> red. The top byte (kNoFill) is not looked at: the caller
// decides what "no colour" means where it draws.
inline QColor ToQColor(std::uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace quorvel
