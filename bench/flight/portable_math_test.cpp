#include "bench/flight/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace flight::pm {
namespace {

// How many units in the last place `a` lies from `b`, the C library's value.
double Ulps(double a, double b) {
  const double m = std::fabs(b) > 1e-300 ? std::fabs(b) : 1e-300;
  return std::fabs(a - b) / (std::nextafter(m, INFINITY) - m);
}

// Within a few units in the last place of the C library, over the angles a
// flight meets (a few turns either way) and beyond.
TEST(PortableMath, SinCosTanFollowTheCLibraryAcrossTurns) {
  for (double x = -40.0; x <= 40.0; x += 0.001953125 * 3.0) {
    // Near a zero of sin or cos the absolute error is what counts.
    EXPECT_NEAR(Sin(x), std::sin(x), 2.5e-16) << x;
    EXPECT_NEAR(Cos(x), std::cos(x), 2.5e-16) << x;
    if (std::fabs(std::sin(x)) > 0.1) {
      EXPECT_LE(Ulps(Sin(x), std::sin(x)), 4.0) << x;
    }
    if (std::fabs(std::cos(x)) > 0.1) {
      EXPECT_LE(Ulps(Cos(x), std::cos(x)), 4.0) << x;
      EXPECT_LE(Ulps(Tan(x), std::tan(x)), 8.0) << x;
    }
  }
}

TEST(PortableMath, AtanAndAsinFollowTheCLibrary) {
  for (double x = -50.0; x <= 50.0; x += 0.00390625 * 1.7) {
    EXPECT_LE(Ulps(Atan(x), std::atan(x)), 4.0) << x;
  }
  for (double x = -1.0; x <= 1.0; x += 0.0009765625) {
    EXPECT_LE(Ulps(Asin(x), std::asin(x)), 4.0) << x;
  }
  EXPECT_EQ(Asin(1.5), kHalfPi);
  EXPECT_EQ(Asin(-1.5), -kHalfPi);
}

TEST(PortableMath, Atan2KeepsEveryQuadrantAndTheAxes) {
  struct Case {
    double y, x;
  };
  const Case cases[] = {{0, 1},      {1, 1},     {1, 0},      {1, -1},        {0, -1},
                        {-1, -1},    {-1, 0},    {-1, 1},     {3, 1e-9},      {-2, -1e9},
                        {1e-300, 1}, {5, -0.25}, {-0.7, 0.2}, {123.0, -456.0}};
  for (const Case& c : cases) {
    EXPECT_LE(Ulps(Atan2(c.y, c.x), std::atan2(c.y, c.x)), 4.0) << c.y << ", " << c.x;
  }
  EXPECT_EQ(Atan2(0.0, 0.0), 0.0);
  EXPECT_TRUE(std::isnan(Atan2(std::nan(""), 1.0)));
}

TEST(PortableMath, NonFiniteAnglesGiveNaN) {
  EXPECT_TRUE(std::isnan(Sin(INFINITY)));
  EXPECT_TRUE(std::isnan(Cos(std::nan(""))));
  EXPECT_TRUE(std::isnan(Sin(1e12)));
}

TEST(PortableMath, WrapsDegrees) {
  struct Case {
    double in, to360, to180;
  };
  const Case cases[] = {{0, 0, 0},        {360, 0, 0},           {-90, 270, -90},
                        {540, 180, -180}, {179.5, 179.5, 179.5}, {-180, 180, -180},
                        {725, 5, 5},      {-1e-20, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(WrapDegrees360(c.in), c.to360) << c.in;
    EXPECT_DOUBLE_EQ(WrapDegrees180(c.in), c.to180) << c.in;
    EXPECT_LT(WrapDegrees360(c.in), 360.0);
  }
}

}  // namespace
}  // namespace flight::pm
