#include "bench/flight/model.h"

#include <stdexcept>
#include <string>

#include "bench/flight/checks.h"
#include "bench/flight/key_events.h"
#include "bench/flight/laws.h"
#include "bench/flight/portable_math.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

using pm::kDegree;

// The slowest speed the autopilot flies: 1.25 times the stall. The pilot
// flies no slower than the best-rate climb speed, but lifts off below it:
// from 1.1 times the stall on the runway the limit rises to the climb speed
// over the first 300 ft, so that the aircraft accelerates as it climbs out.
constexpr double kSlowestOverStall = 1.25;
constexpr double kPilotSlowestOverStall = 1.1;
constexpr double kPilotClimbKt = 70.0;
constexpr double kPilotClimbSpeedFromFt = 300.0;
constexpr double kPilotBankDeg = 20.0;
constexpr double kMinPlacedKt = 45.0;
constexpr double kMaxPlacedKt = 170.0;
// On the ground, a lever below this is a closed throttle: the pilot brakes.
constexpr double kBrakeBelowLever = 0.2;

double StallKt(const Airframe& airframe) { return MpsToKnots(airframe.StallMps()); }

}  // namespace

Model::Model() : autopilot_(StallKt(airframe_) * kSlowestOverStall) {
  Placement standing;
  standing.onGround = true;
  Place(standing);
}

double Model::GroundElevationM(double eastM, double northM) const {
  double toThreshold = 0.0;
  double cross = 0.0;
  ils_.ToRunway(eastM, northM, toThreshold, cross);
  return ils_.spec().thresholdElevationM + terrain_.HeightM(toThreshold);
}

void Model::SetRunway(const RunwaySpec& spec) {
  ils_ = Ils(spec);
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
  RequireFinite("wind direction", wind.fromDeg, "degrees");
  RequireRange("wind speed", wind.speedKt, 0.0, 100.0, "kt");
  wind_ = wind;
  wind_.fromDeg = pm::WrapDegrees360(wind.fromDeg);
  // It blows from `fromDeg`, so the air moves towards the opposite side.
  const double speed = KnotsToMps(wind_.speedKt);
  windEastMps_ = -speed * pm::Sin(wind_.fromDeg * kDegree);
  windNorthMps_ = -speed * pm::Cos(wind_.fromDeg * kDegree);
  Refresh();
}

void Model::Place(const Placement& p) {
  RequireRange("east", p.eastM, -1.0e7, 1.0e7, "m");
  RequireRange("north", p.northM, -1.0e7, 1.0e7, "m");
  RequireFinite("heading", p.headingDeg, "degrees");
  const double ground = GroundElevationM(p.eastM, p.northM);
  const double heading = pm::WrapDegrees360(p.headingDeg);
  if (p.onGround) {
    airframe_.PlaceOnGround(p.eastM, p.northM, ground, heading * kDegree);
    lever_ = 0.0;
  } else {
    RequireRange("altitude", p.altitudeM, -500.0, airframe_.spec().ceilingM, "m");
    RequireRange("airspeed", p.airspeedKt, kMinPlacedKt, kMaxPlacedKt, "kt");
    if (p.altitudeM <= ground) {
      throw std::invalid_argument("altitude " + FormatNumber(p.altitudeM) +
                                  " m is not above the ground there (" + FormatNumber(ground) +
                                  " m)");
    }
    const double tas = KnotsToMps(p.airspeedKt) / pm::Sqrt(airframe_.DensityRatio(p.altitudeM));
    airframe_.PlaceInAir(p.eastM, p.northM, p.altitudeM, heading * kDegree, tas);
    lever_ = airframe_.state().power;
  }
  autopilot_.Reset();
  autopilot_.SetHeadingBug(heading);
  pilotHeadingDeg_ = heading;
  pilotVerticalSpeedFpm_ = 0.0;
  frame_ = 0;
  Refresh();
}

void Model::PlaceOnFinal(double distanceM, double offsetM, double altitudeM, double airspeedKt,
                         double interceptDeg) {
  RequireRange("distance before the threshold", distanceM, -1.0e6, 1.0e6, "m");
  RequireRange("offset from the centreline", offsetM, -1.0e6, 1.0e6, "m");
  RequireRange("intercept angle", interceptDeg, -180.0, 180.0, "degrees");
  const EastNorth at = ils_.FromRunway(distanceM, offsetM);
  Placement p;
  p.eastM = at.eastM;
  p.northM = at.northM;
  p.altitudeM = altitudeM;
  p.headingDeg = ils_.spec().courseDeg + interceptDeg;
  p.airspeedKt = airspeedKt;
  Place(p);
}

void Model::SetThrottle(double lever) {
  RequireRange("throttle", lever, 0.0, 1.0, "");
  lever_ = lever;
  state_.throttle = lever_;
}

void Model::SetHeadingBug(double degrees) {
  RequireFinite("heading bug", degrees, "degrees");
  autopilot_.SetHeadingBug(degrees);
  state_.autopilot = autopilot_.state();
}

void Model::HandFly(double headingDeg, double verticalSpeedFpm) {
  RequireHandFlying(headingDeg, verticalSpeedFpm);
  pilotHeadingDeg_ = pm::WrapDegrees360(headingDeg);
  pilotVerticalSpeedFpm_ = verticalSpeedFpm;
}

void Model::SetDimmerPosition(int position) {
  RequireDimmerPosition(position);
  dimmerPosition_ = position;
}

bool Model::KeyEvent(uint32_t id, int32_t value) {
  if (id == event::kPanelLightsOn || id == event::kPanelLightsSet) {
    // The lights take the knob's position; told none yet, they come on.
    panelLights_ = dimmerPosition_ != 0;
    panelLightLevel_ = dimmerPosition_ > 0 ? dimmerPosition_ : 0;
    state_.panelLights = panelLights_;
    state_.panelLightLevel = panelLightLevel_;
    return true;
  }
  const bool wasEngaged = autopilot_.state().engaged;
  if (!autopilot_.KeyEvent(id, value, lever_)) return false;
  if (wasEngaged && !autopilot_.state().engaged) {
    // The pilot takes the controls and keeps the aircraft as it was going.
    pilotHeadingDeg_ = state_.headingDeg;
    pilotVerticalSpeedFpm_ = MpsToFpm(state_.verticalSpeedMps);
  }
  state_.autopilot = autopilot_.state();
  state_.throttle = lever_;
  return true;
}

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

Controls Model::PilotFlies(const Instruments& now) const {
  Controls c;
  c.throttle = lever_;
  if (now.onGround) {
    // Rolling: a climb asked for is a take-off, flown once at rotation speed.
    const double rotate = KnotsToMps(airframe_.spec().rotateKt);
    if (pilotVerticalSpeedFpm_ > 0.0) {
      c.pathRad = PathForVerticalSpeed(FpmToMps(pilotVerticalSpeedFpm_),
                                       now.tasMps > rotate ? now.tasMps : rotate);
    }
    return c;
  }
  const double lowest = StallKt(airframe_) * kPilotSlowestOverStall;
  const double above = MetresToFeet(state_.heightAboveGroundM) / kPilotClimbSpeedFromFt;
  const double slowest = lowest + (kPilotClimbKt - lowest) * (above < 1.0 ? above : 1.0);
  const double wanted = ProtectSpeed(FpmToMps(pilotVerticalSpeedFpm_), now.verticalSpeedMps,
                                     now.indicatedKt, slowest);
  c.bankRad = BankToHeading(now.headingDeg, pilotHeadingDeg_, now.tasMps, kPilotBankDeg);
  c.pathRad = PathForVerticalSpeed(wanted, now.tasMps);
  return c;
}

void Model::Step() {
  const Instruments now = Read();
  autopilot_.Observe(now, kFrameSeconds);
  Controls c =
      autopilot_.state().engaged ? autopilot_.Fly(now, lever_, kFrameSeconds) : PilotFlies(now);
  const AirframeState& a = airframe_.state();
  const bool wasOnGround = a.onGround;
  c.brakes = wasOnGround && lever_ < kBrakeBelowLever;
  airframe_.Step(c, windEastMps_, windNorthMps_, GroundElevationM(a.eastM, a.northM),
                 kFrameSeconds);
  if (!wasOnGround && airframe_.state().onGround) {
    // Touchdown: the pilot closes the throttle, brakes and keeps straight.
    lever_ = 0.0;
    pilotVerticalSpeedFpm_ = 0.0;
    pilotHeadingDeg_ = airframe_.state().headingRad / kDegree;
  }
  ++frame_;
  Refresh();
}

void Model::Refresh() {
  const AirframeState& a = airframe_.state();
  nav_ = ils_.Receive(a.eastM, a.northM, a.altitudeM);
  FlightState& s = state_;
  s.frame = frame_;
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
  s.trackDeg = groundSpeed > 0.1
                   ? pm::WrapDegrees360(pm::Atan2(a.groundEastMps, a.groundNorthMps) / kDegree)
                   : s.headingDeg;
  s.bankDeg = a.bankRad / kDegree;
  s.flightPathDeg = a.pathRad / kDegree;
  s.trueAirspeedMps = airframe_.AirspeedMps();
  s.indicatedAirspeedKt = MpsToKnots(airframe_.IndicatedMps());
  s.groundSpeedMps = groundSpeed;
  s.verticalSpeedMps = a.verticalSpeedMps;
  s.throttle = lever_;
  s.nav = nav_;
  s.autopilot = autopilot_.state();
  s.panelLights = panelLights_;
  s.panelLightLevel = panelLightLevel_;
}

}  // namespace flight
