// The demo approach flown without the gauges, on any aircraft behind the
// seam: a stand-in for the flight-director panel (flight::PanelStandIn)
// engages the autopilot with HDG on an intercept heading, altitude and
// speed hold, sends APPR on once the course deviation is inside the
// approach window (the localizer capture) and lets go of altitude hold once
// the glide slope is within its capture bound. At the decision height (the
// wheels this high above the ground, as the radar altimeter sees it) it
// sends what the panel sends when the alert is raised, APPR off and speed
// hold off, and the flight ends.
//
// Every frame can be written as one CSV row (flight_log.h), so that two
// aircraft's flights can be drawn on the same axes.
#pragma once

#include <functional>

#include "bench/flight/aircraft.h"
#include "bench/flight/reference_approach.h"

namespace flightgear {

struct ApproachPlan {
  double interceptHeadingDeg = 0.0;  // HDG flies this until the localizer is captured
  double approachSpeedKt = 80.0;     // the speed hold's target once on the localizer
  double decisionHeightFt = 200.0;   // above the ground
  double stableFromFt = 1000.0;      // deviations are judged from this height down
  double maxSeconds = 900.0;         // of the aircraft's time
};

struct ApproachResult {
  flight::ApproachLog log;  // frames of the captures and of the decision height (-1: never)
  flight::FlightState atDecisionHeight;  // or the last state, when never reached
  // The largest deviations from `stableFromFt` down to the decision height,
  // in token units (127 = full scale), and of the speed from its target.
  double worstLocalizer = 0.0;
  double worstGlideSlope = 0.0;
  double worstSpeedErrorKt = 0.0;
  bool reachedDecisionHeight() const { return log.decisionHeight >= 0; }
};

ApproachResult FlyApproach(flight::Aircraft& aircraft, const ApproachPlan& plan,
                           const std::function<void(const flight::Aircraft&)>& eachFrame = {});

}  // namespace flightgear
