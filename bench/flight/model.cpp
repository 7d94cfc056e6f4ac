/*
 * Model keeps the runway's ILS, the terrain, the wind and the airframe behind the Cockpit base.
 * Each setter checks its input, stores it and calls Refresh, which recomputes the nav receiver and
 * the published FlightState from the airframe. Step reads the instruments and lets the cockpit
 * turn them into one frame's controls. It then advances the airframe through the wind over the
 * ground elevation beneath it, reports a touchdown and refreshes. Ground elevation is the
 * threshold's elevation plus the terrain at the along-track distance, so it depends on both the
 * runway and the terrain.
 */
#include "base/format.h"
#include "bench/flight/model.h"

#include <stdexcept>
#include <string>

#include "bench/flight/checks.h"
#include "bench/flight/limits.h"
#include "bench/flight/portable_math.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

using pm::kDegree;

// Bounds on the indicated airspeed of a placement in the air.
constexpr double kMinPlacedKt = 45.0;
constexpr double kMaxPlacedKt = 170.0;

// The cockpit's speeds: the airframe's stall converted to knots, and the spec's rotate speed.
AirframeSpeeds SpeedsOf(const Airframe& airframe) {
  return AirframeSpeeds{MpsToKnots(airframe.StallMps()), airframe.spec().rotateKt};
}

}  // namespace

// The cockpit is made before the airframe, from an airframe alike.
Model::Model() : Cockpit(SpeedsOf(Airframe{})) {
  // A default Placement stands at the frame's origin, heading 0.
  Placement standing;
  standing.onGround = true;
  Place(standing);
}

double Model::GroundElevationM(double eastM, double northM) const {
  double toThreshold = 0.0;
  double cross = 0.0;
  // Only the along-track distance is used: the terrain is the same across the centreline, so the
  // cross-track value is discarded.
  ils_.ToRunway(eastM, northM, toThreshold, cross);
  return ils_.spec().thresholdElevationM + terrain_.HeightM(toThreshold);
}

void Model::SetRunway(const RunwaySpec& spec) {
  ils_ = Ils(spec);
  // On the ground the aircraft is re-seated at the new runway's elevation under it; in the air its
  // position is kept.
  if (airframe_.state().onGround) {
    const AirframeState& a = airframe_.state();
    airframe_.PlaceOnGround(a.eastM, a.northM, GroundElevationM(a.eastM, a.northM), a.headingRad);
  }
  Refresh();
}

void Model::SetTerrain(const Terrain& terrain) {
  terrain_ = terrain;
  Refresh();
}

void Model::SetWind(const Wind& wind) {
  // Both checks come before any member changes, so a throw leaves the old wind in place.
  RequireFinite("wind direction", wind.fromDeg, "degrees");
  RequireRange("wind speed", wind.speedKt, 0.0, 100.0, "kt");
  wind_ = wind;
  wind_.fromDeg = pm::WrapDegrees360(wind.fromDeg);
  // It blows from `fromDeg`, so the air moves towards the opposite side.
  const double speed = KnotsToMps(wind_.speedKt);
  // Example: wind from 90 at 10 kt gives an east component of about -5.14 m/s (the air moves west)
  // and a north component near 0.
  windEastMps_ = -speed * pm::Sin(wind_.fromDeg * kDegree);
  windNorthMps_ = -speed * pm::Cos(wind_.fromDeg * kDegree);
  Refresh();
}

void Model::Place(const Placement& p) {
  RequireRange("east", p.eastM, -1.0e7, 1.0e7, "m");
  RequireRange("north", p.northM, -1.0e7, 1.0e7, "m");
  RequireFinite("heading", p.headingDeg, "degrees");
  // Needed before the branch, because the in-air check compares the altitude with it.
  const double ground = GroundElevationM(p.eastM, p.northM);
  const double heading = pm::WrapDegrees360(p.headingDeg);
  if (p.onGround) {
    airframe_.PlaceOnGround(p.eastM, p.northM, ground, heading * kDegree);
  } else {
    // Only in the air: on the ground the altitude and airspeed are ignored.
    RequireRange("altitude", p.altitudeM, -500.0, airframe_.spec().ceilingM, "m");
    RequireRange("airspeed", p.airspeedKt, kMinPlacedKt, kMaxPlacedKt, "kt");
    if (p.altitudeM <= ground) {
      throw std::invalid_argument("altitude " + base::Number(p.altitudeM) +
                                  " m is not above the ground there (" + base::Number(ground) +
                                  " m)");
    }
    // True airspeed from indicated: for a density ratio of 0.81, 100 kt indicated becomes about
    // 111 kt true.
    const double tas = KnotsToMps(p.airspeedKt) / pm::Sqrt(airframe_.DensityRatio(p.altitudeM));
    airframe_.PlaceInAir(p.eastM, p.northM, p.altitudeM, heading * kDegree, tas);
  }
  // The lever goes to idle on the ground, or else to the power the airframe took when placed.
  // Resetting frame_ makes the new flight's time start at zero.
  HandToPilot(heading, p.onGround ? kLeverIdle : airframe_.state().power);
  frame_ = 0;
  Refresh();
}

void Model::PlaceOnFinal(double distanceM, double offsetM, double altitudeM, double airspeedKt,
                         double interceptDeg) {
  RequireRange("distance before the threshold", distanceM, -1.0e6, 1.0e6, "m");
  RequireRange("offset from the centreline", offsetM, -1.0e6, 1.0e6, "m");
  RequireRange("intercept angle", interceptDeg, -180.0, 180.0, "degrees");
  // Place wraps the heading and checks the altitude and airspeed. onGround stays false here.
  const EastNorth at = ils_.FromRunway(distanceM, offsetM);
  Placement p;
  p.eastM = at.eastM;
  p.northM = at.northM;
  p.altitudeM = altitudeM;
  p.headingDeg = ils_.spec().courseDeg + interceptDeg;
  p.airspeedKt = airspeedKt;
  Place(p);
}

// Heading and indicated airspeed come from state_ as of the last Refresh; the rest comes straight
// from the airframe.
Instruments Model::Read() const {
  const AirframeState& a = airframe_.state();
  Instruments now;
  now.headingDeg = state_.headingDeg;
  now.pathRad = a.pathRad;
  now.tasMps = airframe_.AirspeedMps();
  now.indicatedKt = state_.indicatedAirspeedKt;
  now.verticalSpeedMps = a.verticalSpeedMps;
  now.altitudeM = a.altitudeM;
  now.onGround = a.onGround;
  now.nav = nav_;
  now.courseDeg = ils_.spec().courseDeg;
  now.glideAngleDeg = ils_.spec().glideAngleDeg;
  now.localizerFullScaleDeg = ils_.localizerFullScaleDeg();
  now.glideSlopeFullScaleDeg = ils_.glideSlopeFullScaleDeg();
  return now;
}

void Model::Step() {
  // The controls come from the state before this frame, and the ground elevation from the position
  // before the move.
  const Controls c = TakeControls(Read(), kFrameSeconds);
  const AirframeState& a = airframe_.state();
  const bool wasOnGround = a.onGround;
  airframe_.Step(c, windEastMps_, windNorthMps_, GroundElevationM(a.eastM, a.northM),
                 kFrameSeconds);
  // Reported only on the change from air to ground, so once per landing.
  if (!wasOnGround && airframe_.state().onGround) {
    TouchedDown(airframe_.state().headingRad / kDegree);
  }
  ++frame_;
  Refresh();
}

void Model::Refresh() {
  const AirframeState& a = airframe_.state();
  nav_ = ils_.Receive(a.eastM, a.northM, a.altitudeM);
  FlightState& s = state_;
  s.frame = frame_;
  // Time follows from the frame count: with 18 frames a second, frame 36 is 2 s.
  s.timeS = static_cast<double>(frame_) / kFramesPerSecond;
  s.eastM = a.eastM;
  s.northM = a.northM;
  s.altitudeM = a.altitudeM;
  ils_.ToRunway(a.eastM, a.northM, s.distanceToThresholdM, s.crossTrackM);
  s.groundElevationM = ils_.spec().thresholdElevationM + terrain_.HeightM(s.distanceToThresholdM);
  s.heightAboveGroundM = a.altitudeM - s.groundElevationM;
  s.onGround = a.onGround;
  s.headingDeg = pm::WrapDegrees360(a.headingRad / kDegree);
  const double groundSpeed =
      pm::Sqrt(a.groundEastMps * a.groundEastMps + a.groundNorthMps * a.groundNorthMps);
  // Below 0.1 m/s the ground velocity gives no usable direction, so the heading stands in.
  // Atan2(east, north) measures clockwise from north.
  s.trackDeg = groundSpeed > 0.1
                   ? pm::WrapDegrees360(pm::Atan2(a.groundEastMps, a.groundNorthMps) / kDegree)
                   : s.headingDeg;
  s.bankDeg = a.bankRad / kDegree;
  s.flightPathDeg = a.pathRad / kDegree;
  s.trueAirspeedMps = airframe_.AirspeedMps();
  s.indicatedAirspeedKt = MpsToKnots(airframe_.IndicatedMps());
  s.groundSpeedMps = groundSpeed;
  s.verticalSpeedMps = a.verticalSpeedMps;
  s.nav = nav_;
}

}  // namespace flight
