/*
 * Turns FlightGear's property answers into the bench's flight state. kFrame lists each property
 * read every frame with its unit, its use and a store function. FramePaths gives those paths in
 * the same order, and ParseSample expects the answers in exactly that order and count, passing
 * each to its entry's store. FillState converts a Sample into a FlightState in the approach's
 * local and runway frames, and ReadInstruments copies that state and the approach geometry into
 * Instruments.
 */
#include "bench/flightgear/mapping.h"

#include <array>
#include <charconv>
#include <cmath>

#include "base/angles.h"
#include "bench/flight/limits.h"
#include "bench/flight/portable_math.h"
#include "bench/flight/units.h"
#include "bench/flightgear/property_client.h"

namespace flightgear {
namespace {

using base::kDegree;

// An empty answer gets its own message, because it means the property is missing. [[noreturn]]
// lets ReadFlag end without a return.
[[noreturn]] void Unreadable(const char* path, const std::string& value, const char* what) {
  if (value.empty()) {
    throw FlightGearError(std::string("FlightGear gives no ") + path +
                          ": is it flying the c172p with JSBSim?");
  }
  throw FlightGearError(std::string("FlightGear gives ") + path + " = \"" + value + "\", not " +
                        what);
}

// Templated on a member pointer, so every table entry is a plain function with the same signature.
template <double Sample::*field>
void StoreNumber(Sample& s, const std::string& value, const char* path) {
  s.*field = ReadNumber(value, path);
}
template <bool Sample::*field>
void StoreFlag(Sample& s, const std::string& value, const char* path) {
  s.*field = ReadFlag(value, path);
}
// Any text is a valid ident, so the path is not needed.
void StoreIdent(Sample& s, const std::string& value, const char*) { s.navIdent = value; }

// This order is the order FramePaths asks in and ParseSample reads in; a new property is added
// here, with the count raised to match.
constexpr std::array<FrameProperty, 32> kFrame{{
    {"/sim/time/elapsed-sec", "s", "the bench's clock follows it", StoreNumber<&Sample::simTimeS>},
    {"/position/latitude-deg", "deg", "position in the local frame",
     StoreNumber<&Sample::latitudeDeg>},
    {"/position/longitude-deg", "deg", "position in the local frame",
     StoreNumber<&Sample::longitudeDeg>},
    {"/position/altitude-ft", "ft", "altitude, less the wheels' depth: token 73",
     StoreNumber<&Sample::altitudeFt>},
    {"/position/altitude-agl-ft", "ft", "height above ground, less the wheels' depth",
     StoreNumber<&Sample::heightAglFt>},
    {"/position/ground-elev-m", "m", "ground elevation: token 2",
     StoreNumber<&Sample::groundElevationM>},
    {"/orientation/heading-deg", "deg true", "heading", StoreNumber<&Sample::headingDeg>},
    {"/orientation/track-deg", "deg true", "track", StoreNumber<&Sample::trackDeg>},
    {"/orientation/roll-deg", "deg", "bank, for the inner loop", StoreNumber<&Sample::rollDeg>},
    {"/orientation/pitch-deg", "deg", "pitch, for the inner loop", StoreNumber<&Sample::pitchDeg>},
    {"/orientation/roll-rate-degps", "deg/s", "roll damping", StoreNumber<&Sample::rollRateDegps>},
    {"/orientation/pitch-rate-degps", "deg/s", "pitch damping",
     StoreNumber<&Sample::pitchRateDegps>},
    {"/instrumentation/airspeed-indicator/indicated-speed-kt", "kt",
     "indicated airspeed: token 61, the speed hold", StoreNumber<&Sample::indicatedKt>},
    {"/fdm/jsbsim/velocities/vtrue-kts", "kt", "true airspeed",
     StoreNumber<&Sample::trueAirspeedKt>},
    {"/velocities/groundspeed-kt", "kt", "ground speed", StoreNumber<&Sample::groundSpeedKt>},
    {"/velocities/vertical-speed-fps", "ft/s", "vertical speed: token 65",
     StoreNumber<&Sample::verticalSpeedFps>},
    {"/gear/gear[1]/wow", "flag", "on the ground: token 60", StoreFlag<&Sample::leftWheelOnGround>},
    {"/gear/gear[2]/wow", "flag", "on the ground: token 60",
     StoreFlag<&Sample::rightWheelOnGround>},
    {"/instrumentation/nav/nav-id", "ident", "the station NAV1 receives", StoreIdent},
    {"/instrumentation/nav/in-range", "flag", "localizer flag", StoreFlag<&Sample::navInRange>},
    {"/instrumentation/nav/nav-loc", "flag", "the station is a localizer",
     StoreFlag<&Sample::navIsLocalizer>},
    {"/instrumentation/nav/heading-needle-deflection-norm", "-1 to 1",
     "localizer deviation, negated: token 40", StoreNumber<&Sample::localizerNeedle>},
    {"/instrumentation/nav/nav-distance", "m", "DME to the localizer",
     StoreNumber<&Sample::navDistanceM>},
    {"/instrumentation/nav/gs-in-range", "flag", "glide-slope flag",
     StoreFlag<&Sample::glideSlopeInRange>},
    {"/instrumentation/nav/has-gs", "flag", "the localizer has a glide slope",
     StoreFlag<&Sample::hasGlideSlope>},
    {"/instrumentation/nav/gs-needle-deflection-norm", "-1 to 1",
     "glide-slope deviation, negated: token 41", StoreNumber<&Sample::glideSlopeNeedle>},
    {"/instrumentation/nav/gs-needle-deflection-deg", "deg", "glide-slope angle off the path",
     StoreNumber<&Sample::glideSlopeNeedleDeg>},
    {"/instrumentation/nav/gs-distance", "m", "distance to the glide-slope antenna",
     StoreNumber<&Sample::glideSlopeDistanceM>},
    {"/controls/engines/engine/throttle", "0 to 1", "the throttle lever",
     StoreNumber<&Sample::throttle>},
    {"/controls/lighting/panel-norm", "0 to 1", "panel lights: token 10",
     StoreNumber<&Sample::panelLightsNorm>},
    {"/sim/freeze/master", "flag", "paused: the bench waits for it", StoreFlag<&Sample::frozen>},
    {"/sim/frame-rate", "1/s", "FlightGear's frame rate, for the pace",
     StoreNumber<&Sample::frameRate>},
}};

}  // namespace

double ReadNumber(const std::string& value, const char* path) {
  double number = 0.0;
  const char* end = value.data() + value.size();
  // The whole string must be consumed: "12.5" parses, but "12.5 " and "" are rejected. "nan" and
  // "inf" parse but fail the isfinite test, and a value out of double's range sets an error.
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (error != std::errc() || stop != end || !std::isfinite(number)) {
    Unreadable(path, value, "a number");
  }
  return number;
}

// FlightGear writes flags as "true" and "false" (or 1 and 0); an
// instrument flag it has not set yet reads empty, which is off.
bool ReadFlag(const std::string& value, const char* path) {
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0" || value.empty()) return false;
  // Any other text, such as "yes", throws.
  Unreadable(path, value, "true or false");
}

std::span<const FrameProperty> FrameProperties() { return kFrame; }

const std::vector<std::string>& FramePaths() {
  // Built on first use and kept.
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> all;
    for (const FrameProperty& p : kFrame) all.emplace_back(p.path);
    return all;
  }();
  return paths;
}

Sample ParseSample(std::span<const std::string> values) {
  // A wrong count throws before any value is parsed. Each store then throws with its own path when
  // a value is unreadable.
  if (values.size() != kFrame.size()) {
    throw FlightGearError("FlightGear answered " + std::to_string(values.size()) + " of " +
                          std::to_string(kFrame.size()) + " properties");
  }
  Sample sample;
  for (std::size_t i = 0; i < kFrame.size(); ++i)
    kFrame[i].store(sample, values[i], kFrame[i].path);
  return sample;
}

void FillState(const Sample& s, const Approach& approach, const AircraftProfile& profile,
               flight::FlightState& state) {
  using flight::FeetToMetres;
  // Latitude and longitude go to east and north first, which then give the distance to the
  // threshold and the cross-track offset.
  approach.frame().ToLocal(s.latitudeDeg, s.longitudeDeg, state.eastM, state.northM);
  approach.ToRunway(state.eastM, state.northM, state.distanceToThresholdM, state.crossTrackM);
  // The wheel depth is subtracted from both altitude and height, so both refer to the wheels.
  state.altitudeM = FeetToMetres(s.altitudeFt) - profile.wheelsBelowReferenceM;
  state.groundElevationM = s.groundElevationM;
  state.heightAboveGroundM = FeetToMetres(s.heightAglFt) - profile.wheelsBelowReferenceM;
  // Either main wheel touching counts as on the ground.
  state.onGround = s.leftWheelOnGround || s.rightWheelOnGround;
  state.headingDeg = flight::pm::WrapDegrees360(s.headingDeg);
  state.trackDeg = flight::pm::WrapDegrees360(s.trackDeg);
  state.bankDeg = s.rollDeg;
  state.trueAirspeedMps = flight::KnotsToMps(s.trueAirspeedKt);
  state.indicatedAirspeedKt = s.indicatedKt;
  state.groundSpeedMps = flight::KnotsToMps(s.groundSpeedKt);
  state.verticalSpeedMps = FeetToMetres(s.verticalSpeedFps);
  const double tas = state.trueAirspeedMps;
  // The flight path is asin of vertical speed over true airspeed, clamped to [-1, 1]: at 50 m/s
  // and -2.62 m/s, that is about -3.0 deg. Below 1 m/s of airspeed the path counts as level,
  // rather than dividing by almost nothing.
  const double climb = tas > 1.0 ? state.verticalSpeedMps / tas : 0.0;
  state.flightPathDeg = std::asin(climb < -1.0 ? -1.0 : (climb > 1.0 ? 1.0 : climb)) / kDegree;
  state.throttle = s.throttle;
  state.panelLights = s.panelLightsNorm > 0.0;
  state.panelLightLevel = static_cast<int>(std::lround(s.panelLightsNorm * flight::kDimmerHighest));

  const flight::ApproachGeometry g = approach.Geometry();
  flight::NavReceiver& nav = state.nav;
  // Valid only when NAV1 is in range, is a localizer, and receives the approach's own ident.
  nav.localizerValid = s.navInRange && s.navIsLocalizer && s.navIdent == approach.ils().ident;
  if (nav.localizerValid) {
    // The needle's sign is reversed, and degrees are the deflection times the full-scale angle.
    nav.localizerDeflection = -s.localizerNeedle;
    nav.localizerDegrees = nav.localizerDeflection * g.localizerFullScaleDeg;
  } else {
    // With no valid localizer, the deflection is held at full scale on the side given by the
    // cross-track sign: negative gives -1, and zero or positive gives +1.
    nav.localizerDeflection = state.crossTrackM < 0.0 ? -1.0 : 1.0;
    nav.localizerDegrees = 0.0;
  }
  // True when the distance to the threshold is below minus the localizer antenna distance: with
  // 3000 m, -3100 m counts.
  nav.backCourseSide = state.distanceToThresholdM < -g.localizerAntennaM;
  // A glide slope also needs a valid localizer.
  nav.glideSlopeValid = nav.localizerValid && s.glideSlopeInRange && s.hasGlideSlope;
  if (nav.glideSlopeValid) {
    nav.glideSlopeDeflection = -s.glideSlopeNeedle;
    nav.glideSlopeDegrees = -s.glideSlopeNeedleDeg;
  } else {
    // An invalid glide slope holds the deflection at full scale, -1.
    nav.glideSlopeDeflection = -1.0;
    nav.glideSlopeDegrees = 0.0;
  }
  nav.localizerDistanceM = s.navDistanceM;
  nav.glideSlopeDistanceM = s.glideSlopeDistanceM;
}

flight::Instruments ReadInstruments(const flight::FlightState& state, const Approach& approach) {
  const flight::ApproachGeometry g = approach.Geometry();
  flight::Instruments now;
  now.headingDeg = state.headingDeg;
  // The path is turned from degrees into radians; the geometry fields come from the approach, not
  // from FlightGear.
  now.pathRad = state.flightPathDeg * kDegree;
  now.tasMps = state.trueAirspeedMps;
  now.indicatedKt = state.indicatedAirspeedKt;
  now.verticalSpeedMps = state.verticalSpeedMps;
  now.altitudeM = state.altitudeM;
  now.onGround = state.onGround;
  now.nav = state.nav;
  now.courseDeg = g.courseDeg;
  now.glideAngleDeg = g.glideAngleDeg;
  now.localizerFullScaleDeg = g.localizerFullScaleDeg;
  now.glideSlopeFullScaleDeg = g.glideSlopeFullScaleDeg;
  return now;
}

}  // namespace flightgear
