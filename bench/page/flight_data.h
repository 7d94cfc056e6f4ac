// What a page shows of a flight beside the panel, in one place for the
// report (bench/report) and the live page (bench/serve): the aircraft's
// quantities in the page's units, each to its step; the names of the key
// events; the gauges' legends.
#pragma once

#include <nlohmann/json.hpp>

#include <span>

#include "bench/flight/aircraft.h"

namespace bench {

// A quantity of the aircraft as a page shows it.
struct Quantity {
  const char* name;  // the page's key: "altitudeFt"
  double (*read)(const flight::FlightState& state);  // in the page's units
  double step;      // a report records it to this step; 0: it does not
  double liveStep;  // the live page shows it to this step; 0: it does not
};
std::span<const Quantity> Quantities();

// `value` to the nearest multiple of `step`; 0 for a value that is not finite.
double Rounded(double value, double step);

// {"ID": [NAME, ANSWER], ...}: every key event the aircraft knows.
nlohmann::json KeyEventNames();

// The display items the gauges' legends name: {gauge: [[element, label,
// meaning], ...]}, from each gauge folder's legend.txt built into the bench.
nlohmann::json Legends();

}  // namespace bench
