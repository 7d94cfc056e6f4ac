/*
 * Flies a bench script with a given aircraft and, optionally, a world model, and returns the run's
 * status, its recording, its frame count and the aircraft's state at the decision height. FlyPanel
 * forces recording on, then adds a frame hook that takes the first airborne state at or below the
 * decision height and passes each frame to the caller's callback. The results are collected from
 * the recorder before the adapter is stopped and Finish writes the run's end.
 */
#include "bench/flightgear/panel_flight.h"

#include <utility>

#include "bench/context/context.h"
#include "bench/flight/units.h"
#include "bench/report/recorder.h"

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
    // It is read before the frame's step, so it is the state the gauges read on that frame. Only
    // the first such frame counts, and ground frames never do.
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

PanelFlight FlyPanel(flight::Aircraft& aircraft, flight::Model* model, PanelFlightOptions options) {
  // These three fields override whatever the caller put in the description: the aircraft and model
  // given here fly the script, and recording is needed for `recording` and `frames`.
  options.run.aircraft = &aircraft;
  options.run.model = model;
  options.run.record = true;
  bench::Run run(std::move(options.run));
  DecisionHeightWatch watch(aircraft, options.decisionHeightFt);
  watch.eachFrame = options.eachFrame;
  run.bench().AddFrameHook(watch);

  PanelFlight flight;
  // The decision-height state and the recording are taken once the runner returns and before the
  // adapter stops.
  const int status = run.runner().Run(run.description().script.text);
  flight.recording = run.recorder()->Json();
  flight.frames = run.recorder()->frames();
  flight.atDecisionHeight = watch.seen;
  run.adapter().Stop();
  flight.status = run.Finish(status);
  return flight;
}

}  // namespace flightgear
