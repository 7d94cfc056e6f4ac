#include "bench/flight/terrain.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>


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
  const Case cases[] = {{-2000.0, 0.0}, {1000.0, 0.0},    {2000.0, 100.0}, {3000.0, 200.0},
                        {3500.0, 175.0}, {4000.0, 150.0}, {9000.0, 150.0}};
  for (const Case& c : cases) EXPECT_NEAR(ridge.HeightM(c.distance), c.height, 1e-9) << c.distance;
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
      Terrain t(c.profile);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(Terrain::RisingUnderApproach(100.0, 5000.0, 5000.0), std::invalid_argument);
  EXPECT_THROW(Terrain::RisingUnderApproach(5000.0, 1000.0, 5000.0), std::invalid_argument);
}

}  // namespace
}  // namespace flight
