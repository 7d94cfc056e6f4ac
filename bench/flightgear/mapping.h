// Where FlightGear's property tree meets the bench's aircraft seam: every
// property the bench reads each frame, every one it writes, and how a
// frame of FlightGear becomes a FlightState. Nothing else in the bench
// names a FlightGear property.
//
// Signs. FlightGear's NAV needles point where the pilot should fly: its
// localizer needle is positive (right) when the course lies right, that is
// when the aircraft is left of it, and its glide-slope needle is positive
// (up) when the aircraft is below the path. The bench's deflections are
// positive with the aircraft right of course and above the path: both are
// negated. Its elevator is positive nose down; its aileron positive rolls
// right.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/flight/aircraft.h"
#include "bench/flight/autopilot.h"
#include "bench/flightgear/navdata.h"

namespace flightgear {

// One frame of FlightGear as its properties give it, in its own units.
struct Sample {
  double simTimeS = 0.0;  // simulated seconds since FlightGear started
  double latitudeDeg = 0.0;
  double longitudeDeg = 0.0;
  double altitudeFt = 0.0;   // of the aircraft's reference point, above sea level
  double heightAglFt = 0.0;  // of the reference point above the ground
  double groundElevationM = 0.0;
  double headingDeg = 0.0;  // true
  double trackDeg = 0.0;    // true
  double rollDeg = 0.0;     // + right wing down
  double pitchDeg = 0.0;    // + nose up
  double rollRateDegps = 0.0;
  double pitchRateDegps = 0.0;
  double indicatedKt = 0.0;  // the airspeed indicator's reading
  double trueAirspeedKt = 0.0;
  double groundSpeedKt = 0.0;
  double verticalSpeedFps = 0.0;  // + up
  bool leftWheelOnGround = false;
  bool rightWheelOnGround = false;
  // NAV1.
  std::string navIdent;
  bool navInRange = false;
  bool navIsLocalizer = false;
  double localizerNeedle = 0.0;  // -1 to 1, + course lies right (aircraft left of it)
  double navDistanceM = 0.0;     // to the localizer antenna
  bool glideSlopeInRange = false;
  bool hasGlideSlope = false;
  double glideSlopeNeedle = 0.0;     // -1 to 1, + path lies above (aircraft below it)
  double glideSlopeNeedleDeg = 0.0;  // the angle behind it, same sign
  double glideSlopeDistanceM = 0.0;  // to the glide-slope antenna
  // Controls as FlightGear holds them.
  double throttle = 0.0;
  double panelLightsNorm = 0.0;  // 0 to 1
  bool frozen = false;           // paused
  double frameRate = 0.0;        // FlightGear's frames a second, over its last second
};

// One property read each frame.
struct FrameProperty {
  const char* path;
  const char* unit;
  const char* use;  // what the bench makes of it
  void (*store)(Sample&, const std::string& value, const char* path);
};

// Every property read each frame, in the order of one request.
std::span<const FrameProperty> FrameProperties();
// Their paths, for PropertyClient::Get.
const std::vector<std::string>& FramePaths();
// The answers to one request, in FrameProperties' order, as a Sample.
// Throws FlightGearError naming the property and its value when a number
// or flag cannot be read, or a property FlightGear must have is missing
// (then the aircraft or its flight model is not the one the bench knows).
Sample ParseSample(std::span<const std::string> values);

// A property's value as a number; throws FlightGearError naming the
// property and the value when it is none.
double ReadNumber(const std::string& value, const char* path);
// A property's value as a flag: "true" or "1" is set, "false", "0" or
// nothing (not set yet) is not; throws FlightGearError for anything else.
bool ReadFlag(const std::string& value, const char* path);

// What the bench writes.
namespace property {
inline constexpr const char* kAileron = "/controls/flight/aileron";    // -1 to 1, + rolls right
inline constexpr const char* kElevator = "/controls/flight/elevator";  // -1 to 1, + nose down
inline constexpr const char* kPanelLights = "/controls/lighting/panel-norm";  // 0 to 1
inline constexpr const char* kNav1Frequency = "/instrumentation/nav/frequencies/selected-mhz";
inline constexpr const char* kNav1Course = "/instrumentation/nav/radials/selected-deg";  // magnetic
inline constexpr const char* kMagneticVariation = "/environment/magnetic-variation-deg";  // + east
inline constexpr const char* kSpeedUp = "/sim/speed-up";
inline constexpr const char* kFrozen = "/sim/freeze/master";
inline constexpr const char* kFlightModelReady = "/sim/fdm-initialized";
// Raised once the flight model is initialised: the aircraft's own start-up
// scripts run from here, on FlightGear's clock.
inline constexpr const char* kFlightModelSignal = "/sim/signals/fdm-initialized";
// The flight model's steps a second of FlightGear's time.
inline constexpr const char* kModelHz = "/sim/model-hz";
// The most real time one frame of FlightGear may advance its flight model
// by; a longer frame (FlightGear starved of the processor) is cut to it, so
// that FlightGear's clock slows instead of leaping.
inline constexpr const char* kMaxFrameTime = "/sim/max-simtime-per-frame";
}  // namespace property

// A property and the value the bench gives it.
struct Setting {
  const char* path;
  const char* value;
};

// What the bench must know of the aircraft FlightGear flies, beyond the
// properties every aircraft has.
struct AircraftProfile {
  const char* name;
  // FlightGear's position is that of the model's reference point; the
  // main wheels hang this far below it (gear extended, level).
  double wheelsBelowReferenceM;
  double stallKt;   // clean, 1 g, indicated: the autopilot gives up climb below 1.25 times it
  double rotateKt;  // indicated: where the pilot lifts the nose on a take-off
  // The throttle lever the engine follows, 0 to 1, and where it holds
  // about 90 kt level at 2,000 ft, clean (the speed hold finds the rest).
  const char* throttle;
  double levelThrottle;
  // Set when the bench takes over: clean, and the engine as in cruise.
  std::span<const Setting> cleanCruise;
  // The aircraft's own start-up (its scripts setting flaps and throttle)
  // is over this long after the flight model was initialised, in seconds
  // of FlightGear's time, and once these hold.
  double startUpS;
  std::span<const Setting> startUpOver;
  // The engine runs (a flag), and the flight model's own switch that makes
  // it run, for an engine the start-up left stopped.
  const char* engineRunning;
  const char* engineStart;
};

// Cessna 172P with JSBSim. Its reference point is 38.5 in above the
// structural origin, the main wheels' contact points 15.3 in below it; it
// stalls clean at 48 kt and rotates at 55 kt. Its engine takes the lever of
// whichever engine is fitted (`current-engine`, copied to engine[0] every frame, so engine[0]
// itself cannot be moved); 0.8 held 88 kt level on the approach. Started
// in the air it has carburettor heat on, the throttle at 0.2 and its
// starter cranking; 5 s after the flight model is initialised its state
// manager releases the starter and sets flaps and throttle for the
// distance it was placed from the airport (30 degrees and 0.75 when placed
// by position). For 5 s of real time after the starter is released the
// engine's mixture comes from the primer, which can stop an engine that
// had not caught: how it comes out depends on the machine's load, so the
// bench starts a stopped engine itself once that is over.
inline constexpr Setting kCessna172pCleanCruise[] = {
    {"/controls/flight/flaps", "0"},
    {"/controls/engines/current-engine/carb-heat", "0"},
};
inline constexpr Setting kCessna172pStartUpOver[] = {
    {"/controls/switches/starter", "0"},
    {"/controls/engines/engine/use-primer", "0"},
};
inline constexpr AircraftProfile kCessna172p{
    .name = "c172p",
    .wheelsBelowReferenceM = (38.5 + 15.3) * 0.0254,
    .stallKt = 48.0,
    .rotateKt = 55.0,
    .throttle = "/controls/engines/current-engine/throttle",
    .levelThrottle = 0.8,
    .cleanCruise = kCessna172pCleanCruise,
    .startUpS = 7.0,
    .startUpOver = kCessna172pStartUpOver,
    .engineRunning = "/engines/active-engine/running",
    .engineStart = "/fdm/jsbsim/propulsion/set-running",
};

// The aircraft's side of a FlightState (position, motion, NAV receiver,
// panel lights) from a frame of FlightGear; the frame count, time and
// autopilot are the bench's own and left as they are.
void FillState(const Sample& sample, const Approach& approach, const AircraftProfile& profile,
               flight::FlightState& state);

// What the autopilot reads, from the state just filled.
flight::Instruments ReadInstruments(const flight::FlightState& state, const Approach& approach);

}  // namespace flightgear
