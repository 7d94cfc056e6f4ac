#include "bench/flight/cockpit.h"

#include "bench/flight/checks.h"
#include "bench/flight/key_events.h"
#include "bench/flight/laws.h"
#include "bench/flight/limits.h"
#include "bench/flight/portable_math.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

// The slowest speed the autopilot flies: kAutopilotSlowestOverStall. The pilot
// flies no slower than the best-rate climb speed, but lifts off below it:
// from 1.1 times the stall on the runway the limit rises to the climb speed
// over the first 300 ft, so that the aircraft accelerates as it climbs out.
constexpr double kPilotSlowestOverStall = 1.1;
constexpr double kPilotClimbKt = 70.0;
constexpr double kPilotClimbSpeedFromFt = 300.0;
constexpr double kPilotBankDeg = 20.0;
// On the ground, a lever below this is a closed throttle: the pilot brakes.
constexpr double kBrakeBelowLever = 0.2;

}  // namespace

Cockpit::Cockpit(const AirframeSpeeds& speeds)
    : speeds_(speeds), autopilot_(speeds.stallKt * kAutopilotSlowestOverStall) {}

void Cockpit::HandToPilot(double headingDeg, double lever) {
  lever_ = lever;
  autopilot_.Reset();
  autopilot_.SetHeadingBug(headingDeg);
  pilotHeadingDeg_ = headingDeg;
  pilotVerticalSpeedFpm_ = 0.0;
  ShowCockpit();
}

void Cockpit::ShowCockpit() {
  state_.autopilot = autopilot_.state();
  state_.throttle = lever_;
}

void Cockpit::SetThrottle(double lever) {
  RequireRange("throttle", lever, kLeverIdle, kLeverFull, "");
  lever_ = lever;
  state_.throttle = lever_;
}

void Cockpit::SetHeadingBug(double degrees) {
  RequireFinite("heading bug", degrees, "degrees");
  autopilot_.SetHeadingBug(degrees);
  state_.autopilot = autopilot_.state();
}

void Cockpit::HandFly(double headingDeg, double verticalSpeedFpm) {
  RequireHandFlying(headingDeg, verticalSpeedFpm);
  pilotHeadingDeg_ = pm::WrapDegrees360(headingDeg);
  pilotVerticalSpeedFpm_ = verticalSpeedFpm;
}

void Cockpit::SetDimmerPosition(int position) {
  RequireDimmerPosition(position);
  dimmerPosition_ = position;
}

bool Cockpit::KeyEvent(uint32_t id, int32_t value) {
  if (id == event::kPanelLightsOn || id == event::kPanelLightsSet) {
    // The lights take the knob's position; told none yet (no gauge
    // publishes it), they come on full, as the events say.
    const int level = dimmerPosition_ < 0 ? kDimmerHighest : dimmerPosition_;
    state_.panelLights = level > 0;
    state_.panelLightLevel = level;
    ShowPanelLights(level);
    return true;
  }
  const bool wasEngaged = autopilot_.state().engaged;
  if (!autopilot_.KeyEvent(id, value, lever_)) return false;
  if (wasEngaged && !autopilot_.state().engaged) {
    // The pilot takes the controls and keeps the aircraft as it was going.
    pilotHeadingDeg_ = state_.headingDeg;
    pilotVerticalSpeedFpm_ = MpsToFpm(state_.verticalSpeedMps);
  }
  if (!wasEngaged && autopilot_.state().engaged) AutopilotEngaged();
  ShowCockpit();
  return true;
}

Controls Cockpit::TakeControls(const Instruments& now, double dt) {
  autopilot_.Observe(now, dt);
  Controls c = autopilot_.state().engaged ? autopilot_.Fly(now, lever_, dt) : PilotFlies(now);
  c.brakes = now.onGround && lever_ < kBrakeBelowLever;
  ShowCockpit();
  return c;
}

void Cockpit::TouchedDown(double headingDeg) {
  lever_ = kLeverIdle;
  pilotVerticalSpeedFpm_ = 0.0;
  pilotHeadingDeg_ = headingDeg;
  state_.throttle = lever_;
}

Controls Cockpit::PilotFlies(const Instruments& now) const {
  Controls c;
  c.throttle = lever_;
  if (now.onGround) {
    // Rolling: a climb asked for is a take-off, flown once at rotation speed.
    const double rotate = KnotsToMps(speeds_.rotateKt);
    if (pilotVerticalSpeedFpm_ > 0.0) {
      c.pathRad = PathForVerticalSpeed(FpmToMps(pilotVerticalSpeedFpm_),
                                       now.tasMps > rotate ? now.tasMps : rotate);
    }
    return c;
  }
  const double lowest = speeds_.stallKt * kPilotSlowestOverStall;
  const double above = MetresToFeet(state_.heightAboveGroundM) / kPilotClimbSpeedFromFt;
  const double slowest = lowest + (kPilotClimbKt - lowest) * (above < 1.0 ? above : 1.0);
  const double wanted = ProtectSpeed(FpmToMps(pilotVerticalSpeedFpm_), now.verticalSpeedMps,
                                     now.indicatedKt, slowest);
  c.bankRad = BankToHeading(now.headingDeg, pilotHeadingDeg_, now.tasMps, kPilotBankDeg);
  c.pathRad = PathForVerticalSpeed(wanted, now.tasMps);
  return c;
}

}  // namespace flight
