// The key events the gauges send, as the aircraft's autopilot and panel
// understand them. The value that travels with each is named beside it.
#pragma once

#include <cstdint>
#include <span>

namespace flight {

namespace event {
inline constexpr uint32_t kAutopilotDisconnect = 0x1002c;   // 0
inline constexpr uint32_t kAltitudeHoldSet = 0x100be;       // 1 on, 0 off
inline constexpr uint32_t kPanelLightsSet = 0x100d6;        // 0: lights to the dimmer's level
inline constexpr uint32_t kBackCourseSet = 0x100c0;         // 1 on, 0 off
inline constexpr uint32_t kAutopilotEngage = 0x10100;       // 0
inline constexpr uint32_t kApproachOn = 0x1010e;            // 0
inline constexpr uint32_t kHeadingOn = 0x1010f;             // 0
inline constexpr uint32_t kGoAroundOn = 0x10111;            // 0
inline constexpr uint32_t kBackCourseOn = 0x10112;          // 0
inline constexpr uint32_t kNavOn = 0x10113;                 // 0
inline constexpr uint32_t kApproachOff = 0x10116;           // 0
inline constexpr uint32_t kHeadingOff = 0x10117;            // 0
inline constexpr uint32_t kAltModeOff = 0x10118;            // 0
inline constexpr uint32_t kGoAroundOff = 0x10119;           // 0
inline constexpr uint32_t kBackCourseOff = 0x1011a;         // 0
inline constexpr uint32_t kNavOff = 0x1011b;                // 0
inline constexpr uint32_t kSetVerticalSpeed = 0x101f4;      // feet per minute
inline constexpr uint32_t kSetSpeed = 0x101f5;              // knots, indicated
inline constexpr uint32_t kPanelLightsOn = 0x10208;         // 0
inline constexpr uint32_t kAltitudeHoldOn = 0x10237;        // 0
inline constexpr uint32_t kAltitudeHoldOff = 0x10238;       // 0
inline constexpr uint32_t kSpeedHoldOn = 0x10240;           // 0
inline constexpr uint32_t kSpeedHoldOff = 0x10241;          // 0
inline constexpr uint32_t kVerticalSpeedHoldOn = 0x10243;   // 0
inline constexpr uint32_t kVerticalSpeedHoldOff = 0x10244;  // 0
inline constexpr uint32_t kSetAltitude = 0x1024c;           // feet above sea level
}  // namespace event

struct KeyEventInfo {
  uint32_t id;
  const char* name;    // short, for traces and plots
  const char* answer;  // what the aircraft does
};

// Every key event the aircraft answers, by id.
std::span<const KeyEventInfo> KeyEvents();
// The event's entry, or null for one the aircraft does not know.
const KeyEventInfo* FindKeyEvent(uint32_t id);

}  // namespace flight
