/*
 * Turns panel key events into autopilot modes and flies the aircraft from its instruments.
 * KeyEvent sets mode flags and Resolve picks one lateral and one vertical mode from them by
 * priority. Observe must run every frame so the filtered ground speed (from the glide-slope DME's
 * closing rate) and the airspeed trend stay current. Fly then checks glide-slope capture, resolves
 * again, re-seeds the laws when a mode changes, and builds bank, flight path and throttle.
 * VerticalSpeedWanted and HeadingWanted also change capture and latch state as they go.
 */
#include "bench/flight/autopilot.h"

#include "bench/flight/key_events.h"
#include "bench/flight/laws.h"
#include "bench/flight/limits.h"
#include "bench/flight/portable_math.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

using pm::kDegree;

// Expects lo <= hi; a NaN x fails both tests and comes back unchanged.
double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

constexpr double kMaxBankDeg = 25.0;
// Altitude: a target this many seconds of vertical speed away is flown
// towards exponentially; further away at the rate set.
constexpr double kAltitudeCaptureS = 10.0;
constexpr double kDefaultClimbFpm = 700.0;
// The band around the target within which altitude hold latches the capture: 20 ft is about 6.1 m
// either side.
constexpr double kCapturedWithinFt = 20.0;
constexpr double kGoAroundClimbFpm = 700.0;
// Glide slope: metres off the path taken out in this many seconds; the
// descent it asks for lies within these bounds.
constexpr double kGlidePathS = 8.0;
constexpr double kGlideDescentMostFpm = -1200.0;
constexpr double kGlideClimbMostFpm = 500.0;
// The panel's own glide-slope capture bound, in fractions of full scale.
constexpr double kGlideSlopeCapture = kGlideSlopeCaptureFrom / kNeedleFullScale;
// Localizer: an intercept angle of one radian per `kLocalizerLeadS` seconds
// of flight off the line, at most 30 degrees; the drift integral takes out
// what is left in about `kLocalizerDriftS` seconds, up to 20 degrees, while
// the needle is within half scale.
constexpr double kLocalizerLeadS = 15.0;
constexpr double kLocalizerDriftS = 50.0;
constexpr double kInterceptMostRad = 30.0 * kDegree;
constexpr double kDriftMostRad = 20.0 * kDegree;
// Speed hold: the lever moves by this much per second per knot of error,
// less this much per knot per second of trend, at most 0.2 a second.
constexpr double kLeverPerKnotS = 0.0065;
constexpr double kLeverPerTrend = 0.07;
constexpr double kLeverRateMost = 0.2;
// Time constants of the derived rates.
constexpr double kGroundSpeedFilterS = 2.0;
constexpr double kTrendFilterS = 1.0;

// The lateral modes steered by HeadingWanted's localizer branch; entering any of them clears the
// drift integral and the no-signal heading in Fly.
bool IsLocalizerLaw(LateralMode m) {
  return m == LateralMode::kNav || m == LateralMode::kApproach || m == LateralMode::kBackCourse;
}

}  // namespace

Autopilot::Autopilot(double slowestKt) : slowestKt_(slowestKt) {}

// Stored after pm::WrapDegrees360, so HDG mode gets the wrapped value.
void Autopilot::SetHeadingBug(double degrees) { s_.headingBugDeg = pm::WrapDegrees360(degrees); }

// The bug is saved before s_ is replaced. Clearing the optionals makes the next Fly treat both
// modes as new and the next Observe reseed its ground speed.
void Autopilot::Reset() {
  const double bug = s_.headingBugDeg;
  s_ = AutopilotState{};
  s_.headingBugDeg = bug;
  lastLateral_.reset();
  lastVertical_.reset();
  noSignalHeadingDeg_.reset();
  interceptIntegralRad_ = 0.0;
  lastGsDistanceM_.reset();
  groundSpeedEstimateMps_ = 0.0;
  lastIndicatedKt_.reset();
  speedTrendKtPerS_ = 0.0;
}

// Known events change state and call Resolve before returning true; an unknown id returns false
// and leaves everything as it was.
bool Autopilot::KeyEvent(uint32_t id, int32_t value, double& lever) {
  switch (id) {
    case event::kAutopilotDisconnect: s_.engaged = false; break;
    case event::kAutopilotEngage:
      // A second engage while engaged leaves the laws running as they were.
      if (!s_.engaged) {
        s_.engaged = true;
        // Every law takes hold afresh from what the aircraft does now.
        lastLateral_.reset();
        lastVertical_.reset();
      }
      break;
    case event::kHeadingOn: s_.heading = true; break;
    case event::kHeadingOff: s_.heading = false; break;
    case event::kNavOn: s_.nav = true; break;
    case event::kNavOff: s_.nav = false; break;
    case event::kApproachOn: s_.approach = true; break;
    // Dropping the approach also drops the glide-slope capture, so the vertical mode falls back at
    // once.
    case event::kApproachOff:
      s_.approach = false;
      s_.glideSlopeCaptured = false;
      break;
    case event::kBackCourseOn: s_.backCourse = true; break;
    case event::kBackCourseOff: s_.backCourse = false; break;
    case event::kBackCourseSet: s_.backCourse = value != 0; break;
    case event::kGoAroundOn:
      s_.goAround = true;
      // Set straight away; if speed hold is also on, Fly moves the lever from here on the next
      // frame.
      lever = 1.0;  // the go-around's first act: full power
      break;
    case event::kGoAroundOff: s_.goAround = false; break;
    case event::kAltitudeHoldOn:
      // Sending "on" again while altitude hold is already on keeps a capture in progress.
      if (!s_.altitudeHold) ForgetCapture();
      s_.altitudeHold = true;
      break;
    case event::kAltModeOff:
    case event::kAltitudeHoldOff:
      s_.altitudeHold = false;
      ForgetCapture();
      break;
    case event::kAltitudeHoldSet:
      // A value of zero clears both hold and capture; a non-zero value while hold is already on
      // keeps the capture.
      if (value == 0 || !s_.altitudeHold) ForgetCapture();
      s_.altitudeHold = value != 0;
      break;
    case event::kSetAltitude:
      if (value != s_.altitudeTargetFt) ForgetCapture();
      s_.altitudeTargetFt = value;
      break;
    case event::kVerticalSpeedHoldOn:
      if (!s_.verticalSpeedHold) ForgetCapture();
      s_.verticalSpeedHold = true;
      break;
    case event::kVerticalSpeedHoldOff: s_.verticalSpeedHold = false; break;
    case event::kSetVerticalSpeed:
      if (value != s_.verticalSpeedTargetFpm) ForgetCapture();
      s_.verticalSpeedTargetFpm = value;
      break;
    case event::kSpeedHoldOn: s_.speedHold = true; break;
    case event::kSpeedHoldOff: s_.speedHold = false; break;
    case event::kSetSpeed: s_.speedTargetKt = value; break;
    default: return false;
  }
  Resolve();
  return true;
}

// With both altitude hold and vertical-speed hold on, vertical speed is flown until the capture
// latches. Only after that does altitude hold take over.
void Autopilot::Resolve() {
  if (s_.goAround) {
    s_.lateral = LateralMode::kGoAround;
  } else if (s_.backCourse) {
    s_.lateral = LateralMode::kBackCourse;
  } else if (s_.approach) {
    s_.lateral = LateralMode::kApproach;
  } else if (s_.nav) {
    s_.lateral = LateralMode::kNav;
  } else if (s_.heading) {
    s_.lateral = LateralMode::kHeading;
  } else {
    s_.lateral = LateralMode::kWingsLevel;
  }
  if (!s_.approach) s_.glideSlopeCaptured = false;
  if (s_.glideSlopeCaptured) {
    s_.vertical = VerticalMode::kGlideSlope;
  } else if (s_.altitudeHold && (s_.altitudeCaptured || !s_.verticalSpeedHold)) {
    s_.vertical = VerticalMode::kAltitudeHold;
  } else if (s_.verticalSpeedHold) {
    s_.vertical = VerticalMode::kVerticalSpeed;
  } else if (s_.goAround) {
    s_.vertical = VerticalMode::kGoAround;
  } else {
    s_.vertical = VerticalMode::kPathHold;
  }
}

// The closing rate is the fall of the glide-slope DME distance per second. For example, 5000 m to
// 4997 m in 0.05 s is 60 m/s. The first call has no earlier distance, so it seeds the estimate
// from TAS times the cosine of the path. It also only records the airspeed, leaving the trend as
// it was.
void Autopilot::Observe(const Instruments& now, double dt) {
  const double distance = now.nav.glideSlopeDistanceM;
  if (lastGsDistanceM_) {
    const double closing = (*lastGsDistanceM_ - distance) / dt;
    groundSpeedEstimateMps_ += (closing - groundSpeedEstimateMps_) * dt / kGroundSpeedFilterS;
  } else {
    groundSpeedEstimateMps_ = now.tasMps * pm::Cos(now.pathRad);
  }
  lastGsDistanceM_ = distance;
  if (lastIndicatedKt_) {
    const double trend = (now.indicatedKt - *lastIndicatedKt_) / dt;
    speedTrendKtPerS_ += (trend - speedTrendKtPerS_) * dt / kTrendFilterS;
  }
  lastIndicatedKt_ = now.indicatedKt;
}

// Returns an unwrapped heading in degrees. With no localizer signal it latches the heading of the
// first flagged frame and keeps it until the signal returns.
double Autopilot::HeadingWanted(const Instruments& now, double dt) {
  if (s_.lateral == LateralMode::kHeading) return s_.headingBugDeg;
  if (s_.lateral == LateralMode::kGoAround) return heldHeadingDeg_;
  // A localizer law.
  if (!now.nav.localizerValid) {
    if (!noSignalHeadingDeg_) noSignalHeadingDeg_ = now.headingDeg;
    return *noSignalHeadingDeg_;
  }
  noSignalHeadingDeg_.reset();
  const bool reverse = s_.lateral == LateralMode::kBackCourse;
  const double sense = reverse ? -1.0 : 1.0;
  const double direction = now.courseDeg + (reverse ? 180.0 : 0.0);
  // Metres right of the front course, from the needle and the DME.
  const double needleRad = now.nav.localizerDeflection * now.localizerFullScaleDeg * kDegree;
  // Example: deflection 0.1 at 2.5 degrees full scale is 0.25 degrees, about 35 m at 8000 m. At 40
  // m/s the lead is 600 m, so steer is about -0.058 rad, some 3.3 degrees back towards the course.
  // The sense is flipped for the back course.
  const double offsetM = now.nav.localizerDistanceM * pm::Tan(needleRad);
  // The 30 m/s floor keeps the lead distance, and so the gain, bounded at low airspeed.
  const double lead = (now.tasMps > 30.0 ? now.tasMps : 30.0) * kLocalizerLeadS;
  const double steer = -sense * offsetM / lead;
  const double deflection = now.nav.localizerDeflection;
  // The integral grows only inside half scale, so a large intercept does not wind it up.
  if (deflection > -0.5 && deflection < 0.5) {
    interceptIntegralRad_ =
        Clamp(interceptIntegralRad_ + steer * dt / kLocalizerDriftS, -kDriftMostRad, kDriftMostRad);
  }
  const double intercept =
      Clamp(steer + interceptIntegralRad_, -kInterceptMostRad, kInterceptMostRad);
  return direction + intercept / kDegree;
}

// When the set rate heads towards the target and the target is within 10 s at that rate, the
// capture latches and Resolve switches to altitude hold before the switch below. At 700 ft/min
// (3.56 m/s) that happens 35.6 m out.
double Autopilot::VerticalSpeedWanted(const Instruments& now) {
  const double targetM = FeetToMetres(s_.altitudeTargetFt);
  const double toGo = targetM - now.altitudeM;
  const double setMps = FpmToMps(s_.verticalSpeedTargetFpm);
  if (s_.vertical == VerticalMode::kVerticalSpeed && s_.altitudeHold && !s_.altitudeCaptured &&
      setMps * toGo > 0.0) {
    const double away = toGo < 0.0 ? -toGo : toGo;
    const double rate = setMps < 0.0 ? -setMps : setMps;
    if (away / kAltitudeCaptureS <= rate) {
      s_.altitudeCaptured = true;
      Resolve();
    }
  }
  switch (s_.vertical) {
    case VerticalMode::kGlideSlope: {
      const double glide = pm::Tan(now.glideAngleDeg * kDegree);
      // Below 10 m/s the estimate is not used, and TAS stands in. At 41.2 m/s (80 kt) on 3
      // degrees, vs is -2.16 m/s, about -425 ft/min. Metres above the path then add descent at one
      // eighth of them per second.
      const double speed = groundSpeedEstimateMps_ > 10.0 ? groundSpeedEstimateMps_ : now.tasMps;
      double vs = -speed * glide;
      if (now.nav.glideSlopeValid) {
        const double needleRad =
            now.nav.glideSlopeDeflection * now.glideSlopeFullScaleDeg * kDegree;
        const double aboveM = now.nav.glideSlopeDistanceM * pm::Tan(needleRad);
        vs -= aboveM / kGlidePathS;
      }
      return Clamp(vs, FpmToMps(kGlideDescentMostFpm), FpmToMps(kGlideClimbMostFpm));
    }
    case VerticalMode::kAltitudeHold: {
      // The set vertical speed is used only when it exceeds 0.5 m/s (about 98 ft/min); otherwise
      // 700 ft/min applies. At 100 m to go, 10 m/s is clamped to that rate.
      const double rate = s_.verticalSpeedHold && (setMps > 0.5 || setMps < -0.5)
                              ? (setMps < 0.0 ? -setMps : setMps)
                              : FpmToMps(kDefaultClimbFpm);
      if (toGo < FeetToMetres(kCapturedWithinFt) && toGo > -FeetToMetres(kCapturedWithinFt)) {
        s_.altitudeCaptured = true;
      }
      return Clamp(toGo / kAltitudeCaptureS, -rate, rate);
    }
    case VerticalMode::kVerticalSpeed: return setMps;
    case VerticalMode::kGoAround: return FpmToMps(kGoAroundClimbFpm);
    case VerticalMode::kPathHold: break;
  }
  // PathHold's zero is replaced in Fly with the held path.
  return 0.0;  // the path is held: Fly turns it into a vertical speed
}

Controls Autopilot::Fly(const Instruments& now, double& lever, double dt) {
  // Glide-slope capture: the approach is on, both needles alive, and the
  // aircraft no further below the path than the panel's capture bound.
  if (s_.approach && !s_.glideSlopeCaptured && now.nav.localizerValid && now.nav.glideSlopeValid &&
      now.nav.glideSlopeDeflection > kGlideSlopeCapture) {
    s_.glideSlopeCaptured = true;
  }
  Resolve();
  // GA latches the current heading on entry, and a localizer law starts with its integral and
  // latch cleared.
  if (lastLateral_ != s_.lateral) {
    if (s_.lateral == LateralMode::kGoAround) heldHeadingDeg_ = now.headingDeg;
    if (IsLocalizerLaw(s_.lateral)) {
      interceptIntegralRad_ = 0.0;
      noSignalHeadingDeg_.reset();
    }
    lastLateral_ = s_.lateral;
  }
  if (lastVertical_ != s_.vertical) {
    if (s_.vertical == VerticalMode::kPathHold) heldPathRad_ = now.pathRad;
  }

  Controls c;
  // In wings level, bankRad keeps the Controls default.
  if (s_.lateral != LateralMode::kWingsLevel) {
    c.bankRad = BankToHeading(now.headingDeg, HeadingWanted(now, dt), now.tasMps, kMaxBankDeg);
  }
  double vs = VerticalSpeedWanted(now);
  // Recorded after VerticalSpeedWanted, which may itself switch the mode, so the next frame does
  // not see that switch as new.
  lastVertical_ = s_.vertical;
  // TAS times the sine of the held path turns back into that path through PathForVerticalSpeed.
  if (s_.vertical == VerticalMode::kPathHold) vs = now.tasMps * pm::Sin(heldPathRad_);
  const double most = FpmToMps(kMostVerticalSpeedFpm);
  const double wanted =
      ProtectSpeed(Clamp(vs, -most, most), now.verticalSpeedMps, now.indicatedKt, slowestKt_);
  c.pathRad = PathForVerticalSpeed(wanted, now.tasMps);

  // Example: 10 kt slow with no trend moves the lever 0.065 a second. The rate is clamped to 0.2 a
  // second and the lever to 0..1; with speed hold off the lever is passed through unchanged.
  if (s_.speedHold) {
    const double rate =
        kLeverPerKnotS * (s_.speedTargetKt - now.indicatedKt) - kLeverPerTrend * speedTrendKtPerS_;
    lever = Clamp(lever + Clamp(rate, -kLeverRateMost, kLeverRateMost) * dt, 0.0, 1.0);
  }
  c.throttle = lever;
  return c;
}

}  // namespace flight
