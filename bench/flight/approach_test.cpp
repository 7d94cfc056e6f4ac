// The whole approach, closed loop and without the gauges: the aircraft
// starts ten miles out to one side, the autopilot flies HDG to intercept,
// and a stand-in for the flight-director panel arms the approach and sends
// what the panel sends at localizer and glide-slope capture. The aircraft
// must come down to 200 ft above the runway on the localizer and the glide
// slope, in calm air, in wind and over rising ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench/flight/reference_approach.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

// The worst seen on the stabilised stretch of the approach, from 1,000 ft
// above the runway down to 200 ft, where a pilot expects the needles
// centred and the speed steady.
struct Worst {
  double loc = 0.0;         // token 40
  double gs = 0.0;          // token 41
  double speedError = 0.0;  // knots from the approach speed
};

struct Outcome {
  ApproachLog log;
  Worst worst;
  FlightState last;
};

Outcome Fly(const ApproachSetup& setup) {
  Model model;
  Outcome out;
  const double gate = setup.runway.thresholdElevationM + FeetToMetres(1000.0);
  out.log = FlyReferenceApproach(model, setup, 200.0, 1200.0, [&](const Model& m) {
    const FlightState& s = m.State();
    if (s.altitudeM > gate) return;
    Worst& w = out.worst;
    w.loc = std::fmax(w.loc, std::fabs(*TokenValue(s, token::kCourseDeviation)));
    w.gs = std::fmax(w.gs, std::fabs(*TokenValue(s, token::kGlideSlopeDeviation)));
    w.speedError =
        std::fmax(w.speedError, std::fabs(s.indicatedAirspeedKt - setup.approachSpeedKt));
  });
  out.last = model.State();
  return out;
}

TEST(Approach, CapturesTheLocalizerThenTheGlideSlopeAndFliesDownTo200Feet) {
  const ApproachSetup setup;
  const Outcome o = Fly(setup);
  const ApproachLog& log = o.log;
  ASSERT_GE(log.localizerCapture, 0);
  ASSERT_GE(log.glideSlopeCapture, 0);
  ASSERT_GE(log.decisionHeight, 0) << "never came down to 200 ft";
  EXPECT_LT(log.localizerCapture, log.glideSlopeCapture);
  EXPECT_LE(log.glideSlopeCapture, log.glideSlopeTracked);
  EXPECT_LT(log.glideSlopeTracked, log.decisionHeight);
  // Captured where the panel's window says: within 30/127 of full scale.
  const FlightState& s = o.last;
  EXPECT_LT(o.worst.loc, 2.0);  // under 2 per cent of full scale
  EXPECT_LT(o.worst.gs, 2.0);
  EXPECT_LT(o.worst.speedError, 1.0);
  // At 200 ft: on the centreline, where the 3-degree path from the glide-slope
  // antenna 300 m past the threshold is 200 ft high, and stable.
  EXPECT_NEAR(s.crossTrackM, 0.0, 3.0);
  EXPECT_NEAR(s.altitudeM, FeetToMetres(200.0), 1.0);
  EXPECT_NEAR(s.distanceToThresholdM,
              FeetToMetres(200.0) / std::tan(3.0 * 3.14159265358979 / 180.0) - 300.0, 30.0);
  EXPECT_NEAR(std::remainder(s.headingDeg, 360.0), 0.0, 1.0);
  EXPECT_NEAR(MpsToFpm(s.verticalSpeedMps), -430.0, 40.0);  // 80 kt down a 3-degree path
  EXPECT_EQ(*TokenValue(s, token::kGlideSlopeCaptured), 1.0);
  EXPECT_EQ(*TokenValue(s, token::kOnGround), 0.0);
}

// The same approach in the conditions a pilot meets: wind from every side,
// another runway, another glide angle, rising ground, from the other side
// and from above the glide path.
TEST(Approach, HoldsTheBeamsInWindAndOnOtherRunways) {
  struct Case {
    const char* what;
    ApproachSetup setup;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change) {
    ApproachSetup s;
    change(s);
    cases.push_back({what, s});
  };
  add("crosswind from the left, 20 kt", [](ApproachSetup& s) { s.wind = {270.0, 20.0}; });
  add("crosswind from the right, 20 kt", [](ApproachSetup& s) { s.wind = {90.0, 20.0}; });
  add("headwind 25 kt", [](ApproachSetup& s) { s.wind = {0.0, 25.0}; });
  add("tailwind 10 kt", [](ApproachSetup& s) { s.wind = {180.0, 10.0}; });
  add("runway 045 at 1,500 m, wind 15 kt", [](ApproachSetup& s) {
    s.runway.courseDeg = 45.0;
    s.runway.thresholdElevationM = 1500.0;
    s.runway.thresholdEastM = -7000.0;
    s.runway.thresholdNorthM = 3000.0;
    s.wind = {10.0, 15.0};
  });
  add("3.5-degree path, long runway", [](ApproachSetup& s) {
    s.runway.glideAngleDeg = 3.5;
    s.runway.lengthM = 3500.0;
  });
  add("rising ground under the approach", [](ApproachSetup& s) {
    s.runway.courseDeg = 280.0;
    s.runway.thresholdElevationM = 120.0;
    s.terrain = Terrain::RisingUnderApproach(150.0, 2000.0, 9000.0);
  });
  add("from the right, intercepting at 45 degrees", [](ApproachSetup& s) {
    s.offsetM = 3000.0;
    s.interceptDeg = -45.0;
  });
  add("from 500 ft above the glide path",
      [](ApproachSetup& s) { s.altitudeAboveThresholdFt = 3700.0; });
  for (const Case& c : cases) {
    const Outcome o = Fly(c.setup);
    ASSERT_GE(o.log.decisionHeight, 0) << c.what;
    EXPECT_GE(o.log.glideSlopeTracked, 0) << c.what;
    EXPECT_LT(o.worst.loc, 4.0) << c.what;  // 3 per cent of full scale
    EXPECT_LT(o.worst.gs, 4.0) << c.what;
    EXPECT_LT(o.worst.speedError, 2.0) << c.what;
    EXPECT_NEAR(o.last.crossTrackM, 0.0, 3.0) << c.what;
    // The track over the ground lies along the runway, whatever the heading.
    const double trackError = std::remainder(o.last.trackDeg - c.setup.runway.courseDeg, 360.0);
    EXPECT_NEAR(trackError, 0.0, 1.0) << c.what;
    EXPECT_NEAR(o.last.heightAboveGroundM, FeetToMetres(200.0), 1.0) << c.what;
  }
}

// Over the rising ground the radar altimeter has work: the height above
// ground is less than the height above the runway until the ground falls
// back to the runway's level.
TEST(Approach, RadarHeightFollowsTheRisingGround) {
  ApproachSetup setup;
  setup.terrain = Terrain::RisingUnderApproach(150.0, 2000.0, 9000.0);
  Model model;
  double mostDifference = 0.0;
  FlyReferenceApproach(model, setup, 200.0, 1200.0, [&](const Model& m) {
    const FlightState& s = m.State();
    const double aboveRunway = s.altitudeM - setup.runway.thresholdElevationM;
    mostDifference = std::fmax(mostDifference, aboveRunway - s.heightAboveGroundM);
    EXPECT_NEAR(*TokenValue(s, token::kGroundElevation) / 256.0, s.groundElevationM, 1e-9);
  });
  EXPECT_NEAR(mostDifference, 150.0, 1e-6);
  EXPECT_NEAR(model.State().groundElevationM, 0.0, 1e-9);  // within 2 km: the runway's level
}

// The same settings and events give the same flight, bit for bit.
TEST(Approach, SameInputsFlyTheSameBits) {
  ApproachSetup setup;
  setup.wind = {250.0, 15.0};
  setup.terrain = Terrain::RisingUnderApproach(100.0, 3000.0, 7000.0);
  std::vector<FlightState> first;
  Model a;
  FlyReferenceApproach(a, setup, 200.0, 1200.0,
                       [&](const Model& m) { first.push_back(m.State()); });
  size_t i = 0;
  Model b;
  FlyReferenceApproach(b, setup, 200.0, 1200.0, [&](const Model& m) {
    ASSERT_LT(i, first.size());
    const FlightState& s = m.State();
    const double mine[] = {s.eastM,
                           s.northM,
                           s.altitudeM,
                           s.headingDeg,
                           s.trueAirspeedMps,
                           s.verticalSpeedMps,
                           s.throttle,
                           s.nav.localizerDeflection,
                           s.nav.glideSlopeDeflection};
    const FlightState& t = first[i++];
    const double theirs[] = {t.eastM,
                             t.northM,
                             t.altitudeM,
                             t.headingDeg,
                             t.trueAirspeedMps,
                             t.verticalSpeedMps,
                             t.throttle,
                             t.nav.localizerDeflection,
                             t.nav.glideSlopeDeflection};
    ASSERT_EQ(std::memcmp(mine, theirs, sizeof mine), 0) << "frame " << s.frame;
  });
  EXPECT_EQ(i, first.size());
}

}  // namespace
}  // namespace flight
