// Units of the flight code. Inside, everything is SI (metres, seconds,
// radians, newtons); the cockpit's units (feet, knots, feet per minute,
// degrees) appear only at the edges, named in each field.
#pragma once

namespace flight {

inline constexpr double kFrameSeconds = 1.0 / 18.0;  // the simulator's panel frame
inline constexpr double kFramesPerSecond = 18.0;

inline constexpr double kMetresPerFoot = 0.3048;
inline constexpr double kMetresPerNauticalMile = 1852.0;
inline constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;
inline constexpr double kMetresPerSecondPerFpm = 0.3048 / 60.0;
inline constexpr double kGravity = 9.80665;        // m/s^2
inline constexpr double kSeaLevelDensity = 1.225;  // kg/m^3, standard atmosphere

inline constexpr double FeetToMetres(double ft) { return ft * kMetresPerFoot; }
inline constexpr double MetresToFeet(double m) { return m / kMetresPerFoot; }
inline constexpr double KnotsToMps(double kt) { return kt * kMetresPerSecondPerKnot; }
inline constexpr double MpsToKnots(double mps) { return mps / kMetresPerSecondPerKnot; }
inline constexpr double FpmToMps(double fpm) { return fpm * kMetresPerSecondPerFpm; }
inline constexpr double MpsToFpm(double mps) { return mps / kMetresPerSecondPerFpm; }

}  // namespace flight
