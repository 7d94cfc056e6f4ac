/*
 * Keeps a compile-time table pairing each key event id the aircraft answers with a short name and
 * a sentence on its effect. KeyEvents exposes the whole table, and FindKeyEvent looks one id up in
 * it. The table has static storage, so the span and pointers both hand out stay valid for the
 * program's life.
 */
#include "bench/flight/key_events.h"

#include <array>

namespace flight {
namespace {

using namespace event;

// The size is written out: fewer initializers would leave trailing entries zeroed with null names,
// and more would not compile. Order does not matter, since lookup scans every entry.
constexpr std::array<KeyEventInfo, 26> kEvents{{
    {kAutopilotDisconnect, "AP disconnect",
     "disengages the autopilot; the pilot holds heading and vertical speed"},
    {kAltitudeHoldSet, "ALT hold set", "value 1: altitude hold on to the target; 0: off"},
    {kBackCourseSet, "REV set", "value 1: back course on; 0: off"},
    {kPanelLightsSet, "panel lights set", "panel lights to the dimmer's position (off at 0)"},
    {kAutopilotEngage, "AP engage", "engages the autopilot with the modes that are on"},
    {kApproachOn, "APPR on", "tracks the localizer and arms the glide slope"},
    {kHeadingOn, "HDG on", "flies the heading bug"},
    {kGoAroundOn, "GA on", "full throttle, wings level on the present heading, climb"},
    {kBackCourseOn, "REV on", "tracks the localizer's back course"},
    {kNavOn, "NAV on", "tracks the localizer course"},
    {kApproachOff, "APPR off", "approach off; the glide slope is let go"},
    {kHeadingOff, "HDG off", "heading mode off"},
    {kAltModeOff, "ALT off", "altitude hold off"},
    {kGoAroundOff, "GA off", "go-around off"},
    {kBackCourseOff, "REV off", "back course off"},
    {kNavOff, "NAV off", "NAV off"},
    {kSetVerticalSpeed, "set VS", "vertical-speed target, feet per minute"},
    {kSetSpeed, "set speed", "speed target, indicated knots"},
    {kPanelLightsOn, "panel lights on", "panel lights to the dimmer's position (off at 0)"},
    {kAltitudeHoldOn, "ALT hold on", "holds the target altitude, climbing or descending to it"},
    {kAltitudeHoldOff, "ALT hold off", "altitude hold off"},
    {kSpeedHoldOn, "speed hold on", "the throttle holds the target speed"},
    {kSpeedHoldOff, "speed hold off", "speed hold off; the lever stays where it is"},
    {kVerticalSpeedHoldOn, "VS hold on", "holds the target vertical speed"},
    {kVerticalSpeedHoldOff, "VS hold off", "vertical-speed hold off"},
    {kSetAltitude, "set altitude", "altitude target, feet above sea level"},
}};

}  // namespace

std::span<const KeyEventInfo> KeyEvents() { return kEvents; }

// A linear scan returns the first entry with this id; an unknown id yields null rather than an
// error.
const KeyEventInfo* FindKeyEvent(uint32_t id) {
  for (const KeyEventInfo& e : kEvents) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

}  // namespace flight
