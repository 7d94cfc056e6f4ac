// The host tokens the gauges read, computed from what the aircraft does.
//
// One function for every aircraft: the bench's model and a real simulator
// both fill a FlightState, and the tokens follow from it with the same
// units, scales and flag rules. docs/flight-model.md gives the reasons.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bench/flight/aircraft.h"

namespace flight {

namespace token {
inline constexpr int32_t kGroundElevation = 2;       // 1/256 metre
inline constexpr int32_t kPanelLights = 10;          // 1 on, 0 off
inline constexpr int32_t kCourseDeviation = 40;      // -127..127, + aircraft right of course
inline constexpr int32_t kGlideSlopeDeviation = 41;  // -127..127, + aircraft above path
inline constexpr int32_t kGlideSlopeCaptured = 44;   // 1 once the autopilot tracks the glide slope
inline constexpr int32_t kOnGround = 60;             // 1 on the ground, 0 in the air
inline constexpr int32_t kAirspeed = 61;             // indicated knots
inline constexpr int32_t kVerticalSpeed = 65;        // 1/256 metre per second
inline constexpr int32_t kAltitude = 73;             // metres above sea level
inline constexpr int32_t kAutopilotEngaged = 103;    // 1 engaged, 0 disengaged
}  // namespace token

// A needle at full scale reads this much on the deviation tokens.
inline constexpr double kNeedleFullScale = 127.0;

struct TokenInfo {
  int32_t token;
  const char* meaning;
  const char* unit;
};

// Every token an aircraft supplies, in the order of the table above.
std::span<const TokenInfo> Tokens();

// The token's value in this state; nullopt for a token no aircraft supplies.
// A deviation whose flag is in view reads full scale, never centred, so that
// no capture window is entered on a dead receiver: the localizer at 127 on
// the side the aircraft is (+127 when it cannot tell), the glide slope at
// -127.
std::optional<double> TokenValue(const FlightState& state, int32_t token);

}  // namespace flight
