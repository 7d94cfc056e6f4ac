// The inner loop against a small aeroplane of its own: roll rate follows
// the aileron, the flight path follows the angle of attack that the pitch
// attitude gives, and the elevator moves the pitch rate, with FlightGear's
// signs (aileron + rolls right, elevator + pushes the nose down) and an
// elevator the aeroplane needs just to fly level. A sign turned the wrong
// way, or gains that make it oscillate, show here as a bank or a path
// that is never reached.
#include "bench/flightgear/inner_loop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace flightgear {
namespace {

struct Aeroplane {
  Attitude a;
  double trimElevator = 0.08;  // it flies level with this much push: nose heavy or slow
  void Step(const Surfaces& s, double dt) {
    // Roll: the rate follows 60 deg/s per unit of aileron with a lag of 0.3 s.
    a.rollRateDegps += (60.0 * s.aileron - a.rollRateDegps) * dt / 0.3;
    a.bankDeg += a.rollRateDegps * dt;
    // Pitch: the elevator away from trim drives the pitch rate, the angle
    // of attack damps it (short period, about 1.5 s).
    const double alpha = a.pitchDeg - a.flightPathDeg;
    const double pitchAccel =
        -80.0 * (s.elevator - trimElevator) - 4.0 * (alpha - 3.0) - 3.0 * a.pitchRateDegps;
    a.pitchRateDegps += pitchAccel * dt;
    a.pitchDeg += a.pitchRateDegps * dt;
    // The path bends towards the pitch less the trimmed angle of attack.
    a.flightPathDeg += (a.pitchDeg - 3.0 - a.flightPathDeg) * dt / 1.2;
  }
};

TEST(InnerLoop, FliesTheBankAndPathItIsAskedFor) {
  struct Case {
    const char* what;
    double bank;
    double path;
    double frameS;  // FlightGear's frame as the loop sees it
  };
  const Case cases[] = {
      {"level", 0.0, 0.0, 1.0 / 30.0},
      {"right turn, descending on a glide path", 20.0, -3.0, 1.0 / 30.0},
      {"left turn, climbing", -25.0, 4.0, 1.0 / 30.0},
      {"FlightGear's frames of 0.1 s", 15.0, -3.0, 0.1},
      {"FlightGear's frames of 0.2 s", -15.0, -3.0, 0.2},
      {"FlightGear's frames of 0.3 s (in a window, software rendering)", 15.0, -3.0, 0.3},
  };
  for (const Case& c : cases) {
    Aeroplane plane;
    InnerLoop loop;
    Surfaces last;
    double worstBankOver = 0.0;
    const int steps = static_cast<int>(40.0 / c.frameS);
    for (int i = 0; i < steps; ++i) {
      const Surfaces s = loop.Fly(c.bank, c.path, plane.a, c.frameS);
      ASSERT_LE(std::fabs(s.aileron), 0.5) << c.what;
      ASSERT_LE(std::fabs(s.elevator), 0.6) << c.what;
      // FlightGear moves the controls a frame after the frame they were
      // worked out from, and flies that frame with them.
      plane.Step(last, c.frameS);
      last = s;
      const double over = c.bank >= 0.0 ? plane.a.bankDeg - c.bank : c.bank - plane.a.bankDeg;
      if (over > worstBankOver) worstBankOver = over;
    }
    EXPECT_NEAR(plane.a.bankDeg, c.bank, 0.5) << c.what;
    EXPECT_NEAR(plane.a.flightPathDeg, c.path, 0.3) << c.what;
    EXPECT_NEAR(plane.a.pitchRateDegps, 0.0, 0.2) << c.what;
    EXPECT_LT(worstBankOver, 5.0) << c.what << ": overshoots the bank";
  }
}

TEST(InnerLoop, FirstMovesTheControlsTheRightWay) {
  const Attitude level{0.0, 3.0, 0.0, 0.0, 0.0};
  InnerLoop loop;
  const Surfaces right = loop.Fly(20.0, 0.0, level, 0.05);
  EXPECT_GT(right.aileron, 0.0);
  loop.Reset();
  const Surfaces climb = loop.Fly(0.0, 5.0, level, 0.05);
  EXPECT_LT(climb.elevator, 0.0) << "nose up is negative elevator";
  loop.Reset();
  const Surfaces descend = loop.Fly(0.0, -5.0, level, 0.05);
  EXPECT_GT(descend.elevator, 0.0);
}

}  // namespace
}  // namespace flightgear
