#include "bench/flightgear/approach_flight.h"

#include <cmath>

#include "bench/flight/key_events.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"

namespace flightgear {

ApproachResult FlyApproach(flight::Aircraft& aircraft, const ApproachPlan& plan,
                           const std::function<void(const flight::Aircraft&)>& eachFrame) {
  flight::PanelStandIn panel(aircraft, plan.interceptHeadingDeg, plan.approachSpeedKt);
  ApproachResult result;
  const double decision = flight::FeetToMetres(plan.decisionHeightFt);
  const double stable = flight::FeetToMetres(plan.stableFromFt);
  // The time is cut to whole frames: 900 s at 18 frames a second gives 16200 frames.
  const auto frames = static_cast<int64_t>(plan.maxSeconds * flight::kFramesPerSecond);
  for (int64_t i = 0; i < frames; ++i) {
    panel.Frame();
    aircraft.Step();
    if (eachFrame) eachFrame(aircraft);
    const flight::FlightState& s = aircraft.State();
    // The log is copied every frame, so the result carries it even when the frames run out.
    result.log = panel.log();
    if (result.log.glideSlopeTracked >= 0 && s.heightAboveGroundM <= stable) {
      // Deviations are read through the tokens, so a flagged needle counts as full scale, 127.
      const double loc = std::fabs(*flight::TokenValue(s, flight::token::kCourseDeviation));
      const double gs = std::fabs(*flight::TokenValue(s, flight::token::kGlideSlopeDeviation));
      const double speed = std::fabs(s.indicatedAirspeedKt - plan.approachSpeedKt);
      result.worstLocalizer = std::fmax(result.worstLocalizer, loc);
      result.worstGlideSlope = std::fmax(result.worstGlideSlope, gs);
      result.worstSpeedErrorKt = std::fmax(result.worstSpeedErrorKt, speed);
    }
    // Overwritten each frame, so it holds the last state when the decision height is never
    // reached.
    result.atDecisionHeight = s;
    if (result.log.glideSlopeTracked >= 0 && s.heightAboveGroundM <= decision) {
      result.log.decisionHeight = s.frame;
      // The alert releases the approach and the speed hold.
      aircraft.KeyEvent(flight::event::kApproachOff, 0);
      aircraft.KeyEvent(flight::event::kSpeedHoldOff, 0);
      break;
    }
  }
  return result;
}

}  // namespace flightgear
