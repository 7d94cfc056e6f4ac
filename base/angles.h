// Angles: the radians in one degree, for everyone who turns degrees into
// radians (the aircraft, FlightGear's mapping, the gauges' artwork).
#pragma once

namespace base {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kDegree = kPi / 180.0;  // radians in one degree

}  // namespace base
