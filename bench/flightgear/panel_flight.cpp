#include "bench/flightgear/panel_flight.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/aircraft/adapter.h"
#include "bench/aircraft/commands.h"
#include "bench/context/context.h"
#include "bench/flight/units.h"
#include "bench/render/panel.h"
#include "bench/report/recorder.h"
#include "bench/script/runner.h"

namespace flightgear {
namespace {

// Keeps the aircraft's state on the first frame at or below the decision
// height, as the gauges of that frame read it.
class DecisionHeightWatch final : public bench::FrameHook {
 public:
  DecisionHeightWatch(const flight::Aircraft& aircraft, double heightFt)
      : aircraft_(aircraft), heightM_(flight::FeetToMetres(heightFt)) {}
  void BeforeFrame(bench::BenchContext&) override {
    const flight::FlightState& s = aircraft_.State();
    if (!seen && !s.onGround && s.heightAboveGroundM <= heightM_) seen = s;
  }
  void AfterFrame(bench::BenchContext&) override {
    if (eachFrame) eachFrame(aircraft_);
  }
  std::optional<flight::FlightState> seen;
  std::function<void(const flight::Aircraft&)> eachFrame;

 private:
  const flight::Aircraft& aircraft_;
  double heightM_;
};

}  // namespace

PanelFlight FlyPanel(flight::Aircraft& aircraft, flight::Model* model,
                     const PanelFlightOptions& options, std::ostream& trace,
                     std::ostream& messages) {
  std::ifstream in(options.script, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the script " + options.script.string());
  std::ostringstream text;
  text << in.rdbuf();

  bench::RunOptions run;
  run.modulesDir = options.modulesDir;
  run.scriptDir = options.script.parent_path();
  run.scriptName = options.script.string();

  bench::BenchContext bench;
  bench::Runner runner(bench, trace, messages, run);
  bench::AircraftAdapter adapter(bench, aircraft);
  bench::AircraftCommands commands(adapter, model);
  commands.AddTo(runner);
  std::optional<bench::PanelLayout> layout;
  if (!options.panel.empty()) layout = bench::ReadPanelFile(options.panel).windows.front();
  bench::FlightRecorder recorder(bench, aircraft, std::move(layout));
  DecisionHeightWatch watch(aircraft, options.decisionHeightFt);
  watch.eachFrame = options.eachFrame;
  bench.AddFrameHook(watch);

  PanelFlight flight;
  flight.status = runner.Run(text.str());
  flight.recording = recorder.Json();
  flight.frames = recorder.frames();
  flight.atDecisionHeight = watch.seen;
  adapter.Stop();
  return flight;
}

}  // namespace flightgear
