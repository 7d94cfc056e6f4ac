#include "bench/flight/reference_approach.h"

#include "bench/flight/key_events.h"
#include "bench/flight/limits.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

// A token the state does not hold reads as 0.
double Token(const Aircraft& aircraft, int32_t token) {
  return TokenValue(aircraft.State(), token).value_or(0.0);
}

}  // namespace

PanelStandIn::PanelStandIn(Aircraft& aircraft, double interceptHeadingDeg, double approachSpeedKt)
    : aircraft_(aircraft), approachSpeedKt_(approachSpeedKt) {
  const FlightState& s = aircraft_.State();
  aircraft_.SetHeadingBug(interceptHeadingDeg);
  Send(event::kAutopilotEngage);
  // The altitude is truncated to whole feet and the speed to whole knots.
  Send(event::kSetAltitude, static_cast<int32_t>(MetresToFeet(s.altitudeM)));
  Send(event::kAltitudeHoldOn);
  Send(event::kSetSpeed, static_cast<int32_t>(s.indicatedAirspeedKt));
  Send(event::kSpeedHoldOn);
  Send(event::kHeadingOn);
}

void PanelStandIn::Send(uint32_t id, int32_t value) { aircraft_.KeyEvent(id, value); }

void PanelStandIn::Frame() {
  const int64_t frame = aircraft_.State().frame;
  const double course = Token(aircraft_, token::kCourseDeviation);
  // The stages are checked in order, so the localizer and glide slope can both be captured on the
  // same frame.
  if (stage_ == 0 && InsideApproachWindow(course)) {
    Send(event::kApproachOn);
    Send(event::kHeadingOff);
    Send(event::kNavOff);
    Send(event::kSetSpeed, static_cast<int32_t>(approachSpeedKt_));
    stage_ = 1;
    log_.localizerCapture = frame;
  }
  if (stage_ == 1 && OnGlideSlope(Token(aircraft_, token::kGlideSlopeDeviation))) {
    Send(event::kAltModeOff);
    Send(event::kVerticalSpeedHoldOff);
    stage_ = 2;
    log_.glideSlopeCapture = frame;
  }
  // Recorded apart from the stages, at the first frame the token reads exactly 1.
  if (log_.glideSlopeTracked < 0 && Token(aircraft_, token::kGlideSlopeCaptured) == 1.0) {
    log_.glideSlopeTracked = frame;
  }
}

ApproachLog FlyReferenceApproach(Model& model, const ApproachSetup& setup, double decisionHeightFt,
                                 double maxSeconds,
                                 const std::function<void(const Model&)>& eachFrame) {
  model.SetRunway(setup.runway);
  model.SetTerrain(setup.terrain.value_or(Terrain{}));
  model.SetWind(setup.wind);
  const double elevation = setup.runway.thresholdElevationM;
  model.PlaceOnFinal(setup.distanceM, setup.offsetM,
                     elevation + FeetToMetres(setup.altitudeAboveThresholdFt), setup.airspeedKt,
                     setup.interceptDeg);
  PanelStandIn panel(model, setup.runway.courseDeg + setup.interceptDeg, setup.approachSpeedKt);
  ApproachLog log;
  const auto frames = static_cast<int64_t>(maxSeconds * kFramesPerSecond);
  for (int64_t i = 0; i < frames; ++i) {
    panel.Frame();
    model.Step();
    if (eachFrame) eachFrame(model);
    log = panel.log();
    // Measured against the threshold's elevation, not the terrain under the aircraft.
    const double above = model.State().altitudeM - elevation;
    if (above <= FeetToMetres(decisionHeightFt)) {
      log.decisionHeight = model.State().frame;
      break;
    }
  }
  return log;
}

}  // namespace flight
