#include "bench/flight/tokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

#include "bench/flight/units.h"

namespace flight {
namespace {

FlightState Sample() {
  FlightState s;
  s.altitudeM = 914.4;  // 3,000 ft
  s.groundElevationM = 120.5;
  s.verticalSpeedMps = FpmToMps(-500.0);
  s.indicatedAirspeedKt = 87.6;
  s.onGround = false;
  s.nav.localizerValid = true;
  s.nav.localizerDeflection = 0.25;
  s.nav.glideSlopeValid = true;
  s.nav.glideSlopeDeflection = -0.5;
  s.autopilot.engaged = true;
  s.autopilot.glideSlopeCaptured = false;
  s.panelLights = true;
  return s;
}

TEST(Tokens, EachTokenTheGaugesReadComesFromTheState) {
  const FlightState s = Sample();
  struct Case {
    int32_t token;
    double value;
  };
  const Case cases[] = {{73, 914.4}, {2, 120.5 * 256.0}, {65, FpmToMps(-500.0) * 256.0},
                        {61, 87.6},  {40, 0.25 * 127.0}, {41, -0.5 * 127.0},
                        {44, 0.0},   {103, 1.0},         {60, 0.0},
                        {10, 1.0}};
  std::set<int32_t> listed;
  for (const TokenInfo& t : Tokens()) listed.insert(t.token);
  for (const Case& c : cases) {
    ASSERT_TRUE(TokenValue(s, c.token).has_value()) << c.token;
    EXPECT_DOUBLE_EQ(*TokenValue(s, c.token), c.value) << c.token;
    EXPECT_EQ(listed.count(c.token), 1u) << c.token;
  }
  EXPECT_EQ(listed.size(), std::size(cases));  // the table lists those and no other
  for (int32_t other : {0, 1, 3, 42, 74, 1000, -1}) EXPECT_FALSE(TokenValue(s, other)) << other;
}

// The panel turns the tokens into feet and feet per minute with its own
// factors; in these units they come out as the cockpit shows them.
TEST(Tokens, ThePanelsConversionsReadCockpitUnits) {
  FlightState s = Sample();
  for (double fpm : {-1500.0, -500.0, 0.0, 700.0}) {
    s.verticalSpeedMps = FpmToMps(fpm);
    EXPECT_NEAR(*TokenValue(s, token::kVerticalSpeed) / 1.30048, fpm, 1e-9) << fpm;
  }
  for (double feet : {200.5, 3000.5, 10000.5}) {
    s.altitudeM = FeetToMetres(feet);
    EXPECT_EQ(std::trunc(*TokenValue(s, token::kAltitude) * 3.28083989501312), std::trunc(feet));
  }
  // The radar altimeter: ground elevation in whole metres from 1/256 m.
  s.groundElevationM = 347.9;
  EXPECT_EQ(std::trunc(*TokenValue(s, token::kGroundElevation) / 256.0), 347.0);
}

// A receiver with its flag in view must not look centred: the needles rest
// at full scale, outside the NAV (60) and approach (30) windows and below
// the glide-slope capture bound (-5), so nothing is captured on no signal.
TEST(Tokens, FlaggedNeedlesReadFullScaleOutsideEveryWindow) {
  FlightState s = Sample();
  s.nav.localizerValid = false;
  s.nav.glideSlopeValid = false;
  struct Case {
    double locDeflection, gsDeflection;
    double course, glide;
  };
  const Case cases[] = {{1.0, -1.0, 127.0, -127.0},
                        {-1.0, 1.0, -127.0, -127.0},
                        {0.0, 0.0, 127.0, -127.0}};  // side unknown: right
  for (const Case& c : cases) {
    s.nav.localizerDeflection = c.locDeflection;
    s.nav.glideSlopeDeflection = c.gsDeflection;
    EXPECT_EQ(*TokenValue(s, token::kCourseDeviation), c.course);
    EXPECT_EQ(*TokenValue(s, token::kGlideSlopeDeviation), c.glide);
  }
  // A live needle beyond full scale stops there.
  s.nav.localizerValid = true;
  s.nav.glideSlopeValid = true;
  s.nav.localizerDeflection = -3.0;
  s.nav.glideSlopeDeflection = 2.0;
  EXPECT_EQ(*TokenValue(s, token::kCourseDeviation), -127.0);
  EXPECT_EQ(*TokenValue(s, token::kGlideSlopeDeviation), 127.0);
}

}  // namespace
}  // namespace flight
