// The aircraft plugged into the host: the gauges read its state, their key
// events reach it, it moves once a frame, and a script's token still wins.
#include "bench/aircraft/adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bench/flight/key_events.h"
#include "bench/flight/model.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"

namespace bench {
namespace {

std::filesystem::path Module(const char* name) {
  return std::filesystem::path(GAUGE_MODULE_DIR) / ModuleLibrary::FileName(name);
}

// A bench with the given gauges loaded, installed and initialized.
void Panel(BenchContext& bench, std::initializer_list<const char*> names) {
  Host& host = bench.host();
  for (const char* name : names) host.Load(name, Module(name));
  for (const auto& gauge : host.gauges()) host.Install(*gauge, 0);
  for (const auto& gauge : host.gauges()) host.Initialize(*gauge);
}

// In level flight on a 10 NM final, 2,000 ft up, calm air.
void OnFinal(flight::Model& model) {
  model.PlaceOnFinal(10 * flight::kMetresPerNauticalMile, 0.0, flight::FeetToMetres(2000), 100.0);
}

TEST(AircraftAdapter, EveryTokenComesFromTheAircraftUnlessAScriptSetIt) {
  BenchContext bench;
  flight::Model model;
  OnFinal(model);
  AircraftAdapter adapter(bench, model);
  Host& host = bench.host();
  EXPECT_EQ(host.Token(flight::token::kAltitude), 0.0) << "not yet plugged in";

  adapter.Start();
  for (const flight::TokenInfo& info : flight::Tokens()) {
    EXPECT_EQ(host.Token(info.token), *flight::TokenValue(model.State(), info.token))
        << "token " << info.token << " (" << info.meaning << ")";
  }
  EXPECT_EQ(host.Token(1234), 0.0) << "a token no aircraft has";

  host.SetToken(flight::token::kAltitude, 42.0);  // a script's `token` line
  EXPECT_EQ(host.Token(flight::token::kAltitude), 42.0);
  EXPECT_EQ(host.Token(flight::token::kAirspeed), model.State().indicatedAirspeedKt);

  adapter.Stop();
  EXPECT_EQ(host.Token(flight::token::kAirspeed), 0.0);
  EXPECT_EQ(host.Token(flight::token::kAltitude), 42.0);
}

TEST(AircraftAdapter, TheAircraftStepsOnceAFrameAfterTheGaugesAndOnlyWhileRunning) {
  BenchContext bench;
  flight::Model model;
  OnFinal(model);
  AircraftAdapter adapter(bench, model);
  Panel(bench, {"radalt"});
  bench.Frame();
  EXPECT_EQ(model.State().frame, 0);

  adapter.Start();
  adapter.Start();  // twice is once
  const double altitudeBefore = model.State().altitudeM;
  bench.Frame();
  EXPECT_EQ(model.State().frame, 1);
  // The gauge's frame read the altitude from before the step: the height
  // needle shows it (whole metres above the ground, the first frame).
  Gauge& radalt = *bench.host().Find("radalt");
  EXPECT_EQ(radalt.values[2].value[0],
            std::min(762.0, std::trunc(altitudeBefore)));
  for (int i = 0; i < 17; ++i) bench.Frame();
  EXPECT_EQ(model.State().frame, 18);
  EXPECT_DOUBLE_EQ(model.State().timeS, 1.0);

  adapter.Stop();
  bench.Frame();
  EXPECT_EQ(model.State().frame, 18);
}

TEST(AircraftAdapter, ThePanelEngagesTheAutopilotAndItsButtonsReachIt) {
  BenchContext bench;
  flight::Model model;
  OnFinal(model);
  AircraftAdapter adapter(bench, model);
  adapter.Start();
  Panel(bench, {"guidepanel", "radalt"});
  // In the air the radar altimeter gives the master at once; the mode
  // panel's restore step engages the autopilot, which says so on token 103.
  bench.Frame();
  bench.Frame();
  EXPECT_TRUE(model.State().autopilot.engaged);
  Host& host = bench.host();
  Gauge& panel = *host.Find("guidepanel");
  ASSERT_TRUE(host.Click(panel, 73, 64));  // HDG
  EXPECT_TRUE(model.State().autopilot.heading);
  ASSERT_TRUE(host.Click(panel, 159, 64));  // APPR: armed, the localizer is right ahead
  bench.Frame();
  EXPECT_TRUE(model.State().autopilot.approach) << "captured at the panel's next update";
  EXPECT_FALSE(model.State().autopilot.heading);
}

TEST(AircraftAdapter, TheDimmersClickSwitchesThePanelLightsToTheKnobInLigar) {
  BenchContext bench;
  flight::Model model;
  AircraftAdapter adapter(bench, model);
  Host& host = bench.host();
  ASSERT_TRUE(host.RegisterExternal("ligar"));
  EXPECT_FALSE(adapter.DimmerPosition()) << "0x55 is no position";
  adapter.Start();
  Panel(bench, {"dimmer"});
  Gauge& dimmer = *host.Find("dimmer");
  struct Case {
    int x, y, position;
    bool lit;
  } cases[] = {{49, 12, 4, true}, {13, 36, 0, false}, {48, 35, 6, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(host.Click(dimmer, c.x, c.y));
    EXPECT_EQ(adapter.DimmerPosition(), c.position);
    EXPECT_EQ(model.State().panelLights, c.lit) << "position " << c.position;
    EXPECT_EQ(model.State().panelLightLevel, c.position);
  }
}

}  // namespace
}  // namespace bench
