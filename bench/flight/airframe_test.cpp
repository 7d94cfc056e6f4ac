#include "bench/flight/airframe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bench/flight/laws.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

// Flies the airframe for `seconds` with these controls, calm air, flat sea-level ground.
void Fly(Airframe& a, const Controls& c, double seconds, double windEast = 0.0,
         double windNorth = 0.0) {
  const int frames = static_cast<int>(seconds * kFramesPerSecond);
  for (int i = 0; i < frames; ++i) a.Step(c, windEast, windNorth, 0.0, kFrameSeconds);
}

double IndicatedKt(const Airframe& a) { return MpsToKnots(a.IndicatedMps()); }

// The pilot's way to hold an airspeed at a fixed throttle: the flight path
// follows the speed (nose up when fast), as for a best-rate climb.
double ClimbHoldingSpeed(Airframe& a, double throttle, double speedKt, double seconds) {
  Controls c;
  c.throttle = throttle;
  double integral = 0.0;
  const int frames = static_cast<int>(seconds * kFramesPerSecond);
  for (int i = 0; i < frames; ++i) {
    const double error = IndicatedKt(a) - speedKt;
    integral += 0.004 * error * kFrameSeconds;
    c.pathRad = integral + 0.01 * error;
    a.Step(c, 0.0, 0.0, 0.0, kFrameSeconds);
  }
  return MpsToFpm(a.state().verticalSpeedMps);
}

TEST(Airframe, StandardAtmosphereDensity) {
  const Airframe a;
  struct Case {
    double altitude, ratio;
  };
  const Case cases[] = {
      {0.0, 1.0}, {1000.0, 0.9075}, {3000.0, 0.7423}, {5000.0, 0.6012}, {-300.0, 1.0292}};
  for (const Case& c : cases)
    EXPECT_NEAR(a.DensityRatio(c.altitude), c.ratio, 0.0005) << c.altitude;
  EXPECT_EQ(a.DensityRatio(20000.0), a.DensityRatio(6000.0));  // held at the ceiling
}

TEST(Airframe, TrimmedLevelFlightStaysLevel) {
  Airframe a;
  a.PlaceInAir(0.0, 0.0, 1000.0, 0.0, KnotsToMps(100.0));
  Controls c;
  c.throttle = a.state().power;
  Fly(a, c, 120.0);
  EXPECT_NEAR(a.state().altitudeM, 1000.0, 1.0);
  EXPECT_NEAR(MpsToKnots(a.state().tasMps), 100.0, 0.5);
  EXPECT_NEAR(a.state().northM, 120.0 * KnotsToMps(100.0), 20.0);
  EXPECT_NEAR(a.state().eastM, 0.0, 1e-6);
}

// A light piston single: cruise near 110 kt on some 85 per cent of its power,
// about 120 kt flat out at sea level, climbs near 700 ft/min at 70 to 80 kt.
TEST(Airframe, PerformanceOfALightPistonSingle) {
  const Airframe a;
  EXPECT_NEAR(MpsToKnots(a.StallMps()), 49.0, 1.0);
  const double cruise = a.LevelThrottle(KnotsToMps(110.0), FeetToMetres(2000.0));
  EXPECT_GT(cruise, 0.65);
  EXPECT_LT(cruise, 0.9);
  EXPECT_GT(a.LevelThrottle(KnotsToMps(130.0), 0.0), 1.0);  // beyond its top speed

  Airframe flatOut;
  flatOut.PlaceInAir(0.0, 0.0, 300.0, 0.0, KnotsToMps(90.0));
  Controls full;
  full.throttle = 1.0;
  Fly(flatOut, full, 300.0);
  EXPECT_GT(IndicatedKt(flatOut), 115.0);
  EXPECT_LT(IndicatedKt(flatOut), 126.0);

  for (double speed : {70.0, 75.0, 80.0}) {
    Airframe climb;
    climb.PlaceInAir(0.0, 0.0, 100.0, 0.0, KnotsToMps(speed));
    const double fpm = ClimbHoldingSpeed(climb, 1.0, speed, 60.0);
    EXPECT_GT(fpm, 620.0) << speed;
    EXPECT_LT(fpm, 850.0) << speed;
    EXPECT_NEAR(IndicatedKt(climb), speed, 1.0);
  }
  // Higher up the engine gives less: the same climb is slower at 8,000 ft.
  Airframe high;
  high.PlaceInAir(0.0, 0.0, FeetToMetres(8000.0), 0.0, KnotsToMps(75.0));
  EXPECT_LT(ClimbHoldingSpeed(high, 1.0, 75.0, 60.0), 450.0);
}

// At a fixed throttle, height and speed trade: a climb costs speed, a
// descent gains it, about as energy says.
TEST(Airframe, ClimbCostsSpeedAtFixedPower) {
  struct Case {
    double fpm;
    bool faster;
  };
  for (const Case c : {Case{500.0, false}, Case{-500.0, true}}) {
    Airframe a;
    a.PlaceInAir(0.0, 0.0, 1000.0, 0.0, KnotsToMps(100.0));
    Controls controls;
    controls.throttle = a.state().power;
    controls.pathRad = PathForVerticalSpeed(FpmToMps(c.fpm), a.state().tasMps);
    const double before = a.state().tasMps;
    Fly(a, controls, 20.0);
    const double after = a.state().tasMps;
    const double climbed = a.state().altitudeM - 1000.0;
    EXPECT_EQ(after > before, c.faster) << c.fpm;
    // Over 20 s the drag hardly changes: the kinetic energy lost or gained
    // is of the order of the potential energy gained or lost.
    const double kinetic = 0.5 * (after * after - before * before);
    EXPECT_LT(kinetic * climbed, 0.0);
    EXPECT_GT(std::fabs(kinetic), 0.3 * kGravity * std::fabs(climbed)) << c.fpm;
  }
}

TEST(Airframe, StandardRateTurnTakesTwoMinutes) {
  Airframe a;
  a.PlaceInAir(0.0, 0.0, 1000.0, 0.0, KnotsToMps(100.0));
  Controls c;
  c.throttle = a.state().power;
  c.bankRad = BankToHeading(0.0, 90.0, a.state().tasMps, 30.0);
  EXPECT_NEAR(c.bankRad / kRad, 15.6, 0.5);  // the bank of 3 degrees a second at 100 kt
  double turned = 0.0;
  double last = a.state().headingRad;
  int frames = 0;
  while (turned < 2.0 * 3.14159265358979323846 && frames < 18 * 300) {
    c.bankRad = BankToHeading(0.0, 90.0, a.state().tasMps, 30.0);
    a.Step(c, 0.0, 0.0, 0.0, kFrameSeconds);
    double step = a.state().headingRad - last;
    if (step < -3.0) step += 2.0 * 3.14159265358979323846;
    turned += step;
    last = a.state().headingRad;
    ++frames;
  }
  EXPECT_NEAR(frames / kFramesPerSecond, 121.0, 3.0);  // a second to roll in
}

// Asked to climb steeply with the engine idle, the aircraft zooms up, the
// wing stalls and the flight path falls away; held there, it settles into a
// descent at the wing's limit, the stall speed.
TEST(Airframe, TheWingLimitsTheClimbBelowTheStall) {
  Airframe a;
  a.PlaceInAir(0.0, 0.0, 1500.0, 0.0, KnotsToMps(90.0));
  Controls c;
  c.throttle = 0.0;
  c.pathRad = 20.0 * kRad;
  double slowest = 1e9;
  double highest = 0.0;
  for (int i = 0; i < 18 * 90; ++i) {
    a.Step(c, 0.0, 0.0, 0.0, kFrameSeconds);
    slowest = std::fmin(slowest, IndicatedKt(a));
    highest = std::fmax(highest, a.state().altitudeM);
  }
  EXPECT_GT(highest, 1540.0);  // the zoom
  EXPECT_GT(slowest, 30.0);    // below the 1 g stall only while pushing over
  EXPECT_NEAR(IndicatedKt(a), 49.0, 2.0);
  EXPECT_LT(a.state().verticalSpeedMps, -1.0);
  EXPECT_LT(a.state().altitudeM, 1350.0);
}

TEST(Airframe, WindCarriesTheAircraft) {
  struct Case {
    double windEast, windNorth;
    double trackDeg, groundSpeedKt;
  };
  const double w = KnotsToMps(20.0);
  const Case cases[] = {{0.0, -w, 0.0, 80.0},  // headwind
                        {0.0, w, 0.0, 120.0},  // tailwind
                        {w, 0.0, std::atan(0.2) / kRad, 100.0 * std::sqrt(1.04)}};
  for (const Case& c : cases) {
    Airframe a;
    a.PlaceInAir(0.0, 0.0, 1000.0, 0.0, KnotsToMps(100.0));
    Controls controls;
    controls.throttle = a.state().power;
    Fly(a, controls, 60.0, c.windEast, c.windNorth);
    const AirframeState& s = a.state();
    EXPECT_NEAR(std::atan2(s.groundEastMps, s.groundNorthMps) / kRad, c.trackDeg, 0.2);
    EXPECT_NEAR(MpsToKnots(std::hypot(s.groundEastMps, s.groundNorthMps)), c.groundSpeedKt, 0.5);
    EXPECT_NEAR(MpsToKnots(s.tasMps), 100.0, 0.5);  // the air's speed is the air's
    EXPECT_NEAR(s.eastM, 60.0 * c.windEast, 30.0);
  }
}

TEST(Airframe, TakesOffAtRotationSpeedAndBrakesToAStop) {
  Airframe a;
  a.PlaceOnGround(0.0, 0.0, 100.0, 0.0);
  Controls c;
  c.throttle = 1.0;
  c.pathRad = 5.0 * kRad;
  int frames = 0;
  while (a.state().onGround && frames < 18 * 60) {
    a.Step(c, 0.0, 0.0, 100.0, kFrameSeconds);
    ++frames;
  }
  ASSERT_FALSE(a.state().onGround);
  EXPECT_NEAR(IndicatedKt(a), 55.0, 1.0);
  EXPECT_GT(a.state().northM, 200.0);  // a light single's ground roll
  EXPECT_LT(a.state().northM, 400.0);
  Fly(a, c, 20.0);
  EXPECT_GT(a.state().altitudeM, 110.0);

  Airframe rolling;
  rolling.PlaceOnGround(0.0, 0.0, 0.0, 0.0);
  Controls roll;
  roll.throttle = 1.0;
  Fly(rolling, roll, 15.0);  // no rotation asked: it stays down
  ASSERT_TRUE(rolling.state().onGround);
  const double start = rolling.state().northM;
  roll.throttle = 0.0;
  roll.brakes = true;
  Fly(rolling, roll, 30.0);
  EXPECT_EQ(rolling.state().rollMps, 0.0);
  EXPECT_LT(rolling.state().northM - start, 250.0);
}

TEST(Airframe, TouchdownPutsTheWheelsOnTheGround) {
  Airframe a;
  a.PlaceInAir(0.0, 0.0, 30.0, 0.0, KnotsToMps(70.0));
  Controls c;
  c.throttle = 0.2;
  c.pathRad = PathForVerticalSpeed(FpmToMps(-400.0), a.state().tasMps);
  Fly(a, c, 25.0);
  ASSERT_TRUE(a.state().onGround);
  EXPECT_EQ(a.state().altitudeM, 0.0);
  EXPECT_EQ(a.state().verticalSpeedMps, 0.0);
  EXPECT_NEAR(MpsToFpm(a.state().touchdownVerticalSpeedMps), -400.0, 40.0);
  EXPECT_GT(a.state().rollMps, KnotsToMps(55.0));
}

}  // namespace
}  // namespace flight
