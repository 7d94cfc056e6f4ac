// The cockpit: the pilot's side of any aircraft the bench flies, written
// once. An engine (the flight model that moves the aircraft: the bench's own
// airframe in model.h, FlightGear's in bench/flightgear) derives from it and
// cannot be told apart by anything in here.
//
// The cockpit holds the pilot's hands (the throttle lever, the heading bug,
// the heading and vertical speed held while the autopilot is disengaged,
// within the limits of limits.h), the autopilot (autopilot.h), the dimmer
// knob's position and the panel lights it sets, and routes every key event
// the gauges send: the dimmer's two to the lights, the rest to the
// autopilot. When the autopilot disengages the pilot takes the controls and
// keeps the aircraft as it was going; at touchdown the pilot closes the
// throttle, brakes and keeps straight.
//
// The engine's side (the seam), three things:
// - `Step` (Aircraft): one frame on. It reads its instruments, takes the
//   controls from `TakeControls` (once a frame, or once for every frame of
//   its own: it gives the time since the last), moves the aircraft, calls
//   `TouchedDown` when the wheels meet the ground, and fills the aircraft's
//   side of `state_` (position, motion, NAV receiver).
// - `Approach` (Aircraft): the runway and ILS it flies to.
// - `ShowPanelLights`: the panel lights at a level the cockpit set (the
//   engine may later show the lights its aircraft reports instead).
// The autopilot and the throttle lever in `state_` are the cockpit's: an
// engine that fills the whole state from elsewhere calls `ShowCockpit`
// after. It gives the cockpit its airframe's speeds when it is made and
// calls `HandToPilot` whenever it places the aircraft.
#pragma once

#include <cstdint>

#include "bench/flight/aircraft.h"
#include "bench/flight/airframe.h"
#include "bench/flight/autopilot.h"

namespace flight {

// What the cockpit needs to know of the airframe behind it.
struct AirframeSpeeds {
  double stallKt = 0.0;   // clean, 1 g, indicated
  double rotateKt = 0.0;  // where the pilot lifts the nose on a take-off
};

class Cockpit : public Aircraft {
 public:
  // Aircraft: the pilot's hands and the key events. Each hand throws
  // std::invalid_argument naming a value outside its limit.
  const FlightState& State() const final { return state_; }
  bool KeyEvent(uint32_t id, int32_t value) final;
  void SetThrottle(double lever) final;
  void SetHeadingBug(double degrees) final;
  void HandFly(double headingDeg, double verticalSpeedFpm) final;
  void SetDimmerPosition(int position) final;

  double lever() const { return lever_; }

 protected:
  explicit Cockpit(const AirframeSpeeds& speeds);
  ~Cockpit() override = default;

  // The panel lights at `level`, 0 (off) to 6, as the dimmer's events set
  // them; the cockpit has already shown them in `state_`.
  virtual void ShowPanelLights(int level) = 0;
  // The autopilot has just engaged and takes the controls from the pilot.
  virtual void AutopilotEngaged() {}

  // The aircraft handed to the pilot: the autopilot disengaged with no
  // mode, the heading bug on `headingDeg`, the pilot holding it level, the
  // lever where the engine puts it.
  void HandToPilot(double headingDeg, double lever);
  // The controls for the next `dt` seconds, flown from `now`: the
  // autopilot's when engaged, else the pilot's. Keeps the autopilot's
  // rates up to date either way.
  Controls TakeControls(const Instruments& now, double dt);
  // The wheels met the ground: the pilot closes the throttle, stops
  // climbing and keeps the heading it has.
  void TouchedDown(double headingDeg);
  // Writes the autopilot and the lever into `state_` again.
  void ShowCockpit();

  FlightState state_;

 private:
  Controls PilotFlies(const Instruments& now) const;

  AirframeSpeeds speeds_;
  Autopilot autopilot_;
  double lever_ = 0.0;
  // What the pilot holds while the autopilot is disengaged.
  double pilotHeadingDeg_ = 0.0;
  double pilotVerticalSpeedFpm_ = 0.0;
  int dimmerPosition_ = -1;  // not yet told
};

}  // namespace flight
