/*
 * Checks settings before they enter the flight code. Range and finiteness failures share one
 * helper that writes the name, the value, the unit and the rule into a std::invalid_argument
 * message. The hand-flying and dimmer checks apply the limits from limits.h.
 */
#include "bench/flight/checks.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "bench/flight/limits.h"

namespace flight {
namespace {

// With what "throttle", value 1.5, no unit and rule "is outside 0 to 1", the message is "throttle
// 1.5 is outside 0 to 1". The unit appears only when it is not empty.
[[noreturn]] void Refuse(std::string_view what, double value, std::string_view unit,
                         std::string_view rule) {
  std::ostringstream text;
  text << what << ' ' << value;
  if (!unit.empty()) text << ' ' << unit;
  text << ' ' << rule;
  throw std::invalid_argument(text.str());
}

}  // namespace

void RequireRange(std::string_view what, double value, double lo, double hi,
                  std::string_view unit) {
  // NaN fails both comparisons, so it falls through to the refusal and prints as "nan".
  if (value >= lo && value <= hi) return;
  std::ostringstream rule;
  rule << "is outside " << lo << " to " << hi;
  if (!unit.empty()) rule << ' ' << unit;
  Refuse(what, value, unit, rule.str());
}

void RequireFinite(std::string_view what, double value, std::string_view unit) {
  if (std::isfinite(value)) return;
  Refuse(what, value, unit, "is not a finite number");
}

// A heading may be any finite angle; only the vertical speed has a symmetric limit.
void RequireHandFlying(double headingDeg, double verticalSpeedFpm) {
  RequireFinite("heading", headingDeg, "degrees");
  RequireRange("vertical speed", verticalSpeedFpm, -kMostVerticalSpeedFpm, kMostVerticalSpeedFpm,
               "ft/min");
}

void RequireDimmerPosition(int position) {
  if (position < kDimmerLowest || position > kDimmerHighest) {
    throw std::invalid_argument("dimmer position " + std::to_string(position) + " is outside " +
                                std::to_string(kDimmerLowest) + " to " +
                                std::to_string(kDimmerHighest));
  }
}

}  // namespace flight
