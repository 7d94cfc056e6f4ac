/*
 * Tests that a Terrain built without a profile is level at zero, that a profile runs straight
 * between its points and holds its end heights beyond them, and that bad profiles throw
 * std::invalid_argument with a telling message. A last test gives a Model a runway and a rising
 * profile. It checks that each placement on final reads ground as the threshold elevation plus the
 * profile height, that the ground-elevation token carries it, and that placing the aircraft below
 * the ground throws.
 */
#include "bench/flight/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "bench/flight/model.h"
#include "bench/flight/tokens.h"

namespace flight {
namespace {

TEST(Terrain, FlatUnlessAProfileIsGiven) {
  const Terrain flat;
  EXPECT_TRUE(flat.flat());
  for (double d : {-5000.0, 0.0, 12000.0}) EXPECT_EQ(flat.HeightM(d), 0.0);
}

TEST(Terrain, ProfileIsStraightBetweenPointsAndLevelBeyond) {
  const Terrain ridge({{1000.0, 0.0}, {3000.0, 200.0}, {4000.0, 150.0}});
  struct Case {
    double distance, height;
  };
  // Worked: 2000 m lies halfway from 1000 m (0 m) to 3000 m (200 m), so it reads 100 m, and 3500 m
  // lies halfway from 200 to 150 m, so 175 m. Before the first point the height stays at 0 m, and
  // after the last it stays at 150 m.
  const Case cases[] = {{-2000.0, 0.0},  {1000.0, 0.0},   {2000.0, 100.0}, {3000.0, 200.0},
                        {3500.0, 175.0}, {4000.0, 150.0}, {9000.0, 150.0}};
  for (const Case& c : cases) EXPECT_NEAR(ridge.HeightM(c.distance), c.height, 1e-9) << c.distance;
  // With a top of 150 m over 2000 to 8000 m, 5000 m is halfway up and reads 75 m, while 1500 m
  // lies before the rise and reads 0.
  const Terrain rising = Terrain::RisingUnderApproach(150.0, 2000.0, 8000.0);
  EXPECT_EQ(rising.HeightM(1500.0), 0.0);
  EXPECT_NEAR(rising.HeightM(5000.0), 75.0, 1e-9);
  EXPECT_EQ(rising.HeightM(20000.0), 150.0);
}

TEST(Terrain, RefusesProfilesThatCannotBeGround) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* message;
    std::vector<TerrainPoint> profile;
  };
  // Each message is matched as a substring, so only its start is given; points are numbered from
  // 1, and an equal distance fails just as a falling one does.
  const Case cases[] = {
      {"terrain profile has no point", {}},
      {"terrain point 2 distance 1000 m does not lie beyond the point before it",
       {{1000.0, 0.0}, {1000.0, 50.0}}},
      {"terrain point 2 distance 500 m does not lie beyond", {{1000.0, 0.0}, {500.0, 50.0}}},
      {"terrain point 1 height 12000 m is outside -1000 to 9000 m", {{0.0, 12000.0}}},
      {"terrain point 1 distance nan m", {{nan, 0.0}}},
  };
  for (const Case& c : cases) {
    try {
      // Reaching the next line means the profile was accepted, which counts as a failure.
      Terrain t(c.profile);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A rise that starts and ends at the same distance throws.
  EXPECT_THROW(Terrain::RisingUnderApproach(100.0, 5000.0, 5000.0), std::invalid_argument);
  EXPECT_THROW(Terrain::RisingUnderApproach(5000.0, 1000.0, 5000.0), std::invalid_argument);
}

// The ground under the aircraft follows the runway: the profile is read
// along its extended centreline, from its threshold's elevation, and reaches
// the radar altimeter's tokens.
TEST(Terrain, GroundUnderTheAircraftFollowsTheRunway) {
  Model model;
  RunwaySpec runway;
  runway.courseDeg = 135.0;
  runway.thresholdElevationM = 250.0;
  model.SetRunway(runway);
  model.SetTerrain(Terrain::RisingUnderApproach(200.0, 2000.0, 10000.0));
  struct Case {
    double distance, offset, ground;
  };
  // Threshold at 250 m plus a 200 m rise from 2000 to 10000 m: 500 m reads 250, 6000 m (halfway)
  // reads 350, and 15000 m reads 450. The lateral offset leaves the ground unchanged, so -3000 m
  // still reads 350.
  const Case cases[] = {
      {500.0, 0.0, 250.0}, {6000.0, 0.0, 350.0}, {6000.0, -3000.0, 350.0}, {15000.0, 800.0, 450.0}};
  for (const Case& c : cases) {
    // Altitude is 900 m in every case, so height above ground is 900 minus the ground: 550 m at
    // 6000 m.
    model.PlaceOnFinal(c.distance, c.offset, 900.0, 100.0);
    const FlightState& s = model.State();
    EXPECT_NEAR(s.groundElevationM, c.ground, 1e-9) << c.distance;
    EXPECT_NEAR(s.heightAboveGroundM, 900.0 - c.ground, 1e-9) << c.distance;
    // At 256 per metre, 350 m of ground reads 89600, while the altitude token stays at 900
    // whatever the ground.
    EXPECT_NEAR(*TokenValue(s, token::kGroundElevation), c.ground * 256.0, 1e-6) << c.distance;
    EXPECT_EQ(*TokenValue(s, token::kAltitude), 900.0);
  }
  // Standing on the runway: wheels at the threshold's elevation.
  Placement standing;
  standing.onGround = true;
  // FromRunway(0, 0) gives the threshold's east and north; standing there on the ground puts the
  // wheels at the 250 m elevation.
  const EastNorth threshold = model.ils().FromRunway(0.0, 0.0);
  standing.eastM = threshold.eastM;
  standing.northM = threshold.northM;
  model.Place(standing);
  EXPECT_EQ(model.State().altitudeM, 250.0);
  EXPECT_EQ(model.State().heightAboveGroundM, 0.0);
  EXPECT_EQ(*TokenValue(model.State(), token::kOnGround), 1.0);
  // Under the ground is no place to be.
  EXPECT_THROW(model.PlaceOnFinal(9000.0, 0.0, 400.0, 100.0), std::invalid_argument);
}

}  // namespace
}  // namespace flight
