/*
 * Turns a FlightState into the value of each token the gauges read, and lists the supplied tokens
 * with their meaning and unit. TokenValue scales ground elevation and vertical speed by 256 per
 * metre, gives flags as 1 or 0, and turns deflections into needle readings clipped to ±127. Any
 * token outside its switch gets nullopt.
 */
#include "bench/flight/tokens.h"

#include <array>

namespace flight {
namespace {

// Tokens returns a view of this array; tokens_test checks that it lists exactly the tokens
// TokenValue answers.
constexpr std::array<TokenInfo, 10> kTokens{{
    {token::kGroundElevation, "ground elevation under the aircraft", "1/256 m"},
    {token::kPanelLights, "panel lights on", "1 or 0"},
    {token::kCourseDeviation, "localizer deviation, + aircraft right of course",
     "1/127 of full scale"},
    {token::kGlideSlopeDeviation, "glide-slope deviation, + aircraft above the path",
     "1/127 of full scale"},
    {token::kGlideSlopeCaptured, "autopilot tracks the glide slope", "1 or 0"},
    {token::kOnGround, "aircraft on the ground", "1 or 0"},
    {token::kAirspeed, "indicated airspeed", "knots"},
    {token::kVerticalSpeed, "vertical speed", "1/256 m/s"},
    {token::kAltitude, "altitude of the wheels above sea level", "m"},
    {token::kAutopilotEngaged, "autopilot engaged", "1 or 0"},
}};

double Flag(bool on) { return on ? 1.0 : 0.0; }

// Clamps to [-1, 1] before scaling: a deflection of 0.25 reads 31.75, and -3.0 reads -127.
double Needle(double deflection) {
  if (deflection > 1.0) deflection = 1.0;
  if (deflection < -1.0) deflection = -1.0;
  return deflection * kNeedleFullScale;
}

}  // namespace

std::span<const TokenInfo> Tokens() { return kTokens; }

std::optional<double> TokenValue(const FlightState& s, int32_t token) {
  switch (token) {
    // Worked: 120.5 m reads 30848.
    case token::kGroundElevation: return s.groundElevationM * 256.0;
    case token::kPanelLights: return Flag(s.panelLights);
    case token::kCourseDeviation:
      if (s.nav.localizerValid) return Needle(s.nav.localizerDeflection);
      // A flagged localizer reads full scale on the side its deflection shows; a deflection of
      // zero counts as right and reads +127.
      return s.nav.localizerDeflection < 0.0 ? -kNeedleFullScale : kNeedleFullScale;
    case token::kGlideSlopeDeviation:
      if (s.nav.glideSlopeValid) return Needle(s.nav.glideSlopeDeflection);
      // A flagged glide slope reads -127 whatever its deflection.
      return -kNeedleFullScale;
    case token::kGlideSlopeCaptured: return Flag(s.autopilot.glideSlopeCaptured);
    case token::kOnGround: return Flag(s.onGround);
    case token::kAirspeed: return s.indicatedAirspeedKt;
    case token::kVerticalSpeed: return s.verticalSpeedMps * 256.0;
    case token::kAltitude: return s.altitudeM;
    case token::kAutopilotEngaged: return Flag(s.autopilot.engaged);
    // Unlisted tokens, negative ones included, get no value rather than zero.
    default: return std::nullopt;
  }
}

}  // namespace flight
