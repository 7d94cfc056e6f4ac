// The hands on FlightGear's controls: the bank and flight path that the
// bench's laws ask for (the autopilot's, or the pilot's when it is off)
// turned into aileron and elevator, once for every new frame of FlightGear.
//
// Roll: aileron in proportion to the bank error, less the roll rate, plus a
// slow integral for an aircraft that does not fly wings-level hands off.
// Pitch: the pitch attitude wanted is the flight path wanted plus the angle
// of attack the aircraft flies at (pitch less path, followed over a few
// seconds); elevator in proportion to the pitch error, less the pitch rate,
// plus an integral that finds the elevator the aircraft is trimmed for.
// FlightGear's elevator is positive nose down. The rudder is left to
// FlightGear's auto-coordination.
//
// FlightGear moves its controls a frame after the frame they were worked
// out from. On frames longer than 0.1 s of its time (a window drawn by
// software at a few frames a second, a high speed-up) every gain falls in
// proportion to the frame's length, so that this delay cannot make the
// aircraft oscillate.
#pragma once

namespace flightgear {

struct Attitude {
  double bankDeg = 0.0;  // + right wing down
  double pitchDeg = 0.0;
  double rollRateDegps = 0.0;
  double pitchRateDegps = 0.0;
  double flightPathDeg = 0.0;
};

struct Surfaces {
  double aileron = 0.0;   // -1 to 1, + rolls right
  double elevator = 0.0;  // -1 to 1, + nose down
};

struct InnerLoopGains {
  double aileronPerBankDeg = 0.02;
  double aileronPerRollRate = 0.01;  // per deg/s
  double aileronTrimPerBankDegS = 0.004;
  double aileronTrimMost = 0.1;
  double aileronMost = 0.5;
  double elevatorPerPitchDeg = 0.04;
  double elevatorPerPitchRate = 0.02;  // per deg/s
  double elevatorTrimPerPitchDegS = 0.02;
  double elevatorTrimMost = 0.4;
  double elevatorMost = 0.6;
  double angleOfAttackS = 2.0;  // how slowly the angle of attack is followed
};

class InnerLoop {
 public:
  explicit InnerLoop(const InnerLoopGains& gains = InnerLoopGains{}) : gains_(gains) {}

  // One frame of FlightGear, `dt` seconds of its time after the last.
  Surfaces Fly(double bankWantedDeg, double pathWantedDeg, const Attitude& now, double dt);
  // Forgets the trims and the angle of attack: the next frame starts afresh.
  void Reset() { started_ = false; }

 private:
  InnerLoopGains gains_;
  bool started_ = false;
  double aileronTrim_ = 0.0;
  double elevatorTrim_ = 0.0;
  double angleOfAttackDeg_ = 0.0;
};

}  // namespace flightgear
