// The aircraft's script commands: read with the script, so that a bad line
// stops the run before it starts; run in turn on the bench's model.
#include "bench/aircraft/commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "bench/flight/units.h"

namespace bench {
namespace {

// What one script leaves behind, gathered so that a test can check the outcome, the trace, the
// messages and the model's final state and runway together.
struct Flown {
  int status = 0;
  std::string trace;
  std::string messages;
  flight::FlightState state;
  flight::RunwaySpec runway;
};

// Each call builds its own bench, runner and aircraft, so no case sees the runway, wind or
// position that an earlier script set; the state and runway are read from the model after the run,
// whether it passed or stopped.
Flown RunText(const std::string& script) {
  BenchContext bench;
  std::ostringstream trace, messages;
  // The script is named test.bench here, and that name opens every message the tests look for.
  Runner runner(bench, trace, messages, {GAUGE_MODULE_DIR, ".", "test.bench"});
  BenchAircraft aircraft(bench);
  aircraft.AddCommandsTo(runner);
  Flown run;
  run.status = runner.Run(script);
  run.trace = trace.str();
  run.messages = messages.str();
  run.state = aircraft.model().State();
  run.runway = aircraft.model().ils().spec();
  return run;
}

TEST(AircraftCommands, BadLinesStopTheScriptBeforeItRuns) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"aircraft go", "aircraft: expected start or stop, not go"},
      {"throttle 1.5", "throttle: the lever 1.5 is outside 0 to 1"},
      {"throttle", "throttle: usage: throttle LEVER"},
      {"handfly 90 3000", "the vertical speed 3000 is outside -2000 to 2000"},
      {"heading-bug nan", "the heading must be a finite number, not nan"},
      {"fly -1", "fly: the time -1 is outside 0 to"},
      {"fly until altitude over 3000", "expected above or below, not over"},
      {"fly until fuel below 3", "fly: cannot watch fuel"},
      {"fly until height below 200 within", "usage: fly SECONDS"},
      {"runway glide", "usage: runway"},
      {"runway slope 3", "runway: no setting slope"},
      {"terrain rising 100 9000 5000", "must start rising nearer the threshold"},
      {"terrain profile 0 0 0 10", "terrain: "},
      {"terrain hilly", "expected flat, rising or profile, not hilly"},
      {"wind 270", "usage: wind calm"},
      {"wind 270 150", "the speed 150 is outside 0 to 100"},
      {"place final 10 2000", "usage: place runway"},
      {"place final 10 2000 100 offset", "usage: place runway"},
      {"place final 10 2000 100 bank 3", "expected offset or intercept, not bank"},
      {"place moon", "expected runway, final, at or ground, not moon"},
      {"place at 0 0 \"3000\" 90 100", "the altitude must be a finite number"},
  };
  for (const Case& c : cases) {
    const Flown run = RunText(std::string("frame\n") + c.line + "\n");
    EXPECT_EQ(run.status, Runner::kScriptError) << c.line;
    EXPECT_EQ(run.trace, "") << c.line << ": nothing runs";
    // rfind with a start of 0 only matches at the very beginning, so this asks whether the
    // messages begin with the line's place.
    EXPECT_EQ(run.messages.rfind("test.bench:2: ", 0), 0u) << c.line << " said: " << run.messages;
    EXPECT_NE(run.messages.find(c.says), std::string::npos) << c.line << " said: " << run.messages;
  }
}

// These lines are well formed and pass the reading; the aircraft refuses them only when they run,
// and the message names the line where that happened.
TEST(AircraftCommands, ValuesTheAircraftRefusesStopTheRunAtTheirLine) {
  struct Case {
    const char* script;
    const char* says;
  } cases[] = {
      {"runway glide 12\n", "test.bench:1: runway: glide angle 12 degrees is outside 1 to 8"},
      {"place at 0 0 3000 90 300\n", "test.bench:1: place: airspeed 300 kt is outside 45 to 170"},
      {"place final 10 -100 100\n", "is not above the ground there"},
      {"fly 1\n", "test.bench:1: fly: the aircraft is not flying the panel"},
      {"place runway\naircraft start\nfly until height above 100 within 5\n",
       "test.bench:3: fly: the height did not get above 100 ft within 5 s; it is 0 ft"},
  };
  for (const Case& c : cases) {
    const Flown run = RunText(c.script);
    EXPECT_EQ(run.status, Runner::kScriptError) << c.script;
    EXPECT_NE(run.messages.find(c.says), std::string::npos) << c.script << " said: " << run.messages;
  }
}

TEST(AircraftCommands, SetTheRunwayAndPlaceTheAircraftOnIt) {
  // What a runway line does not name stays as it was.
  Flown run = RunText(
      "runway course 90 elevation 300\n"
      "runway glide 3.5 east 1000\n"
      "place final 5 1500 90 offset -200 intercept 30\n");
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(run.runway.courseDeg, 90.0);
  EXPECT_EQ(run.runway.thresholdElevationM, 300.0);
  EXPECT_EQ(run.runway.glideAngleDeg, 3.5);
  EXPECT_EQ(run.runway.thresholdEastM, 1000.0);
  // 5 nm on final is 5 × 1852 = 9260 m; the altitude is the runway's 300 m plus 1500 ft × 0.3048 =
  // 457.2 m, so 757.2 m; the heading of 120 is the course 90 plus the intercept 30.
  EXPECT_NEAR(run.state.distanceToThresholdM, 5 * 1852.0, 1e-6);
  EXPECT_NEAR(run.state.crossTrackM, -200.0, 1e-6);
  EXPECT_NEAR(run.state.altitudeM, 300.0 + 1500 * 0.3048, 1e-6);
  EXPECT_NEAR(run.state.headingDeg, 120.0, 1e-9);
  EXPECT_NEAR(run.state.indicatedAirspeedKt, 90.0, 1e-6);

  // Placed 500 m past the threshold, the aircraft stands on the runway at its 50 m elevation, even
  // though terrain was given.
  run = RunText("runway elevation 50\nterrain rising 100 2000 4000\nplace runway 500\n");
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_TRUE(run.state.onGround);
  EXPECT_NEAR(run.state.distanceToThresholdM, -500.0, 1e-6);
  EXPECT_EQ(run.state.altitudeM, 50.0);

  // The ground rises 100 m between 2000 and 4000 m from the threshold; 3000 m lies half way, so
  // the ground there is 50 m and the aircraft stands on it.
  run = RunText("terrain rising 100 2000 4000\nplace ground 0 -3000 180\n");
  ASSERT_EQ(run.status, 0) << run.messages;
  EXPECT_EQ(run.state.groundElevationM, 50.0) << "half way up the slope";
  EXPECT_EQ(run.state.heightAboveGroundM, 0.0);
}

TEST(AircraftCommands, TheAircraftFliesUntilWhatItWatchesIsReached) {
  // A take-off by hand: full throttle, a climb asked for on the runway.
  const Flown run = RunText(
      "place runway\n"
      "aircraft start\n"
      "throttle 1\n"
      "handfly 360 700\n"
      "fly until height above 500\n"
      "aircraft stop\n"
      "fly until speed above 10\n");
  EXPECT_EQ(run.status, Runner::kScriptError);
  EXPECT_NE(run.messages.find("test.bench:7: fly: the aircraft is not flying"), std::string::npos)
      << run.messages;
  EXPECT_GT(flight::MetresToFeet(run.state.heightAboveGroundM), 500.0);
  // The fly ends at the first frame above 500 ft, so the height can pass the target only by what
  // one frame of climb adds.
  EXPECT_LT(flight::MetresToFeet(run.state.heightAboveGroundM), 510.0) << "stopped once above";
  EXPECT_NE(run.trace.find("> fly until height above 500\n> aircraft stop\n"), std::string::npos);

  // fly SECONDS: whole frames of 1/18 s.
  const Flown timed = RunText("place final 10 2000 100\naircraft start\nfly 2.5\nfly 0\n");
  ASSERT_EQ(timed.status, 0) << timed.messages;
  // 2.5 s at 18 frames a second is 45 whole frames, and fly 0 adds none.
  EXPECT_EQ(timed.state.frame, 45);
}

}  // namespace
}  // namespace bench
