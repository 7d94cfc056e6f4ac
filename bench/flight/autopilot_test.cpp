// The autopilot, flown in the bench's model and driven by key events only,
// as the panel drives it.
#include "bench/flight/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bench/flight/key_events.h"
#include "bench/flight/model.h"
#include "bench/flight/portable_math.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

using Events = std::vector<std::pair<uint32_t, int32_t>>;

void Send(Model& m, const Events& events) {
  for (const auto& [id, value] : events) ASSERT_TRUE(m.KeyEvent(id, value)) << std::hex << id;
}

// Runs `seconds`, calling `check` after every frame.
void Fly(Model& m, double seconds, const std::function<void(const FlightState&)>& check = {}) {
  const auto frames = static_cast<int>(seconds * kFramesPerSecond);
  for (int i = 0; i < frames; ++i) {
    m.Step();
    if (check) check(m.State());
  }
}

double Feet(const FlightState& s) { return MetresToFeet(s.altitudeM); }
double Fpm(const FlightState& s) { return MpsToFpm(s.verticalSpeedMps); }

// Level at `feet`, `knots`, heading `headingDeg`, far from the runway's ILS.
Model Level(double feet, double knots, double headingDeg = 0.0) {
  Model m;
  Placement p;
  p.eastM = 60000.0;
  p.northM = 60000.0;
  p.altitudeM = FeetToMetres(feet);
  p.headingDeg = headingDeg;
  p.airspeedKt = knots;
  m.Place(p);
  return m;
}

TEST(Autopilot, KeyEventsSwitchTheModesTheyName) {
  using namespace event;
  struct Case {
    const char* what;
    Events events;
    LateralMode lateral;
    VerticalMode vertical;
  };
  const auto L = LateralMode::kWingsLevel;
  const auto P = VerticalMode::kPathHold;
  const Case cases[] = {
      {"nothing", {}, L, P},
      {"HDG", {{kHeadingOn, 0}}, LateralMode::kHeading, P},
      {"HDG then off", {{kHeadingOn, 0}, {kHeadingOff, 0}}, L, P},
      {"NAV wins over HDG", {{kHeadingOn, 0}, {kNavOn, 0}}, LateralMode::kNav, P},
      {"APPR wins over NAV", {{kNavOn, 0}, {kApproachOn, 0}}, LateralMode::kApproach, P},
      {"APPR off", {{kApproachOn, 0}, {kApproachOff, 0}}, L, P},
      {"REV wins over APPR", {{kApproachOn, 0}, {kBackCourseOn, 0}}, LateralMode::kBackCourse, P},
      {"REV set 1", {{kBackCourseSet, 1}}, LateralMode::kBackCourse, P},
      {"REV set 0", {{kBackCourseOn, 0}, {kBackCourseSet, 0}}, L, P},
      {"REV off", {{kBackCourseOn, 0}, {kBackCourseOff, 0}}, L, P},
      {"GA", {{kHeadingOn, 0}, {kGoAroundOn, 0}}, LateralMode::kGoAround, VerticalMode::kGoAround},
      {"GA off", {{kGoAroundOn, 0}, {kGoAroundOff, 0}}, L, P},
      {"ALT hold", {{kAltitudeHoldOn, 0}}, L, VerticalMode::kAltitudeHold},
      {"ALT set 1", {{kAltitudeHoldSet, 1}}, L, VerticalMode::kAltitudeHold},
      {"ALT set 0", {{kAltitudeHoldOn, 0}, {kAltitudeHoldSet, 0}}, L, P},
      {"ALT off", {{kAltitudeHoldOn, 0}, {kAltModeOff, 0}}, L, P},
      {"altitude hold off", {{kAltitudeHoldOn, 0}, {kAltitudeHoldOff, 0}}, L, P},
      {"VS", {{kVerticalSpeedHoldOn, 0}}, L, VerticalMode::kVerticalSpeed},
      {"VS with ALT: capture armed",
       {{kVerticalSpeedHoldOn, 0}, {kAltitudeHoldOn, 0}},
       L,
       VerticalMode::kVerticalSpeed},
      {"VS off", {{kVerticalSpeedHoldOn, 0}, {kVerticalSpeedHoldOff, 0}}, L, P},
      {"GA then VS",
       {{kGoAroundOn, 0}, {kVerticalSpeedHoldOn, 0}},
       LateralMode::kGoAround,
       VerticalMode::kVerticalSpeed},
  };
  for (const Case& c : cases) {
    Model m = Level(3000.0, 100.0);
    Send(m, c.events);
    EXPECT_EQ(m.State().autopilot.lateral, c.lateral) << c.what;
    EXPECT_EQ(m.State().autopilot.vertical, c.vertical) << c.what;
  }
}

TEST(Autopilot, AnswersEveryEventAndOnlyThose) {
  Model m = Level(3000.0, 100.0);
  for (const KeyEventInfo& e : KeyEvents()) EXPECT_TRUE(m.KeyEvent(e.id, 0)) << e.name;
  const AutopilotState before = m.State().autopilot;
  for (uint32_t unknown : {0u, 0x10000u, 0x1010du, 0x10245u, 0xffffffffu}) {
    EXPECT_FALSE(m.KeyEvent(unknown, 1)) << std::hex << unknown;
  }
  EXPECT_EQ(m.State().autopilot.lateral, before.lateral);
  EXPECT_EQ(m.State().autopilot.altitudeTargetFt, before.altitudeTargetFt);
}

TEST(Autopilot, EngageAndDisconnectAreToken103) {
  Model m = Level(3000.0, 100.0);
  EXPECT_EQ(*TokenValue(m.State(), token::kAutopilotEngaged), 0.0);
  Send(m, {{event::kAutopilotEngage, 0}});
  EXPECT_EQ(*TokenValue(m.State(), token::kAutopilotEngaged), 1.0);
  Send(m, {{event::kAutopilotDisconnect, 0}});
  EXPECT_EQ(*TokenValue(m.State(), token::kAutopilotEngaged), 0.0);
}

TEST(Autopilot, TargetsTakeTheEventsValues) {
  Model m = Level(3000.0, 100.0);
  Send(m, {{event::kSetAltitude, 4500}, {event::kSetVerticalSpeed, -700}, {event::kSetSpeed, 85}});
  EXPECT_EQ(m.State().autopilot.altitudeTargetFt, 4500.0);
  EXPECT_EQ(m.State().autopilot.verticalSpeedTargetFpm, -700.0);
  EXPECT_EQ(m.State().autopilot.speedTargetKt, 85.0);
  m.SetHeadingBug(-90.0);
  EXPECT_EQ(m.State().autopilot.headingBugDeg, 270.0);
}

TEST(Autopilot, HeadingModeTurnsTheShorterWayToTheBug) {
  struct Case {
    double bug;
    bool right;
  };
  for (const Case c : {Case{90.0, true}, Case{270.0, false}, Case{179.0, true}, Case{181.0, false},
                       Case{10.0, true}}) {
    Model m = Level(3000.0, 100.0, 0.0);
    m.SetHeadingBug(c.bug);
    Send(m, {{event::kAutopilotEngage, 0}, {event::kHeadingOn, 0}});
    double steepest = 0.0;
    Fly(m, 2.0);
    EXPECT_EQ(m.State().bankDeg > 0.0, c.right) << c.bug;
    Fly(m, 88.0,
        [&](const FlightState& s) { steepest = std::fmax(steepest, std::fabs(s.bankDeg)); });
    EXPECT_NEAR(pm::WrapDegrees180(m.State().headingDeg - c.bug), 0.0, 0.5) << c.bug;
    EXPECT_LT(steepest, 16.5) << c.bug;                   // standard rate at 100 kt: 15.6 degrees
    EXPECT_NEAR(Feet(m.State()), 3000.0, 30.0) << c.bug;  // the path is held through the turn
  }
}

// Altitude hold with a target far away is altitude preselect: it climbs or
// descends at 700 ft/min and rounds out onto the target without overshoot.
TEST(Autopilot, AltitudeHoldGoesToTheTargetAndCapturesIt) {
  struct Case {
    double from, to, throttle;
  };
  for (const Case c : {Case{3000.0, 5000.0, 1.0}, Case{5000.0, 3000.0, 0.5}}) {
    Model m = Level(c.from, 90.0);
    m.SetThrottle(c.throttle);
    Send(m, {{event::kAutopilotEngage, 0},
             {event::kSetAltitude, static_cast<int32_t>(c.to)},
             {event::kAltitudeHoldOn, 0}});
    Fly(m, 60.0);
    EXPECT_NEAR(std::fabs(Fpm(m.State())), 700.0, 40.0) << c.from;
    double furthest = 0.0;
    Fly(m, 240.0, [&](const FlightState& s) {
      furthest = std::fmax(furthest, (Feet(s) - c.to) * (c.to > c.from ? 1.0 : -1.0));
    });
    EXPECT_LT(furthest, 10.0) << c.from;  // no overshoot
    EXPECT_NEAR(Feet(m.State()), c.to, 5.0) << c.from;
    EXPECT_TRUE(m.State().autopilot.altitudeCaptured);
  }
}

// Vertical speed with altitude hold: the target altitude is captured when
// the vertical speed leads to it, and passed by when it leads away (the
// panel's VS mode sets a target of 0 ft for that).
TEST(Autopilot, VerticalSpeedCapturesATargetItLeadsTo) {
  struct Case {
    int32_t fpm, target;
    double after;  // feet after 4 minutes
  };
  const Case cases[] = {{500, 4000, 4000.0}, {-500, 2000, 2000.0}, {500, 0, 3000.0 + 4 * 500}};
  for (const Case& c : cases) {
    Model m = Level(3000.0, 90.0);
    m.SetThrottle(c.fpm > 0 ? 1.0 : 0.45);
    Send(m, {{event::kAutopilotEngage, 0},
             {event::kSetVerticalSpeed, c.fpm},
             {event::kVerticalSpeedHoldOn, 0},
             {event::kSetAltitude, c.target},
             {event::kAltitudeHoldOn, 0}});
    Fly(m, 30.0);
    EXPECT_NEAR(Fpm(m.State()), c.fpm, 30.0) << c.target;
    Fly(m, 210.0);
    EXPECT_NEAR(Feet(m.State()), c.after, 40.0) << c.target;
  }
}

TEST(Autopilot, SpeedHoldMovesTheLeverAndLeavesItWhenLetGo) {
  for (double target : {80.0, 105.0}) {
    Model m = Level(3000.0, 95.0);
    Send(m, {{event::kAutopilotEngage, 0},
             {event::kSetAltitude, 3000},
             {event::kAltitudeHoldOn, 0},
             {event::kSetSpeed, static_cast<int32_t>(target)},
             {event::kSpeedHoldOn, 0}});
    const double lever = m.State().throttle;
    Fly(m, 90.0);
    EXPECT_NEAR(m.State().indicatedAirspeedKt, target, 1.5) << target;
    EXPECT_EQ(m.State().throttle > lever, target > 95.0) << target;
    Send(m, {{event::kSpeedHoldOff, 0}});
    const double held = m.State().throttle;
    Fly(m, 10.0);
    EXPECT_EQ(m.State().throttle, held);
  }
}

// No vertical law holds a climb into a stall: below 1.25 times the stall
// speed the climb is given up for speed.
TEST(Autopilot, NoClimbIsHeldIntoAStall) {
  struct Case {
    const char* what;
    Events events;
  };
  const Case cases[] = {
      {"vertical speed 2000 ft/min",
       {{event::kSetVerticalSpeed, 2000}, {event::kVerticalSpeedHoldOn, 0}}},
      {"the flight path of a full-power climb", {}},
  };
  for (const Case& c : cases) {
    Model m = Level(3000.0, 75.0);
    m.SetThrottle(1.0);
    m.HandFly(0.0, 700.0);
    Fly(m, 20.0);
    Send(m, {{event::kAutopilotEngage, 0}});
    Send(m, c.events);
    m.SetThrottle(0.3);  // then the power goes
    double slowest = 1e9;
    Fly(m, 180.0,
        [&](const FlightState& s) { slowest = std::fmin(slowest, s.indicatedAirspeedKt); });
    EXPECT_GT(slowest, 52.0) << c.what;                               // the stall: 49 kt
    EXPECT_NEAR(m.State().indicatedAirspeedKt, 61.6, 1.5) << c.what;  // 1.25 times the stall
    EXPECT_LT(Fpm(m.State()), 0.0) << c.what;  // what a third of the power gives there
  }
}

TEST(Autopilot, DisconnectHandsTheAircraftToThePilot) {
  Model m = Level(3000.0, 90.0, 45.0);
  m.SetThrottle(1.0);
  Send(m, {{event::kAutopilotEngage, 0},
           {event::kSetVerticalSpeed, 500},
           {event::kVerticalSpeedHoldOn, 0}});
  Fly(m, 30.0);
  Send(m, {{event::kAutopilotDisconnect, 0}});
  Fly(m, 60.0);
  EXPECT_NEAR(Fpm(m.State()), 500.0, 25.0);  // the pilot keeps it climbing
  EXPECT_NEAR(m.State().headingDeg, 45.0, 0.5);
  // Engaged again with no mode: it holds the flight path it has.
  Send(m, {{event::kVerticalSpeedHoldOff, 0}, {event::kAutopilotEngage, 0}});
  const double path = m.State().flightPathDeg;
  Fly(m, 30.0);
  EXPECT_NEAR(m.State().flightPathDeg, path, 0.2);
}

// GA as the panel sends it: full power, wings level on the heading it had,
// climbing at 500 ft/min; the glide slope is let go.
TEST(Autopilot, GoAroundClimbsAwayOnFullPower) {
  Model m;
  m.PlaceOnFinal(4000.0, 0.0, m.ils().GlidePathAltitudeM(4000.0), 80.0);
  Send(m, {{event::kAutopilotEngage, 0},
           {event::kApproachOn, 0},
           {event::kSetSpeed, 80},
           {event::kSpeedHoldOn, 0}});
  Fly(m, 20.0);
  ASSERT_EQ(*TokenValue(m.State(), token::kGlideSlopeCaptured), 1.0);
  ASSERT_LT(Fpm(m.State()), -300.0);
  using namespace event;
  Send(m, {{kHeadingOff, 0},
           {kApproachOff, 0},
           {kNavOff, 0},
           {kBackCourseOff, 0},
           {kVerticalSpeedHoldOff, 0},
           {kAltitudeHoldOff, 0},
           {kSpeedHoldOff, 0},
           {kAltModeOff, 0},
           {kGoAroundOn, 0},
           {kSetVerticalSpeed, 500},
           {kSetAltitude, 0},
           {kVerticalSpeedHoldOn, 0},
           {kAltitudeHoldOn, 0}});
  EXPECT_EQ(m.State().throttle, 1.0);
  EXPECT_EQ(*TokenValue(m.State(), token::kGlideSlopeCaptured), 0.0);
  const double heading = m.State().headingDeg;
  const double low = Feet(m.State());
  Fly(m, 30.0);
  EXPECT_NEAR(Fpm(m.State()), 500.0, 30.0);
  EXPECT_GT(Feet(m.State()), low + 150.0);
  EXPECT_NEAR(m.State().headingDeg, heading, 1.0);
  EXPECT_NEAR(m.State().bankDeg, 0.0, 0.5);
  EXPECT_GT(m.State().indicatedAirspeedKt, 80.0);  // full power, gentle climb: it accelerates
}

// Behind the localizer antenna, flying inbound on the back course, the
// needle reads reversed: REV flies it the right way round; NAV there would
// fly the course outbound.
TEST(Autopilot, BackCourseTracksInboundWithTheSenseReversed) {
  struct Case {
    uint32_t mode;
    double headingAfter;
  };
  for (const Case c : {Case{event::kBackCourseOn, 180.0}, Case{event::kNavOn, 0.0}}) {
    Model m;
    const double behind = -(2300.0 + 15000.0);  // before the threshold: behind the antenna
    // East of the line, heading 210, low enough to stay under the
    // localizer's 7 degrees all the way.
    m.PlaceOnFinal(behind, 1200.0, 300.0, 100.0, -150.0);
    const FlightState& s = m.State();
    ASSERT_TRUE(s.nav.backCourseSide);
    ASSERT_TRUE(s.nav.localizerValid);
    // East of a northbound course is right of it, though on the left of a
    // pilot flying south: the needle says right.
    EXPECT_GT(*TokenValue(s, token::kCourseDeviation), 0.0);
    Send(m, {{event::kAutopilotEngage, 0}, {c.mode, 0}});
    Fly(m, 200.0);
    EXPECT_NEAR(pm::WrapDegrees180(m.State().headingDeg - c.headingAfter), 0.0, 2.0) << c.mode;
    EXPECT_NEAR(m.State().crossTrackM, 0.0, 20.0) << c.mode;
  }
}

TEST(Autopilot, WithoutALocalizerTheLateralModesHoldHeading) {
  Model m;
  m.PlaceOnFinal(40.0 * 1852.0, 3000.0, 1500.0, 100.0, -35.0);
  ASSERT_FALSE(m.State().nav.localizerValid);
  Send(m, {{event::kAutopilotEngage, 0}, {event::kNavOn, 0}});
  Fly(m, 60.0);
  EXPECT_NEAR(m.State().headingDeg, 325.0, 0.5);
}

// By hand: the pilot takes off, climbs out and, once the wheels are down
// again, closes the throttle and brakes. Token 60 says which.
TEST(Autopilot, ThePilotTakesOffAndLandsByHand) {
  Model m;
  RunwaySpec runway;
  runway.thresholdElevationM = 200.0;
  m.SetRunway(runway);
  ASSERT_EQ(*TokenValue(m.State(), token::kOnGround), 1.0);
  m.SetThrottle(1.0);
  m.HandFly(0.0, 700.0);
  Fly(m, 25.0);
  EXPECT_EQ(*TokenValue(m.State(), token::kOnGround), 0.0);
  Fly(m, 60.0);
  EXPECT_GT(m.State().heightAboveGroundM, 150.0);
  EXPECT_NEAR(Fpm(m.State()), 700.0, 30.0);
  EXPECT_GT(m.State().indicatedAirspeedKt, 68.0);  // no slower than its climb speed
  m.SetThrottle(0.3);
  m.HandFly(0.0, -500.0);
  Fly(m, 120.0);
  EXPECT_EQ(*TokenValue(m.State(), token::kOnGround), 1.0);
  EXPECT_EQ(m.State().altitudeM, 200.0);
  EXPECT_EQ(m.State().throttle, 0.0);
  Fly(m, 60.0);
  EXPECT_EQ(m.State().groundSpeedMps, 0.0);  // stopped
}

// What the pilot's hands refuse is the cockpit's (cockpit_test.cpp).
TEST(Autopilot, PlacingAndTheWindRefuseWhatTheModelCannotFly) {
  Model m;
  Placement p;
  p.altitudeM = 1000.0;
  p.airspeedKt = 250.0;
  try {
    m.Place(p);
    ADD_FAILURE() << "placed at 250 kt";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "airspeed 250 kt is outside 45 to 170 kt");
  }
  EXPECT_THROW(m.SetWind(Wind{0.0, 150.0}), std::invalid_argument);
}

}  // namespace
}  // namespace flight
