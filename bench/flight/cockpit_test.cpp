// The cockpit on its own, against a tiny engine that flies nothing: the
// pilot's side of every aircraft (the bench's and FlightGear's) is tested
// here once.
#include "bench/flight/cockpit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/flight/key_events.h"
#include "bench/flight/laws.h"
#include "bench/flight/limits.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

// Stalls at 50 kt and rotates at 55; its instruments say what the test
// puts in `now`, and it keeps what it was asked to do. Handed to the
// pilot at 3,000 ft, heading 90, at 100 kt.
class TestEngine final : public Cockpit {
 public:
  TestEngine() : Cockpit(AirframeSpeeds{50.0, 55.0}) {
    now.headingDeg = 90.0;
    now.tasMps = KnotsToMps(100.0);
    now.indicatedKt = 100.0;
    now.altitudeM = FeetToMetres(3000.0);
    state_.headingDeg = now.headingDeg;
    state_.heightAboveGroundM = now.altitudeM;
    HandToPilot(now.headingDeg, 0.5);
  }

  void Step() override {
    controls = TakeControls(now, kFrameSeconds);
    if (touchDown) TouchedDown(now.headingDeg);
  }
  ApproachGeometry Approach() const override { return {}; }

  FlightState& state() { return state_; }
  using Cockpit::HandToPilot;

  Instruments now;
  bool touchDown = false;
  Controls controls;
  std::vector<int> lightsShown;
  int engagedTimes = 0;

 private:
  void ShowPanelLights(int level) override { lightsShown.push_back(level); }
  void AutopilotEngaged() override { ++engagedTimes; }
};

std::string Refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "accepted";
}

TEST(Cockpit, TheHandsTakeWhatIsWithinTheirLimitsAndNameWhatIsNot) {
  TestEngine e;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double most = kMostVerticalSpeedFpm;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* refusal;
  } cases[] = {
      {"idle", [&] { e.SetThrottle(kLeverIdle); }, "accepted"},
      {"full", [&] { e.SetThrottle(kLeverFull); }, "accepted"},
      {"past full", [&] { e.SetThrottle(1.5); }, "throttle 1.5 is outside 0 to 1"},
      {"below idle", [&] { e.SetThrottle(-0.1); }, "throttle -0.1 is outside 0 to 1"},
      {"lever NaN", [&] { e.SetThrottle(nan); }, "throttle nan is outside 0 to 1"},
      {"climb at the limit", [&] { e.HandFly(400.0, most); }, "accepted"},
      {"descent at the limit", [&] { e.HandFly(-20.0, -most); }, "accepted"},
      {"climb past it", [&] { e.HandFly(90.0, 2000.5); },
       "vertical speed 2000.5 ft/min is outside -2000 to 2000 ft/min"},
      {"descent past it", [&] { e.HandFly(90.0, -5000.0); },
       "vertical speed -5000 ft/min is outside -2000 to 2000 ft/min"},
      {"heading NaN", [&] { e.HandFly(nan, 0.0); }, "heading nan degrees is not a finite number"},
      {"bug", [&] { e.SetHeadingBug(725.0); }, "accepted"},
      {"bug infinite", [&] { e.SetHeadingBug(std::numeric_limits<double>::infinity()); },
       "heading bug inf degrees is not a finite number"},
      {"dimmer 0", [&] { e.SetDimmerPosition(kDimmerLowest); }, "accepted"},
      {"dimmer 6", [&] { e.SetDimmerPosition(kDimmerHighest); }, "accepted"},
      {"dimmer 7", [&] { e.SetDimmerPosition(7); }, "dimmer position 7 is outside 0 to 6"},
      {"dimmer -1", [&] { e.SetDimmerPosition(-1); }, "dimmer position -1 is outside 0 to 6"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.call), c.refusal) << c.what;
  EXPECT_EQ(e.State().autopilot.headingBugDeg, 5.0);
}

TEST(Cockpit, TheDimmersEventsSetTheLightsToTheKnobAndFullWhenNoKnobWasTold) {
  TestEngine e;
  EXPECT_EQ(*TokenValue(e.State(), token::kPanelLights), 0.0);
  // No gauge published the knob's position: the events say "lights on".
  ASSERT_TRUE(e.KeyEvent(event::kPanelLightsOn, 0));
  EXPECT_TRUE(e.State().panelLights);
  EXPECT_EQ(e.State().panelLightLevel, kDimmerHighest);
  struct Case {
    int position;
    uint32_t id;
    bool on;
  };
  for (const Case c :
       {Case{4, event::kPanelLightsSet, true}, Case{0, event::kPanelLightsOn, false},
        Case{6, event::kPanelLightsOn, true}, Case{0, event::kPanelLightsSet, false}}) {
    e.SetDimmerPosition(c.position);
    ASSERT_TRUE(e.KeyEvent(c.id, 0));
    EXPECT_EQ(e.State().panelLights, c.on) << c.position;
    EXPECT_EQ(e.State().panelLightLevel, c.position);
    EXPECT_EQ(*TokenValue(e.State(), token::kPanelLights), c.on ? 1.0 : 0.0);
  }
  EXPECT_EQ(e.lightsShown, (std::vector<int>{6, 4, 0, 6, 0}));
  EXPECT_FALSE(e.State().autopilot.engaged) << "the lights are not the autopilot's";
}

TEST(Cockpit, KeyEventsGoToTheAutopilotAndTheEngineHearsOfTheEngagement) {
  TestEngine e;
  EXPECT_FALSE(e.KeyEvent(0x10000, 0)) << "not an event of the aircraft";
  EXPECT_TRUE(e.lightsShown.empty());
  ASSERT_TRUE(e.KeyEvent(event::kAutopilotEngage, 0));
  ASSERT_TRUE(e.KeyEvent(event::kAutopilotEngage, 0));
  EXPECT_EQ(e.engagedTimes, 1);
  EXPECT_TRUE(e.State().autopilot.engaged) << "shown at once, before the next step";
  ASSERT_TRUE(e.KeyEvent(event::kSetSpeed, 80));
  ASSERT_TRUE(e.KeyEvent(event::kSpeedHoldOn, 0));
  EXPECT_EQ(e.State().autopilot.speedTargetKt, 80.0);
  // GA pushes the lever to full, and the state says so at once.
  e.SetThrottle(0.5);
  ASSERT_TRUE(e.KeyEvent(event::kGoAroundOn, 0));
  EXPECT_EQ(e.lever(), kLeverFull);
  EXPECT_EQ(e.State().throttle, kLeverFull);
  ASSERT_TRUE(e.KeyEvent(event::kAutopilotDisconnect, 0));
  ASSERT_TRUE(e.KeyEvent(event::kAutopilotEngage, 0));
  EXPECT_EQ(e.engagedTimes, 2);
}

// Engaged, the autopilot flies (HDG to a bug on the right); disconnected,
// the pilot keeps the heading and the climb the aircraft had.
TEST(Cockpit, TheAutopilotFliesWhileEngagedAndThePilotTakesOverAsTheAircraftWent) {
  TestEngine e;
  e.SetHeadingBug(120.0);
  e.KeyEvent(event::kHeadingOn, 0);
  e.Step();
  EXPECT_EQ(e.controls.bankRad, 0.0) << "disengaged: the pilot holds the heading, level";
  EXPECT_NEAR(e.controls.pathRad, 0.0, 1e-12);
  e.KeyEvent(event::kAutopilotEngage, 0);
  e.Step();
  EXPECT_GT(e.controls.bankRad, 0.0) << "HDG turns right to the bug";

  e.state().headingDeg = 100.0;
  e.state().verticalSpeedMps = FpmToMps(500.0);
  e.now.verticalSpeedMps = e.state().verticalSpeedMps;
  e.KeyEvent(event::kAutopilotDisconnect, 0);
  e.now.headingDeg = 90.0;
  e.Step();
  EXPECT_GT(e.controls.bankRad, 0.0) << "back right, to 100";
  EXPECT_NEAR(e.controls.pathRad, PathForVerticalSpeed(FpmToMps(500.0), e.now.tasMps), 1e-12);
  EXPECT_EQ(e.controls.throttle, e.lever());
}

// The pilot climbs no slower than 70 kt once 300 ft up, and from 1.1 times
// the stall (55 kt) at the ground: 60 kt is slow at 1,000 ft, not at 10 ft.
TEST(Cockpit, ThePilotGivesUpAClimbTooSlowForItsHeight) {
  struct Case {
    double heightFt;
    bool climbs;
  };
  for (const Case c : {Case{1000.0, false}, Case{10.0, true}}) {
    TestEngine e;
    e.now.indicatedKt = 60.0;
    e.now.tasMps = KnotsToMps(60.0);
    e.state().heightAboveGroundM = FeetToMetres(c.heightFt);
    e.HandFly(90.0, 1000.0);
    e.Step();
    EXPECT_EQ(e.controls.pathRad > 0.0, c.climbs) << c.heightFt << " ft";
  }
}

TEST(Cockpit, OnTheGroundThePilotBrakesOnAClosedThrottleAndRotatesOnAClimb) {
  TestEngine e;
  e.now.onGround = true;
  e.now.tasMps = KnotsToMps(30.0);
  e.SetThrottle(0.1);
  e.Step();
  EXPECT_TRUE(e.controls.brakes);
  EXPECT_EQ(e.controls.pathRad, 0.0);
  e.SetThrottle(1.0);
  e.HandFly(90.0, 700.0);
  e.Step();
  EXPECT_FALSE(e.controls.brakes);
  // Below the rotation speed the climb is the one it will have at 55 kt.
  EXPECT_EQ(e.controls.pathRad, PathForVerticalSpeed(FpmToMps(700.0), KnotsToMps(55.0)));

  // Touchdown: throttle closed, level, straight on the heading it has.
  e.now.onGround = false;
  e.now.headingDeg = 93.0;
  e.touchDown = true;
  e.Step();
  EXPECT_EQ(e.lever(), kLeverIdle);
  EXPECT_EQ(e.State().throttle, kLeverIdle);
  e.touchDown = false;
  e.now.headingDeg = 90.0;
  e.Step();
  EXPECT_GT(e.controls.bankRad, 0.0) << "back to 93";
  EXPECT_NEAR(e.controls.pathRad, 0.0, 1e-12);
}

TEST(Cockpit, HandedToThePilotTheAutopilotIsOffWithNoModeAndTheBugOnTheHeading) {
  TestEngine e;
  e.SetHeadingBug(10.0);
  for (const uint32_t id : {event::kAutopilotEngage, event::kApproachOn, event::kSpeedHoldOn}) {
    e.KeyEvent(id, 0);
  }
  e.HandFly(200.0, -500.0);
  e.HandToPilot(270.0, 0.6);
  const AutopilotState& ap = e.State().autopilot;
  EXPECT_FALSE(ap.engaged);
  EXPECT_FALSE(ap.approach);
  EXPECT_FALSE(ap.speedHold);
  EXPECT_EQ(ap.headingBugDeg, 270.0);
  EXPECT_EQ(e.State().throttle, 0.6);
  e.now.headingDeg = 270.0;
  e.Step();
  EXPECT_EQ(e.controls.bankRad, 0.0) << "the pilot holds the heading handed over";
  EXPECT_NEAR(e.controls.pathRad, 0.0, 1e-12) << "level";
  EXPECT_EQ(e.controls.throttle, 0.6);
}

}  // namespace
}  // namespace flight
