#pragma once

// How often the window shows what changed, at the most: one display refresh.
// The log repaints, the counters update and a long task lets events run at
// most once per frame.

namespace quorvel {

inline constexpr int kFrameMs = 16;

}  // namespace quorvel
