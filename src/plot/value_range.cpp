#include "plot/value_range.h"

namespace quorvel {
namespace {

constexpr double kRoom = 0.1;       // of the values' extent, above and below
constexpr double kLeastFill = 0.5;  // of the axis, that the values fill before it narrows

}  // namespace

ValueRange FitValues(ValueRange current, double low, double high) {
  const bool holds = current.min <= low && high <= current.max;
  if (holds && high - low >= kLeastFill * (current.max - current.min)) return current;
  const double room = high > low ? (high - low) * kRoom : 1.0;
  return {low - room, high + room};
}

}  // namespace quorvel
