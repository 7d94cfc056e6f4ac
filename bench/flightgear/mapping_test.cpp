/*
 * Tests that a frame of FlightGear becomes the bench's FlightState in the bench's senses and
 * units. Each test starts from a FakeFlightGear loaded with a Cessna on final, changes a few
 * properties, and reads the whole frame back in FramePaths order. The answers pass through
 * ParseSample and FillState, and the test checks the state, its tokens or the FlightGearError
 * thrown. The KSFO 28L approach is read once for the whole suite from nav data written to a
 * temporary folder.
 */
#include "bench/flightgear/mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/flight/tokens.h"
#include "bench/flight/units.h"
#include "bench/flightgear/fake_flightgear.h"
#include "bench/flightgear/property_client.h"

namespace flightgear {
namespace {

// The answers a real FlightGear gave for the frame, by path.
std::vector<std::string> Answers(const std::vector<std::pair<std::string, std::string>>& changes) {
  // Unchanged properties keep the on-final values, so each test states only what it varies; values
  // are collected in FramePaths order because ParseSample matches answers to properties by
  // position.
  FakeFlightGear tree;
  LoadCessnaOnFinal(tree);
  for (const auto& [path, value] : changes) tree.Set(path, value);
  std::vector<std::string> values;
  for (const std::string& path : FramePaths()) values.push_back(tree.Value(path));
  return values;
}

class Mapping : public testing::Test {
 protected:
  // Reading the gzip data files once per suite, rather than per test, keeps the tests quick; every
  // test shares this Approach, and TearDownTestSuite frees it.
  static void SetUpTestSuite() {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "mapping";
    WriteKsfoNavData(folder);
    approach_ = new Approach(FindIls(folder / "Navaids" / "nav.dat.gz", 109.55, 37.55, -122.22),
                             FindRunway(folder / "Airports" / "apt.dat.gz", "KSFO", "28L"));
  }
  static void TearDownTestSuite() { delete approach_; }

  // A fresh state each call, so no test sees another's frame count or autopilot.
  flight::FlightState Fill(const std::vector<std::pair<std::string, std::string>>& changes) {
    flight::FlightState state;
    FillState(ParseSample(Answers(changes)), *approach_, kCessna172p, state);
    return state;
  }
  static Approach* approach_;
};
Approach* Mapping::approach_ = nullptr;

// Equal counts and no repeated path let a single request hold the whole frame with one answer per
// property.
TEST_F(Mapping, EveryFrameIsOneRequestOfDistinctProperties) {
  const std::vector<std::string>& paths = FramePaths();
  ASSERT_EQ(paths.size(), FrameProperties().size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    for (std::size_t j = i + 1; j < paths.size(); ++j) EXPECT_NE(paths[i], paths[j]);
  }
}

TEST_F(Mapping, NeedlesAreNegatedIntoTheBenchsSense) {
  struct Case {
    const char* what;
    const char* locNeedle;  // FlightGear's: + the course lies right
    const char* gsNeedle;   // FlightGear's: + the path lies above
    double token40;         // + the aircraft right of course
    double token41;         // + the aircraft above the path
  };
  // The token is the needle times -127: a localizer needle of 0.5 gives -63.5, a glide-slope
  // needle of -1 gives 127.
  const Case cases[] = {
      {"left of course, below the path", "0.5", "0.25", -63.5, -31.75},
      {"right of course, above the path", "-0.2", "-0.1", 25.4, 12.7},
      {"centred", "0", "0", 0.0, 0.0},
      {"pinned at full scale", "1", "-1", -127.0, 127.0},
  };
  for (const Case& c : cases) {
    const flight::FlightState s =
        Fill({{"/instrumentation/nav/heading-needle-deflection-norm", c.locNeedle},
              {"/instrumentation/nav/gs-needle-deflection-norm", c.gsNeedle}});
    EXPECT_TRUE(s.nav.localizerValid) << c.what;
    EXPECT_TRUE(s.nav.glideSlopeValid) << c.what;
    EXPECT_DOUBLE_EQ(*flight::TokenValue(s, flight::token::kCourseDeviation), c.token40) << c.what;
    EXPECT_DOUBLE_EQ(*flight::TokenValue(s, flight::token::kGlideSlopeDeviation), c.token41)
        << c.what;
  }
}

TEST_F(Mapping, FlagsPutTheNeedlesWhereNoWindowCaptures) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> changes;
    bool localizer;
    bool glideSlope;
  };
  // Each case breaks one condition; the last two break only the glide slope, so the localizer
  // stays valid.
  const Case cases[] = {
      {"out of range", {{"/instrumentation/nav/in-range", "false"}}, false, false},
      {"tuned to a VOR", {{"/instrumentation/nav/nav-loc", "false"}}, false, false},
      {"another station", {{"/instrumentation/nav/nav-id", "IGWQ"}}, false, false},
      {"glide slope out of range", {{"/instrumentation/nav/gs-in-range", "false"}}, true, false},
      {"no glide slope", {{"/instrumentation/nav/has-gs", ""}}, true, false},
  };
  for (const Case& c : cases) {
    const flight::FlightState s = Fill(c.changes);
    EXPECT_EQ(s.nav.localizerValid, c.localizer) << c.what;
    EXPECT_EQ(s.nav.glideSlopeValid, c.glideSlope) << c.what;
    if (!c.localizer) {
      // The aircraft is south of the final approach, left of the course.
      EXPECT_LT(s.crossTrackM, 0.0);
      EXPECT_EQ(*flight::TokenValue(s, flight::token::kCourseDeviation), -127.0) << c.what;
    }
    if (!c.glideSlope) {
      EXPECT_EQ(*flight::TokenValue(s, flight::token::kGlideSlopeDeviation), -127.0) << c.what;
    }
  }
}

TEST_F(Mapping, HeightsAreThoseOfTheWheels) {
  const flight::FlightState air = Fill({});
  // The wheels hang 53.8 in, about 1.367 m, below the reference point.
  const double wheels = (38.5 + 15.3) * 0.0254;
  EXPECT_NEAR(air.altitudeM, 2017.5 * 0.3048 - wheels, 1e-9);
  EXPECT_NEAR(air.heightAboveGroundM, 2018.3 * 0.3048 - wheels, 1e-9);
  // The ground lies 2017.5 - 2018.3 = -0.8 ft, and the token carries that times 256.
  EXPECT_EQ(*flight::TokenValue(air, flight::token::kGroundElevation), -0.8 * 256.0);
  EXPECT_EQ(*flight::TokenValue(air, flight::token::kOnGround), 0.0);
  // 4.483 ft is the wheels' 1.367 m, so the wheels touch the ground while one gear reports weight
  // on wheels.
  const flight::FlightState ground = Fill({{"/position/altitude-agl-ft", "4.483"},
                                           {"/gear/gear[2]/wow", "true"},
                                           {"/velocities/vertical-speed-fps", "-2.5"}});
  EXPECT_NEAR(ground.heightAboveGroundM, 0.0, 0.01);
  EXPECT_EQ(*flight::TokenValue(ground, flight::token::kOnGround), 1.0);
  // Vertical speed goes to metres a second, then times 256: -2.5 ft/s gives about -195.1.
  EXPECT_NEAR(*flight::TokenValue(ground, flight::token::kVerticalSpeed), -2.5 * 0.3048 * 256.0,
              1e-9);
}

TEST_F(Mapping, PositionSpeedsAndLightsAreInTheBenchsUnits) {
  const flight::FlightState s = Fill({{"/controls/lighting/panel-norm", "0.5"},
                                      {"/orientation/heading-deg", "-32"},
                                      {"/velocities/vertical-speed-fps", "-7.5"}});
  EXPECT_NEAR(s.distanceToThresholdM, 8 * 1852.0, 1.0);
  EXPECT_NEAR(s.crossTrackM, -1500.0, 20.0);  // from the localizer's line
  // A heading of -32 degrees is brought into 0 to 360 as 328.
  EXPECT_EQ(s.headingDeg, 328.0);
  EXPECT_EQ(*flight::TokenValue(s, flight::token::kAirspeed), 90.0);
  EXPECT_NEAR(s.trueAirspeedMps, flight::KnotsToMps(92.7), 1e-9);
  // The flight path is asin(vertical speed / true airspeed): -2.286 m/s over 47.69 m/s (92.7 kt)
  // gives about -2.75 degrees.
  EXPECT_NEAR(s.flightPathDeg, std::asin(7.5 * 0.3048 / flight::KnotsToMps(92.7)) * -180.0 / M_PI,
              1e-9);
  EXPECT_TRUE(s.panelLights);
  EXPECT_EQ(s.panelLightLevel, 3);
}

TEST_F(Mapping, SaysWhichPropertyItCannotRead) {
  auto failure = [](const std::vector<std::pair<std::string, std::string>>& changes) {
    try {
      ParseSample(Answers(changes));
    } catch (const FlightGearError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // An empty answer for a property the c172p with JSBSim must have is treated as missing, and the
  // message names the aircraft the bench expects.
  EXPECT_EQ(failure({{"/fdm/jsbsim/velocities/vtrue-kts", ""}}),
            "FlightGear gives no /fdm/jsbsim/velocities/vtrue-kts: is it flying the c172p with "
            "JSBSim?");
  EXPECT_EQ(failure({{"/position/altitude-ft", "nan"}}),
            "FlightGear gives /position/altitude-ft = \"nan\", not a number");
  EXPECT_EQ(failure({{"/gear/gear[1]/wow", "maybe"}}),
            "FlightGear gives /gear/gear[1]/wow = \"maybe\", not true or false");
  // Three empty answers, far fewer than FrameProperties, must throw as well.
  EXPECT_THROW(ParseSample(std::vector<std::string>(3)), FlightGearError);
}

}  // namespace
}  // namespace flightgear
