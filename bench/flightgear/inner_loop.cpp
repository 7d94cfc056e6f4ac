#include "bench/flightgear/inner_loop.h"

#include <algorithm>

namespace flightgear {
namespace {

// A frame longer than this (FlightGear paused, or far behind) counts as
// this long, so that no integral leaps.
constexpr double kLongestFrameS = 0.5;
// The gains hold for FlightGear's frames up to this long. Its controls move
// a frame after the frame they were worked out from: on longer frames (a
// window drawn by software, a high speed-up) that delay would make the
// aircraft oscillate, and the gains fall in proportion.
constexpr double kFullGainFrameS = 0.1;

}  // namespace

Surfaces InnerLoop::Fly(double bankWantedDeg, double pathWantedDeg, const Attitude& now,
                        double dt) {
  const InnerLoopGains& g = gains_;
  dt = std::clamp(dt, 0.0, kLongestFrameS);
  const double gain = dt > kFullGainFrameS ? kFullGainFrameS / dt : 1.0;
  if (!started_) {
    aileronTrim_ = 0.0;
    elevatorTrim_ = 0.0;
    angleOfAttackDeg_ = now.pitchDeg - now.flightPathDeg;
    started_ = true;
  }

  const double bankError = bankWantedDeg - now.bankDeg;
  aileronTrim_ = std::clamp(aileronTrim_ + gain * g.aileronTrimPerBankDegS * bankError * dt,
                            -g.aileronTrimMost, g.aileronTrimMost);
  Surfaces s;
  s.aileron = std::clamp(
      gain * (g.aileronPerBankDeg * bankError - g.aileronPerRollRate * now.rollRateDegps) +
          aileronTrim_,
      -g.aileronMost, g.aileronMost);

  angleOfAttackDeg_ +=
      (now.pitchDeg - now.flightPathDeg - angleOfAttackDeg_) * std::min(1.0, dt / g.angleOfAttackS);
  const double pitchError = pathWantedDeg + angleOfAttackDeg_ - now.pitchDeg;
  // Nose up is negative elevator.
  elevatorTrim_ = std::clamp(elevatorTrim_ - gain * g.elevatorTrimPerPitchDegS * pitchError * dt,
                             -g.elevatorTrimMost, g.elevatorTrimMost);
  s.elevator = std::clamp(
      gain * (-g.elevatorPerPitchDeg * pitchError + g.elevatorPerPitchRate * now.pitchRateDegps) +
          elevatorTrim_,
      -g.elevatorMost, g.elevatorMost);
  return s;
}

}  // namespace flightgear
