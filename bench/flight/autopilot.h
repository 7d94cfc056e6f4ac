// The host's autopilot: a simple two-axis autopilot with altitude
// preselect and a speed hold on the throttle, of the kind a light aircraft
// or an older twin carried. It answers every key event the panel sends and,
// while engaged, flies the airframe through bank, flight path and throttle.
//
// It flies from what its instruments show, as the real one would: heading,
// airspeed, vertical speed, altitude, and the NAV receiver's needles with
// the DME distances, by which it turns an angular deviation into metres.
//
// Lateral laws, the first mode on wins: GA (wings level on the heading it
// had), REV (the localizer's back course), APPR and NAV (the localizer),
// HDG (the heading bug), else wings level. Tracking a localizer it asks for
// an intercept angle in proportion to the metres off the line, at most 30
// degrees, plus a slow integral that finds the drift a crosswind needs.
// Without a localizer signal it holds the heading it had when the flag came.
//
// Vertical laws: the glide slope once captured (APPR on, the aircraft no
// more than 5/127 of full scale below the path); else altitude hold (with a
// target far away it climbs or descends at 700 ft/min, or the vertical
// speed set, and captures it smoothly); else vertical-speed hold (with
// altitude hold also on, the target altitude is captured when the vertical
// speed leads to it); else GA's climb; else the flight path it had. Every
// vertical law gives up climb rate below the slowest safe speed.
//
// Speed hold moves the throttle lever to hold the target indicated airspeed;
// let go, the lever stays where it was. GA pushes the lever to full.
#pragma once

#include <cstdint>
#include <optional>

#include "bench/flight/aircraft.h"
#include "bench/flight/airframe.h"

namespace flight {

// What the autopilot reads each frame.
struct Instruments {
  double headingDeg = 0.0;
  double pathRad = 0.0;
  double tasMps = 0.0;
  double indicatedKt = 0.0;
  double verticalSpeedMps = 0.0;
  double altitudeM = 0.0;
  bool onGround = false;
  NavReceiver nav;
  // From the approach chart: the localizer's course and the glide angle,
  // and the needles' full scale.
  double courseDeg = 0.0;
  double glideAngleDeg = 3.0;
  double localizerFullScaleDeg = 2.5;
  double glideSlopeFullScaleDeg = 0.72;
};

class Autopilot {
 public:
  // `slowestKt`: the indicated airspeed below which it gives up climb.
  explicit Autopilot(double slowestKt);

  // A key event with its value. False for one it does not know. `lever` is
  // the throttle lever, which GA moves.
  bool KeyEvent(uint32_t id, int32_t value, double& lever);

  // Every frame, engaged or not: keeps the rates it derives (ground speed
  // from the DME, the airspeed's trend) up to date.
  void Observe(const Instruments& now, double dt);
  // One frame of flying, while engaged: the controls, and the lever moved
  // by the speed hold.
  Controls Fly(const Instruments& now, double& lever, double dt);

  void SetHeadingBug(double degrees);
  // All modes off, disengaged, targets cleared; the heading bug stays.
  void Reset();

  const AutopilotState& state() const { return s_; }

 private:
  void Resolve();
  double VerticalSpeedWanted(const Instruments& now);
  double HeadingWanted(const Instruments& now, double dt);
  void ForgetCapture() { s_.altitudeCaptured = false; }

  double slowestKt_;
  AutopilotState s_;
  std::optional<LateralMode> lastLateral_;
  std::optional<VerticalMode> lastVertical_;
  double heldPathRad_ = 0.0;
  double heldHeadingDeg_ = 0.0;  // GA's heading
  std::optional<double> noSignalHeadingDeg_;
  double interceptIntegralRad_ = 0.0;
  // Derived rates.
  std::optional<double> lastGsDistanceM_;
  double groundSpeedEstimateMps_ = 0.0;
  std::optional<double> lastIndicatedKt_;
  double speedTrendKtPerS_ = 0.0;
};

}  // namespace flight
