/*
 * Turns a heading wanted into a bank, and a vertical speed wanted into a flight path, both in
 * radians. Also caps a vertical speed wanted once indicated speed falls below a slowest speed.
 */
#include "bench/flight/laws.h"

#include "bench/flight/portable_math.h"
#include "bench/flight/units.h"

namespace flight {

namespace {
constexpr double kBankPerHeadingError = 2.0;
constexpr double kStandardRateRadPerS = 3.0 * pm::kDegree;
constexpr double kProtectionMpsPerKt = 1.0;
}  // namespace

double BankToHeading(double headingDeg, double targetDeg, double tasMps, double maxBankDeg) {
  // Wrapping into [-180, 180) picks the shorter turn: heading 350 and target 10 give +20, not
  // -340.
  const double error = pm::WrapDegrees180(targetDeg - headingDeg);
  // Standard rate: tan(bank) = V * omega / g.
  double limit = pm::Atan(tasMps * kStandardRateRadPerS / kGravity);
  if (limit > maxBankDeg * pm::kDegree) limit = maxBankDeg * pm::kDegree;
  // Example: 5 degrees to go asks 10 degrees of bank, before either limit clips it.
  double bank = kBankPerHeadingError * error * pm::kDegree;
  if (bank > limit) bank = limit;
  if (bank < -limit) bank = -limit;
  return bank;
}

double PathForVerticalSpeed(double verticalSpeedMps, double tasMps) {
  // Guards the division: with no airspeed there is no path to give.
  if (tasMps <= 0.0) return 0.0;
  return pm::Asin(verticalSpeedMps / tasMps);
}

double ProtectSpeed(double wantedMps, double presentMps, double indicatedKt, double slowestKt) {
  if (indicatedKt >= slowestKt) return wantedMps;
  // Example: slowest 70 kt, indicated 65 kt, present +2 m/s gives most = 2 - 5 = -3 m/s, so even a
  // climb wanted becomes a 3 m/s descent.
  const double most = presentMps - kProtectionMpsPerKt * (slowestKt - indicatedKt);
  return wantedMps < most ? wantedMps : most;
}

}  // namespace flight
