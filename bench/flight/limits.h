// What the pilot's hands may ask of an aircraft, and the flight-director
// panel's capture windows, each named once for every aircraft the bench
// flies (the cockpit, cockpit.h) and for the script commands that take them.
#pragma once

namespace flight {

// The throttle lever: idle to full.
inline constexpr double kLeverIdle = 0.0;
inline constexpr double kLeverFull = 1.0;

// A vertical speed asked of the aircraft, by the pilot's hands or of the
// autopilot, is within this either way.
inline constexpr double kMostVerticalSpeedFpm = 2000.0;

// The autopilot flies no slower than this many times the aircraft's stall:
// below it, it gives up climb.
inline constexpr double kAutopilotSlowestOverStall = 1.25;

// The dimmer knob's positions, as the panel publishes them in `ligar`.
inline constexpr int kDimmerLowest = 0;
inline constexpr int kDimmerHighest = 6;

// The flight-director panel's capture windows, on the needles' tokens
// (40 and 41, 127 = full scale): the gauge holds the same windows
// (guidepanel/sequencer.cpp); the bench's autopilot and its stand-in for
// the panel (reference_approach.h) must capture where the panel does.
// The localizer is captured inside +-kApproachWindow, the glide slope above
// kGlideSlopeCaptureFrom (a little below the path, or anywhere above it).
inline constexpr double kApproachWindow = 30.0;
inline constexpr double kGlideSlopeCaptureFrom = -5.0;

inline constexpr bool InsideApproachWindow(double courseDeviation) {
  return courseDeviation > -kApproachWindow && courseDeviation < kApproachWindow;
}
inline constexpr bool OnGlideSlope(double glideSlopeDeviation) {
  return glideSlopeDeviation > kGlideSlopeCaptureFrom;
}

}  // namespace flight
