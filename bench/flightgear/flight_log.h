// A flight as CSV, one row a frame, the same columns for any aircraft
// behind the seam, so that FlightGear's flight and the bench model's can be
// drawn on the same axes. Units are in the column names; deviations are
// the token values the gauges read (127 = full scale, + right of course,
// + above the path). The last columns are FlightGear's own (its clock,
// latitude and longitude, the surfaces the inner loop set) and stay empty
// for another aircraft.
#pragma once

#include <ostream>

#include "bench/flight/aircraft.h"
#include "bench/flightgear/inner_loop.h"
#include "bench/flightgear/mapping.h"

namespace flightgear {

class FlightLog {
 public:
  // Writes the header line.
  explicit FlightLog(std::ostream& out);
  void Row(const flight::FlightState& state);
  void Row(const flight::FlightState& state, const Sample& flightgear, const Surfaces& surfaces);

 private:
  void Common(const flight::FlightState& state);
  std::ostream& out_;
};

}  // namespace flightgear
