// Trigonometry that gives the same bits on every build of the bench.
//
// The aircraft must fly the same flight, bit for bit, natively on x86-64 and
// as the 32-bit Windows program under Wine: its trace is compared byte for
// byte. The C libraries of the two builds compute sin, cos and atan2
// differently in the last bit, and such a bit grows into a different flight
// after a few thousand frames. So the flight code uses only these functions,
// built from +, -, *, / and sqrt, which IEEE 754 rounds exactly, and the
// library is compiled so that every double operation is one SSE2 instruction
// (no x87 extended precision, no fused multiply-add): see CMakeLists.txt.
//
// Accuracy: within 4 units in the last place of the C library's results over
// the ranges flight needs (angles of a few turns, any ratio for Atan2).
#pragma once

#include "base/angles.h"

namespace flight::pm {

using base::kDegree;  // radians in one degree
using base::kPi;
inline constexpr double kHalfPi = kPi / 2.0;
inline constexpr double kTwoPi = 2.0 * kPi;

double Sin(double radians);
double Cos(double radians);
double Tan(double radians);
// Principal value, in (-pi/2, pi/2).
double Atan(double x);
// Angle of the point (x, y), in (-pi, pi]; 0 for the origin.
double Atan2(double y, double x);
// For x in [-1, 1]; values beyond are taken as -1 or 1.
double Asin(double x);
// IEEE square root (exact on every build); 0 for negative input.
double Sqrt(double x);

// An angle in degrees brought into [0, 360).
double WrapDegrees360(double degrees);
// An angle in degrees brought into [-180, 180).
double WrapDegrees180(double degrees);

}  // namespace flight::pm
