/*
 * Holds the table of aircraft quantities a page shows and builds two JSON objects for pages: the
 * key events by id and the gauges' legends parsed from embedded text files. Each quantity is read
 * from the flight state and converted to the page's units. Quantities returns a span over the
 * fixed table, so nothing is copied. Rounded snaps a value to one of a quantity's steps, and
 * nothing here keeps state between calls.
 */
#include "bench/page/flight_data.h"

#include <cmath>
#include <iterator>
#include <sstream>
#include <string>

#include "bench/flight/key_events.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"
#include "bench/page/page_files.h"

namespace bench {
namespace {

using flight::FlightState;

// A token the flight state has no value for reads as 0, so a quantity's reader always yields a
// number.
double Token(const FlightState& s, int32_t token) { return flight::TokenValue(s, token).value_or(0.0); }

// Each entry is name, reader, report step and live step. A step of 0 leaves the value out of that
// view: groundFt, eastM and northM go only into reports, while distanceNm and timeS appear only on
// the live page.
const Quantity kQuantities[] = {
    {"altitudeFt", [](const FlightState& s) { return flight::MetresToFeet(s.altitudeM); }, 0.1, 0.1},
    {"heightFt", [](const FlightState& s) { return flight::MetresToFeet(s.heightAboveGroundM); }, 0.1,
     0.1},
    {"groundFt", [](const FlightState& s) { return flight::MetresToFeet(s.groundElevationM); }, 0.1, 0},
    {"localizer", [](const FlightState& s) { return Token(s, flight::token::kCourseDeviation); }, 0.01,
     0.01},
    {"glideSlope", [](const FlightState& s) { return Token(s, flight::token::kGlideSlopeDeviation); },
     0.01, 0.01},
    {"airspeedKt", [](const FlightState& s) { return s.indicatedAirspeedKt; }, 0.01, 0.1},
    {"verticalSpeedFpm", [](const FlightState& s) { return flight::MpsToFpm(s.verticalSpeedMps); }, 1.0,
     1.0},
    {"headingDeg", [](const FlightState& s) { return s.headingDeg; }, 0.1, 0.1},
    {"throttle", [](const FlightState& s) { return s.throttle; }, 0.001, 0.01},
    {"eastM", [](const FlightState& s) { return s.eastM; }, 0.1, 0},
    {"northM", [](const FlightState& s) { return s.northM; }, 0.1, 0},
    {"distanceM", [](const FlightState& s) { return s.distanceToThresholdM; }, 0.1, 0},
    {"distanceNm",
     [](const FlightState& s) { return s.distanceToThresholdM / flight::kMetresPerNauticalMile; }, 0,
     0.01},
    {"crossTrackM", [](const FlightState& s) { return s.crossTrackM; }, 0.1, 0},
    {"onGround", [](const FlightState& s) { return s.onGround ? 1.0 : 0.0; }, 1.0, 0},
    {"engaged", [](const FlightState& s) { return s.autopilot.engaged ? 1.0 : 0.0; }, 1.0, 0},
    {"lateralMode", [](const FlightState& s) { return static_cast<double>(s.autopilot.lateral); }, 1.0,
     0},
    {"verticalMode", [](const FlightState& s) { return static_cast<double>(s.autopilot.vertical); },
     1.0, 0},
    {"timeS", [](const FlightState& s) { return s.timeS; }, 0, 0.1},
};

}  // namespace

std::span<const Quantity> Quantities() { return kQuantities; }

// For example, 12.34 with step 0.1 gives round(123.4) = 123, times 0.1, which is 12.3 as near as a
// double holds it.
double Rounded(double value, double step) {
  // NaN and infinities become 0, so the number written for the page stays finite.
  if (!std::isfinite(value)) return 0.0;
  return std::round(value / step) * step;
}

nlohmann::json KeyEventNames() {
  nlohmann::json names = nlohmann::json::object();
  for (const flight::KeyEventInfo& info : flight::KeyEvents()) {
    // Keys are the ids as strings, since JSON object keys must be strings. Each value is the pair
    // [name, answer], and a repeated id keeps the last pair.
    names[std::to_string(info.id)] = {info.name, info.answer};
  }
  return names;
}

nlohmann::json Legends() {
  nlohmann::json legends = nlohmann::json::object();
  for (const base::EmbeddedFile& file : PageFiles()) {
    if (!file.name.starts_with("legend/")) continue;
    // 7 is the length of "legend/": "legend/radalt.txt" becomes "radalt.txt", then "radalt" once
    // the text from the first '.' is cut.
    std::string gauge(file.name.substr(7));
    gauge = gauge.substr(0, gauge.find('.'));
    nlohmann::json items = nlohmann::json::array();
    std::istringstream lines{std::string(file.text())};
    std::string line;
    while (std::getline(lines, line)) {
      // Blank lines and lines starting with '#' are skipped.
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string element, label, meaning;
      std::getline(fields, element, '\t');
      std::getline(fields, label, '\t');
      // The meaning takes the rest of the line, tabs included.
      std::getline(fields, meaning);
      // A first field that is not a number makes std::stoi throw out of Legends.
      items.push_back({std::stoi(element), label, meaning});
    }
    legends[gauge] = std::move(items);
  }
  return legends;
}

}  // namespace bench
