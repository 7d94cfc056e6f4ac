// The four gauges flying FlightGear's aircraft by a script, against the
// fake property server: the clicks reach FlightGear's controls through the
// bench's autopilot, the gauges read FlightGear's instruments, and the
// flight is recorded for its report.
#include "bench/flightgear/panel_flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "bench/flightgear/fake_flightgear.h"
#include "bench/flightgear/flightgear_aircraft.h"

namespace flightgear {
namespace {

using namespace std::chrono_literals;

class PanelFlightTest : public testing::Test {
 protected:
  void SetUp() override {
    data_ = std::filesystem::path(testing::TempDir()) / "fg-panel";
    WriteKsfoNavData(data_);
    LoadCessnaOnFinal(fg_);
  }

  PanelFlight Fly(const std::string& script, std::string& trace, std::string& messages,
                  double holdHeightFt = 2000.0) {
    const std::filesystem::path file = data_ / "flight.bench";
    std::ofstream(file) << script;
    AircraftOptions o;
    o.dataFolder = data_;
    o.speedUp = 3.0;
    o.standstillLimit = 2000ms;
    o.holdHeightFt = holdHeightFt;
    FlightGearAircraft aircraft(client_, o);
    std::ostringstream t, m;
    PanelFlightOptions options;
    options.run.script = bench::ReadScript(file);
    options.run.modulesDir = GAUGE_MODULE_DIR;
    options.run.traceStream = &t;
    options.run.messages = &m;
    int frames = 0;
    options.eachFrame = [&](const flight::Aircraft&) { ++frames; };
    PanelFlight flight = FlyPanel(aircraft, nullptr, std::move(options));
    trace = t.str();
    messages = m.str();
    EXPECT_EQ(frames, flight.frames);
    return flight;
  }

  std::filesystem::path data_;
  FakeFlightGear fg_;
  PropertyClient client_{"127.0.0.1", fg_.port(), std::chrono::milliseconds(2000)};
};

TEST_F(PanelFlightTest, TheGaugesClicksFlyFlightGearsControls) {
  std::string trace, messages;
  const PanelFlight flight = Fly(
      "aircraft start\n"
      "panel guidepanel levelset radalt dimmer\n"
      "frame 2\n"
      // 2,000 ft above the bay as FlightGear has it: the master, and the
      // mode panel engages the autopilot.
      "expect key guidepanel 0x10100 0\n"
      "check var Master_On 1\n"
      "click guidepanel 73 64\n"  // HDG
      "expect key guidepanel 0x1010f 0\n"
      "fly 2\n",
      trace, messages);
  EXPECT_EQ(flight.status, 0) << messages << trace;
  EXPECT_EQ(flight.frames, 2 + 36);
  EXPECT_EQ(flight.recording["frames"], flight.frames);
  EXPECT_EQ(flight.recording["columns"]["altitudeFt"].size(), static_cast<size_t>(flight.frames));
  // The heading mode flies FlightGear's ailerons.
  EXPECT_FALSE(fg_.SetsOf("/controls/flight/aileron").empty());
  EXPECT_FALSE(flight.atDecisionHeight.has_value());
}

TEST_F(PanelFlightTest, AFailedExpectIsTheFlightsStatusAndTheDecisionHeightIsSeen) {
  // FlightGear's aircraft handed over 150 ft above the ground (132 ft above
  // the runway's threshold): below the decision height.
  fg_.Set("/position/altitude-agl-ft", "150");
  fg_.Set("/position/altitude-ft", "149.2");
  std::string trace, messages;
  const PanelFlight flight = Fly(
      "aircraft start\n"
      "panel guidepanel levelset radalt dimmer\n"
      "frame 2\n"
      // In the air the radar altimeter gives the master, however low.
      "expect-no var Master_On 1\n",
      trace, messages, 132.0);
  EXPECT_EQ(flight.status, 1) << messages << trace;
  EXPECT_NE(messages.find("flight.bench:4"), std::string::npos) << messages;
  ASSERT_TRUE(flight.atDecisionHeight.has_value());
  EXPECT_LT(flight.atDecisionHeight->heightAboveGroundM, 200 * 0.3048);
  EXPECT_EQ(flight.atDecisionHeight->frame, 0);
}

}  // namespace
}  // namespace flightgear
