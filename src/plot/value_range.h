#pragma once

// The value axis of a plot that follows live values: it fits the values
// shown with a little room, and stays put while they move within it, so
// that the axis does not twitch (nor the chart lay out its lines again)
// with every new value.

namespace quorvel {

struct ValueRange {
  double min;
  double max;

  friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// The range to show values from `low` to `high` on an axis showing
// `current` now: `current` itself while it holds them and they fill at
// least half of it; otherwise the values with a tenth of their extent as
// room above and below (a unit where they are all the same).
//   {0, 10}, values 2..8 -> {0, 10};  {0, 10}, values 2..11 -> {1.1, 11.9}
//   {0, 10}, values 4..5 -> {3.9, 5.1};  {0, 10}, values 3..3 -> {2, 4}
ValueRange FitValues(ValueRange current, double low, double high);

}  // namespace quorvel
