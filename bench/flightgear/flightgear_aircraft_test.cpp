// FlightGear's aircraft against a fake property server: what it sets up,
// how its frames follow FlightGear's clock, what it sends for the key
// events, and what the gauges read from it.
#include "bench/flightgear/flightgear_aircraft.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "bench/flight/key_events.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"
#include "bench/flightgear/fake_flightgear.h"

namespace flightgear {
namespace {

using namespace std::chrono_literals;
namespace event = flight::event;
namespace token = flight::token;

class FlightGearAircraftTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new std::filesystem::path(std::filesystem::path(testing::TempDir()) / "fg-aircraft");
    WriteKsfoNavData(*data_);
  }
  static void TearDownTestSuite() { delete data_; }
  void SetUp() override { LoadCessnaOnFinal(fg_); }

  AircraftOptions Options() const {
    AircraftOptions o;
    o.dataFolder = *data_;
    o.speedUp = 3.0;
    o.standstillLimit = 500ms;
    return o;
  }
  double Token(const flight::Aircraft& a, int32_t t) { return *flight::TokenValue(a.State(), t); }

  static std::filesystem::path* data_;
  FakeFlightGear fg_;
  PropertyClient client_{"127.0.0.1", fg_.port(), std::chrono::milliseconds(2000)};
};
std::filesystem::path* FlightGearAircraftTest::data_ = nullptr;

TEST_F(FlightGearAircraftTest, TunesNavOneAndSetsTheAircraftUpClean) {
  // The receiver hears nothing until FlightGear's next frames; meanwhile
  // the c172p's own start-up lowers the flaps, as it does 5 s in.
  fg_.Set("/instrumentation/nav/nav-id", "");
  std::thread tuner([&] {
    std::this_thread::sleep_for(50ms);
    fg_.Set("/controls/flight/flaps", "1");
    std::this_thread::sleep_for(50ms);
    fg_.Set("/instrumentation/nav/nav-id", "ISFO");
  });
  FlightGearAircraft aircraft(client_, Options());
  tuner.join();
  EXPECT_EQ(fg_.Value("/instrumentation/nav/frequencies/selected-mhz"), "109.55");
  // ISFO's course, 297.9 true, with 13.7 degrees of easterly variation.
  EXPECT_EQ(fg_.Value("/instrumentation/nav/radials/selected-deg"), "284");
  EXPECT_EQ(fg_.Value("/sim/speed-up"), "3");
  EXPECT_EQ(fg_.Value("/controls/flight/flaps"), "0") << "the start-up's flaps were left down";
  EXPECT_EQ(fg_.Value("/controls/engines/current-engine/carb-heat"), "0");
  EXPECT_EQ(aircraft.approach().ils().ident, "ISFO");
  // Disengaged, no mode, the bug on the heading.
  const flight::FlightState& s = aircraft.State();
  EXPECT_FALSE(s.autopilot.engaged);
  EXPECT_EQ(s.autopilot.headingBugDeg, 328.0);
  EXPECT_EQ(s.frame, 0);
  EXPECT_EQ(s.throttle, 0.8);  // where the c172p holds its speed level
}

TEST_F(FlightGearAircraftTest, HandsOverOnlyOnceFlightGearsStartUpIsOverAndTheAircraftSteady) {
  // FlightGear answers before its start-up is over: the flight model not
  // yet initialised (then at 103 s of its clock), the c172p's starter
  // cranking until 5 s later, its primer working the mixture until 115 s,
  // its engine stopped; it runs only when the flight model is told to run it.
  fg_.Set("/sim/signals/fdm-initialized", "false");
  fg_.Set("/controls/switches/starter", "true");
  fg_.Set("/controls/engines/engine/use-primer", "1");
  fg_.Set("/engines/active-engine/running", "false");
  fg_.SetAt(103.0, "/sim/signals/fdm-initialized", "true");
  fg_.SetAt(108.0, "/controls/switches/starter", "false");
  fg_.SetAt(115.0, "/controls/engines/engine/use-primer", "0");
  fg_.OnSet("/fdm/jsbsim/propulsion/set-running", "1", "/engines/active-engine/running", "true");
  FlightGearAircraft aircraft(client_, Options());
  const HandOver& h = aircraft.handOver();
  EXPECT_NEAR(h.startUpOverS, 115.0, 0.02);
  EXPECT_TRUE(h.engineStarted);
  // Steady for 3 s of FlightGear's time before the hand-over.
  EXPECT_NEAR(h.handedOverS, h.startUpOverS + 3.0, 0.05);
  EXPECT_EQ(h.state.frame, 0);
  EXPECT_EQ(h.state.indicatedAirspeedKt, 90.0);
  EXPECT_FALSE(fg_.SetsOf("/fdm/jsbsim/propulsion/set-running").empty());
}

TEST_F(FlightGearAircraftTest, OneFrameOfFlightGearMovesItsClockByOneBenchFrameAtMost) {
  // Whole steps of the flight model (1/120 s of real time), times the speed-up.
  const std::pair<double, const char*> cases[] = {
      {1.0, "0.05"},                  // 6 steps: 0.05 s of its time
      {3.0, "0.016666666666666666"},  // 2 steps: 0.05 s
      {8.0, "0.008333333333333333"},  // never less than one step
  };
  for (const auto& [speedUp, expected] : cases) {
    AircraftOptions o = Options();
    o.speedUp = speedUp;
    FlightGearAircraft aircraft(client_, o);
    EXPECT_EQ(fg_.Value("/sim/max-simtime-per-frame"), expected) << "speed-up " << speedUp;
  }
}

TEST_F(FlightGearAircraftTest, AnAircraftThatIsNotSteadyWhereItIsHandedOverIsAnError) {
  struct Case {
    const char* what;
    const char* path;
    const char* value;
    const char* found;  // what the error must name
  };
  const Case cases[] = {
      {"far too slow", "/instrumentation/airspeed-indicator/indicated-speed-kt", "55",
       "2013 ft, 55.0 kt, +0 ft/min, engine running"},
      {"far too low", "/position/altitude-ft", "1004.4",
       "1000 ft, 90.0 kt, +0 ft/min, engine running"},
      // Sinking at 300 ft/min through the height's band (the altitude
      // below, as FlightGear's clock runs).
      {"sinking", "/velocities/vertical-speed-fps", "-5", " ft, 90.0 kt, -300 ft/min, engine running"},
      {"its engine never runs", "/engines/active-engine/running", "false",
       "2013 ft, 90.0 kt, +0 ft/min, engine stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadCessnaOnFinal(fg_);
    fg_.Set(c.path, c.value);
    if (std::string(c.what) == "sinking") {
      for (double t = 100.0; t < 125.0; t += 0.25) {
        fg_.SetAt(t, "/position/altitude-ft", std::to_string(2062.4 - 5.0 * (t - 100.0)));
      }
    }
    AircraftOptions o = Options();
    o.settleLimitS = 10.0;
    const std::string error = FailureOf([&] { FlightGearAircraft aircraft(client_, o); });
    EXPECT_NE(error.find("FlightGear's aircraft is not steady at 2013 ft and 90 kt within 10 s of "
                         "its time after its start-up: it flies at "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(c.found), std::string::npos) << error;
  }
}

TEST_F(FlightGearAircraftTest, ANavOneThatNeverHearsTheIlsIsAnError) {
  fg_.Set("/instrumentation/nav/nav-id", "SFO");
  try {
    FlightGearAircraft aircraft(client_, Options());
    FAIL() << "no error";
  } catch (const FlightGearError& e) {
    EXPECT_NE(std::string(e.what()).find("receives \"SFO\", not ISFO"), std::string::npos)
        << e.what();
  }
}

TEST_F(FlightGearAircraftTest, BenchFramesFollowFlightGearsClock) {
  struct Case {
    const char* what;
    double frameS;  // FlightGear's frame, in its time
    int waitsAtLeast;
    int sharedAtLeast;
  };
  const Case cases[] = {
      // Short frames: the bench waits, reading until FlightGear is there.
      {"FlightGear at 60 frames a second of its time", 1.0 / 60.0, 30, 0},
      // Long frames: several bench frames step on one of FlightGear's.
      {"FlightGear at 6 frames a second of its time", 1.0 / 6.0, 0, 20},
  };
  for (const Case& c : cases) {
    fg_.SetFrame(c.frameS);
    FlightGearAircraft aircraft(client_, Options());
    const double start = aircraft.sample().simTimeS;
    for (int i = 1; i <= 36; ++i) {
      aircraft.Step();
      const double due = start + i / 18.0;
      // The state is FlightGear's first frame at or past the bench's.
      ASSERT_GE(aircraft.sample().simTimeS, due - 1e-6) << c.what << ", frame " << i;
      ASSERT_LT(aircraft.sample().simTimeS, due + c.frameS + 1e-6) << c.what << ", frame " << i;
      ASSERT_EQ(aircraft.State().frame, i);
      ASSERT_DOUBLE_EQ(aircraft.State().timeS, i / 18.0);
    }
    const Pace& p = aircraft.pace();
    EXPECT_EQ(p.frames, 36) << c.what;
    EXPECT_GE(p.waits, c.waitsAtLeast) << c.what;
    EXPECT_GE(p.sharedFrames, c.sharedAtLeast) << c.what;
    EXPECT_NEAR(p.simSeconds, 2.0, c.frameS + 1e-6) << c.what;
  }
}

TEST_F(FlightGearAircraftTest, AClockThatStandsStillIsAnError) {
  FlightGearAircraft aircraft(client_, Options());
  fg_.SetFrame(0.0);
  fg_.Set("/sim/freeze/master", "true");
  const auto start = std::chrono::steady_clock::now();
  try {
    for (int i = 0; i < 100000; ++i) aircraft.Step();
    FAIL() << "stepped on a clock that stood still";
  } catch (const FlightGearError& e) {
    EXPECT_NE(std::string(e.what()).find("it is paused (/sim/freeze/master)"), std::string::npos)
        << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(FlightGearAircraftTest, TheAutopilotFliesFlightGearsControls) {
  FlightGearAircraft aircraft(client_, Options());
  aircraft.Step();
  // The pilot holds the heading, level: the inner loop already works the controls.
  EXPECT_FALSE(fg_.SetsOf("/controls/flight/aileron").empty());
  EXPECT_EQ(fg_.SetsOf("/controls/engines/current-engine/throttle").back(), "0.8");

  EXPECT_TRUE(aircraft.KeyEvent(event::kAutopilotEngage, 0));
  EXPECT_TRUE(aircraft.KeyEvent(event::kSetAltitude, 2500));
  EXPECT_TRUE(aircraft.KeyEvent(event::kAltitudeHoldOn, 0));
  EXPECT_TRUE(aircraft.KeyEvent(event::kHeadingOn, 0));
  aircraft.SetHeadingBug(358.0);
  EXPECT_EQ(Token(aircraft, token::kAutopilotEngaged), 1.0);
  EXPECT_EQ(aircraft.State().autopilot.lateral, flight::LateralMode::kHeading);
  EXPECT_EQ(aircraft.State().autopilot.vertical, flight::VerticalMode::kAltitudeHold);
  for (int i = 0; i < 5; ++i) aircraft.Step();
  // A right turn and a climb asked for: right aileron, nose up.
  EXPECT_GT(std::stod(fg_.SetsOf("/controls/flight/aileron").back()), 0.0);
  EXPECT_LT(std::stod(fg_.SetsOf("/controls/flight/elevator").back()), 0.0);

  // Go-around: full throttle at the next frame.
  EXPECT_TRUE(aircraft.KeyEvent(event::kGoAroundOn, 0));
  aircraft.Step();
  EXPECT_EQ(fg_.SetsOf("/controls/engines/current-engine/throttle").back(), "1");

  const std::size_t before = fg_.Received().size();
  EXPECT_FALSE(aircraft.KeyEvent(0x10001, 0));
  client_.Flush();
  EXPECT_EQ(fg_.Received().size(), before) << "an unknown event sent something";

  EXPECT_TRUE(aircraft.KeyEvent(event::kAutopilotDisconnect, 0));
  EXPECT_EQ(Token(aircraft, token::kAutopilotEngaged), 0.0);
}

TEST_F(FlightGearAircraftTest, TheDimmerSetsThePanelLightsAndTheGaugesSeeThemAtOnce) {
  FlightGearAircraft aircraft(client_, Options());
  EXPECT_EQ(Token(aircraft, token::kPanelLights), 0.0);
  aircraft.SetDimmerPosition(4);
  EXPECT_TRUE(aircraft.KeyEvent(event::kPanelLightsOn, 0));
  EXPECT_EQ(Token(aircraft, token::kPanelLights), 1.0);
  EXPECT_EQ(aircraft.State().panelLightLevel, 4);
  aircraft.Step();
  EXPECT_EQ(fg_.SetsOf("/controls/lighting/panel-norm"),
            (std::vector<std::string>{"0.6666666666666666"}));
  EXPECT_EQ(aircraft.State().panelLightLevel, 4);  // read back from FlightGear
  aircraft.SetDimmerPosition(0);
  EXPECT_TRUE(aircraft.KeyEvent(event::kPanelLightsSet, 0));
  for (int i = 0; i < 3; ++i) aircraft.Step();
  EXPECT_EQ(Token(aircraft, token::kPanelLights), 0.0);
}

TEST_F(FlightGearAircraftTest, TheGaugesReadFlightGearsInstruments) {
  FlightGearAircraft aircraft(client_, Options());
  fg_.Set("/instrumentation/nav/heading-needle-deflection-norm", "0.2");
  fg_.Set("/instrumentation/nav/gs-needle-deflection-norm", "-0.04");
  fg_.Set("/velocities/vertical-speed-fps", "-8");
  aircraft.Step();
  EXPECT_NEAR(Token(aircraft, token::kCourseDeviation), -0.2 * 127.0, 1e-9);
  EXPECT_NEAR(Token(aircraft, token::kGlideSlopeDeviation), 0.04 * 127.0, 1e-9);
  EXPECT_NEAR(Token(aircraft, token::kVerticalSpeed), -8 * 0.3048 * 256.0, 1e-9);
  EXPECT_EQ(Token(aircraft, token::kAirspeed), 90.0);
  EXPECT_EQ(Token(aircraft, token::kGlideSlopeCaptured), 0.0);
  // Above the path and APPR on: the autopilot takes the glide slope.
  aircraft.KeyEvent(event::kAutopilotEngage, 0);
  aircraft.KeyEvent(event::kApproachOn, 0);
  aircraft.Step();
  aircraft.Step();
  EXPECT_EQ(Token(aircraft, token::kGlideSlopeCaptured), 1.0);
}

// What the pilot's hands refuse is the cockpit's (bench/flight/cockpit_test.cpp).
TEST_F(FlightGearAircraftTest, RefusesANavOneFrequencyOutsideTheBand) {
  AircraftOptions o = Options();
  o.nav1FrequencyMhz = 120.0;
  EXPECT_THROW(FlightGearAircraft(client_, o), std::invalid_argument);
}

}  // namespace
}  // namespace flightgear
