// Settings from scripts are checked where they enter the flight code; a bad
// one is refused with a message naming it, its value and what it may be.
#pragma once

#include <string>
#include <string_view>

namespace flight {

// Throws std::invalid_argument unless lo <= value <= hi (NaN is refused):
// "glide angle 12 degrees is outside 1 to 8 degrees".
void RequireRange(std::string_view what, double value, double lo, double hi, std::string_view unit);

// Throws std::invalid_argument unless the value is finite.
void RequireFinite(std::string_view what, double value, std::string_view unit);

// What the pilot's hands may ask of any aircraft (aircraft.h, limits.h): a
// finite heading and a vertical speed within kMostVerticalSpeedFpm either
// way; a dimmer position of kDimmerLowest to kDimmerHighest. Throw
// std::invalid_argument naming the value.
void RequireHandFlying(double headingDeg, double verticalSpeedFpm);
void RequireDimmerPosition(int position);

}  // namespace flight
