// The aircraft behind the host: the one seam between the bench and whatever
// flies the panel.
//
// The host asks an aircraft three things: move one frame on (`Step`), say
// what it is doing (`State`, from which every token the gauges read is
// computed by `TokenValue` in tokens.h), and answer a key event a gauge sent
// (`KeyEvent`). The bench's own model (model.h) is one aircraft; a real
// simulator reached over its property interface is another. The host cannot
// tell them apart, and knows nothing of the model inside.
//
// Calls come from the host's one thread. Per frame the host runs the gauges
// (their look-ups read the state left by the last step, their key events go
// to `KeyEvent` at once) and then calls `Step` once.
#pragma once

#include <cstdint>

namespace flight {

// The NAV receiver, tuned to the runway's ILS, with the DME paired with it.
struct NavReceiver {
  // Localizer. The deflection is the needle as a fraction of full scale,
  // -1 to 1, positive when the aircraft is right of the front course (as
  // seen flying the front course inbound; on the back course the sense is
  // reversed for a pilot flying inbound there, as on a real receiver).
  // With the flag in view the needle rests at full scale on the side of
  // the course the aircraft is on (+1 when it cannot tell).
  bool localizerValid = false;  // false: flag in view (out of coverage)
  double localizerDeflection = 1.0;
  double localizerDegrees = 0.0;  // the angle behind the deflection; 0 when not valid
  bool backCourseSide = false;    // the aircraft is behind the localizer antenna
  // Glide slope. Fraction of full scale, -1 to 1, positive when the
  // aircraft is above the glide path; -1 with the flag in view.
  bool glideSlopeValid = false;
  double glideSlopeDeflection = -1.0;
  double glideSlopeDegrees = 0.0;  // elevation angle minus glide angle; 0 when not valid
  // Horizontal distances to the two antennas, metres (the DME's reading and
  // the one the glide-slope antenna would give).
  double localizerDistanceM = 0.0;
  double glideSlopeDistanceM = 0.0;
};

// What the autopilot does. The mode flags are what the key events switched
// on; several may be on at once, and `lateral`/`vertical` say which law
// flies (the one that wins). The flags keep their values while the
// autopilot is disengaged; nothing is flown then.
enum class LateralMode : uint8_t {
  kWingsLevel,  // no lateral mode: wings held level
  kHeading,     // HDG: flies the heading bug
  kNav,         // NAV: tracks the localizer course
  kApproach,    // APPR: tracks the localizer, glide slope armed or captured
  kBackCourse,  // REV: tracks the localizer's back course, sense reversed
  kGoAround,    // GA: wings level on the heading held when GA came on
};

enum class VerticalMode : uint8_t {
  kPathHold,       // no vertical mode: holds the flight path it had
  kAltitudeHold,   // holds (or climbs or descends to capture) the target altitude
  kVerticalSpeed,  // holds the target vertical speed (altitude capture armed)
  kGlideSlope,     // tracks the glide slope
  kGoAround,       // GA without a vertical-speed target: climbs away
};

struct AutopilotState {
  bool engaged = false;  // the master: the autopilot flies only while engaged
  bool heading = false;
  bool nav = false;
  bool approach = false;
  bool backCourse = false;
  bool goAround = false;
  bool altitudeHold = false;
  bool verticalSpeedHold = false;
  bool speedHold = false;           // the throttle follows the target speed
  bool glideSlopeCaptured = false;  // approach: the glide slope is being tracked
  bool altitudeCaptured = false;    // the target altitude was reached
  LateralMode lateral = LateralMode::kWingsLevel;
  VerticalMode vertical = VerticalMode::kPathHold;
  double headingBugDeg = 0.0;     // true degrees
  double altitudeTargetFt = 0.0;  // above sea level
  double verticalSpeedTargetFpm = 0.0;
  double speedTargetKt = 0.0;  // indicated
};

// Where the aircraft is and what it does, after the last step. Altitudes are
// of the wheels, so the height above ground is 0 on the runway.
struct FlightState {
  int64_t frame = 0;   // steps since placement
  double timeS = 0.0;  // frame / 18
  // Position in the local flat frame: metres east and north of its origin.
  double eastM = 0.0;
  double northM = 0.0;
  double altitudeM = 0.0;         // above mean sea level
  double groundElevationM = 0.0;  // terrain under the aircraft
  double heightAboveGroundM = 0.0;
  bool onGround = false;
  // Relative to the runway of the ILS: metres before the threshold along the
  // extended centreline (negative past it), metres right of the course.
  double distanceToThresholdM = 0.0;
  double crossTrackM = 0.0;
  // Motion. Angles in degrees; headings and tracks true, in [0, 360).
  double headingDeg = 0.0;
  double trackDeg = 0.0;
  double bankDeg = 0.0;        // positive right wing down
  double flightPathDeg = 0.0;  // climb angle through the air
  double trueAirspeedMps = 0.0;
  double indicatedAirspeedKt = 0.0;
  double groundSpeedMps = 0.0;
  double verticalSpeedMps = 0.0;
  double throttle = 0.0;  // the lever, 0 idle to 1 full
  NavReceiver nav;
  AutopilotState autopilot;
  // Panel lights, as the dimmer set them: on or off, and the knob's level.
  bool panelLights = false;
  int panelLightLevel = 0;  // 0 to 6
};

// The runway and ILS the aircraft flies to, for drawing the approach: the
// localizer line and the glide path in plan and profile.
struct ApproachGeometry {
  double thresholdEastM = 0.0;
  double thresholdNorthM = 0.0;
  double thresholdElevationM = 0.0;
  double courseDeg = 0.0;  // true, landing direction
  double glideAngleDeg = 3.0;
  double glidePathOriginM = 0.0;  // past the threshold: where the path meets the ground
  double runwayLengthM = 0.0;
  double localizerAntennaM = 0.0;       // past the threshold, on the centreline
  double localizerFullScaleDeg = 0.0;   // either side of the course
  double glideSlopeFullScaleDeg = 0.0;  // above and below the path
};

class Aircraft {
 public:
  virtual ~Aircraft() = default;

  // Moves the aircraft one frame (1/18 s) on.
  virtual void Step() = 0;
  // What it is doing now. The reference stays valid for the aircraft's life.
  virtual const FlightState& State() const = 0;
  // A key event from a gauge, with its value. False for an event this
  // aircraft does not know; it then changes nothing.
  virtual bool KeyEvent(uint32_t id, int32_t value) = 0;

  // The pilot's hands. The throttle lever, 0 to 1 (the speed hold and the
  // go-around move it too). The heading bug, which HDG flies. What the pilot
  // holds while the autopilot is disengaged: a heading and a vertical speed
  // (a climb on the ground is a take-off: the pilot rotates at the rotation
  // speed). Each throws std::invalid_argument naming a value it cannot take.
  virtual void SetThrottle(double lever) = 0;
  virtual void SetHeadingBug(double degrees) = 0;
  virtual void HandFly(double headingDeg, double verticalSpeedFpm) = 0;
  // The dimmer knob's position, 0 to 6, as the panel publishes it; the
  // dimmer's key events switch the panel lights to it.
  virtual void SetDimmerPosition(int position) = 0;

  virtual ApproachGeometry Approach() const = 0;
};

}  // namespace flight
