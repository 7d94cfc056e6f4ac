// The four gauges flying an aircraft through a bench script: the host, the
// gauges loaded by the script, the aircraft plugged into the host's token
// source and key-event listener, and the flight recorded for its report.
// The same script flies FlightGear's aircraft and the bench's own, so that
// the two flights can be laid side by side.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/flight/aircraft.h"
#include "bench/flight/model.h"

namespace flightgear {

struct PanelFlightOptions {
  std::filesystem::path script;
  std::filesystem::path modulesDir;
  std::filesystem::path panel;  // the panel layout the report draws; empty: side by side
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

// Runs `options.script` with `aircraft` flying the panel; the trace goes to
// `trace`, the runner's messages to `messages`. `model`, when the aircraft
// is the bench's own, adds the commands that set its world. Throws
// std::runtime_error when the script cannot be read.
PanelFlight FlyPanel(flight::Aircraft& aircraft, flight::Model* model,
                     const PanelFlightOptions& options, std::ostream& trace,
                     std::ostream& messages);

}  // namespace flightgear
