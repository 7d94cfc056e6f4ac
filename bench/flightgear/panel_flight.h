// The four gauges flying an aircraft through a bench script: a run
// (bench/run) whose aircraft is the one given, its flight recorded for its
// report. The same script flies FlightGear's aircraft and the bench's own,
// so that the two flights can be laid side by side.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/flight/aircraft.h"
#include "bench/flight/model.h"
#include "bench/run/run.h"

namespace flightgear {

struct PanelFlightOptions {
  // The run as for `gaugebench run`: the script, the modules, the trace,
  // the report (its panel is `run.pictures.panel`; empty: side by side),
  // the guard. Its aircraft is the one FlyPanel is given; the flight is
  // recorded whether a report is written or not.
  bench::RunDescription run;
  double decisionHeightFt = 200.0;
  // Called after each frame, the aircraft having stepped on.
  std::function<void(const flight::Aircraft&)> eachFrame;
};

struct PanelFlight {
  int status = 0;  // the runner's: 0 every expect held, 1 one failed, 2 an error, 3 a gauge crashed
  // The recording (bench/report/recorder.h), for the report.
  nlohmann::json recording;
  // The aircraft as the gauges read it on the first frame at or below the
  // decision height; nothing when it never came down to it.
  std::optional<flight::FlightState> atDecisionHeight;
  int64_t frames = 0;
};

// Runs the script with `aircraft` flying the panel, then writes what the
// run writes at its end. `model`, when the aircraft is the bench's own,
// adds the commands that set its world. Throws io::FileError for an output
// the run cannot make, RenderError for a layout it cannot draw.
PanelFlight FlyPanel(flight::Aircraft& aircraft, flight::Model* model, PanelFlightOptions options);

}  // namespace flightgear
