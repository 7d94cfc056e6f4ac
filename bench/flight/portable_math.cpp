#include "bench/flight/portable_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace flight::pm {
namespace {

constexpr double InverseFactorial(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;  // exact: 17! < 2^53
  return 1.0 / f;
}

// pi/2 in two parts: the first has few enough bits that k times it is exact
// for every k the reduction meets, the second carries the rest.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 2.0 / kPi;
// Beyond this the reduction would lose its exactness; flight never gets near.
constexpr double kLargestAngle = 1.0e9;

// sin and cos of r in [-pi/4, pi/4] by their Taylor series, evaluated in
// powers of r squared; the first term left out is below 1e-18.
double SinKernel(double r) {
  const double z = r * r;
  double p = InverseFactorial(17);
  p = -InverseFactorial(15) + z * p;
  p = InverseFactorial(13) + z * p;
  p = -InverseFactorial(11) + z * p;
  p = InverseFactorial(9) + z * p;
  p = -InverseFactorial(7) + z * p;
  p = InverseFactorial(5) + z * p;
  p = -InverseFactorial(3) + z * p;
  return r + r * z * p;
}

double CosKernel(double r) {
  const double z = r * r;
  double p = InverseFactorial(16);
  p = -InverseFactorial(14) + z * p;
  p = InverseFactorial(12) + z * p;
  p = -InverseFactorial(10) + z * p;
  p = InverseFactorial(8) + z * p;
  p = -InverseFactorial(6) + z * p;
  p = InverseFactorial(4) + z * p;
  p = -InverseFactorial(2) + z * p;
  return 1.0 + z * p;
}

// x = k * pi/2 + r with |r| <= pi/4; returns k modulo 4.
int Reduce(double x, double& r) {
  const double q = x * kTwoOverPi;
  const auto k = static_cast<int64_t>(q >= 0.0 ? q + 0.5 : q - 0.5);
  const auto kd = static_cast<double>(k);
  r = (x - kd * kHalfPiHigh) - kd * kHalfPiLow;
  return static_cast<int>(k & 3);
}

// atan of x in [0, 1]: two half-angle steps bring it below tan(pi/16),
// where the series converges fast.
double AtanUnit(double x) {
  for (int i = 0; i < 2; ++i) x = x / (1.0 + std::sqrt(1.0 + x * x));
  const double z = x * x;
  double p = 1.0 / 23.0;
  for (int n = 21; n >= 1; n -= 2) p = 1.0 / n - z * p;
  return 4.0 * (x * p);
}

}  // namespace

double Sin(double radians) {
  if (!(std::fabs(radians) < kLargestAngle)) return std::numeric_limits<double>::quiet_NaN();
  double r = 0.0;
  switch (Reduce(radians, r)) {
    case 0: return SinKernel(r);
    case 1: return CosKernel(r);
    case 2: return -SinKernel(r);
    default: return -CosKernel(r);
  }
}

double Cos(double radians) {
  if (!(std::fabs(radians) < kLargestAngle)) return std::numeric_limits<double>::quiet_NaN();
  double r = 0.0;
  switch (Reduce(radians, r)) {
    case 0: return CosKernel(r);
    case 1: return -SinKernel(r);
    case 2: return -CosKernel(r);
    default: return SinKernel(r);
  }
}

double Tan(double radians) { return Sin(radians) / Cos(radians); }

double Atan(double x) {
  if (std::isnan(x)) return x;
  const double a = std::fabs(x);
  const double t = a <= 1.0 ? AtanUnit(a) : kHalfPi - AtanUnit(1.0 / a);
  return x < 0.0 ? -t : t;
}

double Atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0 && y == 0.0) return 0.0;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  // The angle from the nearer axis, so that the ratio stays within [0, 1].
  double a = ay <= ax ? AtanUnit(ay / ax) : kHalfPi - AtanUnit(ax / ay);
  if (x < 0.0) a = kPi - a;
  return y < 0.0 ? -a : a;
}

double Asin(double x) {
  if (std::isnan(x)) return x;
  if (x >= 1.0) return kHalfPi;
  if (x <= -1.0) return -kHalfPi;
  return Atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

double Sqrt(double x) { return x > 0.0 ? std::sqrt(x) : 0.0; }

double WrapDegrees360(double degrees) {
  double d = degrees - 360.0 * std::floor(degrees / 360.0);
  if (d >= 360.0) d -= 360.0;  // a tiny negative input rounds up to 360
  return d;
}

double WrapDegrees180(double degrees) { return WrapDegrees360(degrees + 180.0) - 180.0; }

}  // namespace flight::pm
