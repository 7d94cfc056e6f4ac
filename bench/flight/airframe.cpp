#include "bench/flight/airframe.h"

#include "bench/flight/portable_math.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

using pm::kDegree;
using pm::kTwoPi;

double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The engine's power at altitude over its power at sea level, for a
// normally aspirated piston engine (Gagg and Ferrar).
double PowerLapse(double sigma) {
  const double lapse = 1.1325 * sigma - 0.1325;
  return lapse > 0.0 ? lapse : 0.0;
}

double WrapRadians(double a) {
  while (a >= kTwoPi) a -= kTwoPi;
  while (a < 0.0) a += kTwoPi;
  return a;
}

// A first-order lag's step; it lands on its target once within a hair of
// it, so that it never creeps on through ever smaller numbers.
double Lag(double value, double target, double fraction) {
  const double next = value + (target - value) * fraction;
  const double left = next - target;
  return left < 1e-12 && left > -1e-12 ? target : next;
}

// The air's speed never drops below this in flight: the model has no tail slide.
constexpr double kMinFlyingMps = 10.0;

}  // namespace

Airframe::Airframe(const AirframeSpec& spec) : spec_(spec) {}

double Airframe::DensityRatio(double altitudeM) const {
  // Standard atmosphere below 11 km: (1 - 2.25577e-5 h)^4.2559, summed as
  // its binomial series in x = 2.25577e-5 h (x is at most 0.14 here, and the
  // terms left out are below 1e-9).
  const double h = Clamp(altitudeM, -1000.0, spec_.ceilingM);
  const double x = 2.25577e-5 * h;
  constexpr double n = 4.2559;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k <= 8; ++k) {
    term *= -x * (n - (k - 1)) / k;
    sum += term;
  }
  return sum;
}

double Airframe::Thrust(double airspeedMps, double power, double sigma) const {
  // Propeller efficiency rises with airspeed to its best and falls beyond:
  // eta = eta_best * (V / Vb) * (2 - V / Vb), so T = eta P / V is finite at rest.
  const double v = Clamp(airspeedMps, 0.0, 2.0 * spec_.propBestMps);
  const double perPower = spec_.propEfficiency * spec_.powerW * PowerLapse(sigma) *
                          (2.0 - v / spec_.propBestMps) / spec_.propBestMps;
  const double cap = spec_.staticThrustN;
  return power * (perPower < cap ? perPower : cap);
}

void Airframe::PlaceInAir(double eastM, double northM, double altitudeM, double headingRad,
                          double tasMps) {
  s_ = AirframeState{};
  s_.eastM = eastM;
  s_.northM = northM;
  s_.altitudeM = altitudeM;
  s_.headingRad = WrapRadians(headingRad);
  s_.tasMps = tasMps < kMinFlyingMps ? kMinFlyingMps : tasMps;
  s_.power = Clamp(LevelThrottle(s_.tasMps, altitudeM), 0.0, 1.0);
  s_.groundEastMps = s_.tasMps * pm::Sin(s_.headingRad);
  s_.groundNorthMps = s_.tasMps * pm::Cos(s_.headingRad);
  headwindMps_ = 0.0;
}

void Airframe::PlaceOnGround(double eastM, double northM, double elevationM, double headingRad) {
  s_ = AirframeState{};
  s_.eastM = eastM;
  s_.northM = northM;
  s_.altitudeM = elevationM;
  s_.headingRad = WrapRadians(headingRad);
  s_.onGround = true;
  headwindMps_ = 0.0;
}

double Airframe::AirspeedMps() const {
  if (!s_.onGround) return s_.tasMps;
  const double v = s_.rollMps + headwindMps_;
  return v > 0.0 ? v : 0.0;
}

double Airframe::IndicatedMps() const {
  return AirspeedMps() * pm::Sqrt(DensityRatio(s_.altitudeM));
}

double Airframe::StallMps() const {
  const double weight = spec_.massKg * kGravity;
  return pm::Sqrt(2.0 * weight / (kSeaLevelDensity * spec_.wingAreaM2 * spec_.maxLift));
}

double Airframe::LevelThrottle(double tasMps, double altitudeM) const {
  const double sigma = DensityRatio(altitudeM);
  const double q = 0.5 * kSeaLevelDensity * sigma * tasMps * tasMps;
  const double weight = spec_.massKg * kGravity;
  const double cl = weight / (q * spec_.wingAreaM2);
  const double drag = q * spec_.wingAreaM2 * (spec_.zeroLiftDrag + spec_.inducedDrag * cl * cl);
  const double full = Thrust(tasMps, 1.0, sigma);
  return full > 0.0 ? drag / full : 2.0;
}

void Airframe::Step(const Controls& c, double windEastMps, double windNorthMps,
                    double groundElevationM, double dt) {
  const double m = spec_.massKg;
  const double weight = m * kGravity;
  const double sigma = DensityRatio(s_.altitudeM);
  const double rho = kSeaLevelDensity * sigma;
  const double area = spec_.wingAreaM2;

  s_.power = Lag(s_.power, Clamp(c.throttle, 0.0, 1.0), dt / spec_.powerLagS);
  double sinPsi = pm::Sin(s_.headingRad);
  double cosPsi = pm::Cos(s_.headingRad);
  headwindMps_ = -(windEastMps * sinPsi + windNorthMps * cosPsi);

  if (s_.onGround) {
    // Rolling: thrust against drag and the wheels' friction on what the
    // wing does not yet carry.
    const double air = AirspeedMps();
    const double q = 0.5 * rho * air * air;
    const double lift = Clamp(q * area * spec_.groundLift, 0.0, weight);
    const double drag =
        q * area * (spec_.zeroLiftDrag + spec_.inducedDrag * spec_.groundLift * spec_.groundLift);
    const double mu = c.brakes ? spec_.brakingFriction : spec_.rollingFriction;
    const double friction = mu * (weight - lift);
    const double push = Thrust(air, s_.power, sigma) - drag - friction;
    // Standing, it moves only once the thrust overcomes the wheels.
    if (s_.rollMps > 0.0 || push > 0.0) s_.rollMps += push / m * dt;
    if (s_.rollMps < 0.0) s_.rollMps = 0.0;
    s_.bankRad = 0.0;
    s_.pathRad = 0.0;
    s_.eastM += s_.rollMps * sinPsi * dt;
    s_.northM += s_.rollMps * cosPsi * dt;
    s_.altitudeM = groundElevationM;
    s_.groundEastMps = s_.rollMps * sinPsi;
    s_.groundNorthMps = s_.rollMps * cosPsi;
    s_.verticalSpeedMps = 0.0;
    if (c.pathRad > 0.0 && IndicatedMps() >= KnotsToMps(spec_.rotateKt)) {
      // Rotation: from here on the wing flies, starting level.
      s_.tasMps = AirspeedMps();
      s_.onGround = false;
    }
    return;
  }

  const double maxBank = spec_.maxBankDeg * kDegree;
  const double maxPath = spec_.maxPathDeg * kDegree;
  s_.bankRad = Lag(s_.bankRad, Clamp(c.bankRad, -maxBank, maxBank), dt / spec_.bankLagS);

  const double v = s_.tasMps;
  const double q = 0.5 * rho * v * v;
  const double sinGamma = pm::Sin(s_.pathRad);
  const double cosGamma = pm::Cos(s_.pathRad);
  const double sinPhi = pm::Sin(s_.bankRad);
  const double cosPhi = pm::Cos(s_.bankRad);

  // The lift the commanded flight path needs, as far as the wing gives it.
  const double pathRate = (Clamp(c.pathRad, -maxPath, maxPath) - s_.pathRad) / spec_.pathLagS;
  const double wanted = m * (v * pathRate + kGravity * cosGamma) / cosPhi;
  double most = q * area * spec_.maxLift;
  if (most > spec_.maxLoadFactor * weight) most = spec_.maxLoadFactor * weight;
  const double lift = Clamp(wanted, 0.0, most);
  const double cl = lift / (q * area);
  const double drag = q * area * (spec_.zeroLiftDrag + spec_.inducedDrag * cl * cl);
  const double thrust = Thrust(v, s_.power, sigma);

  const double accel = (thrust - drag) / m - kGravity * sinGamma;
  const double gammaRate = (lift * cosPhi - weight * cosGamma) / (m * v);
  const double psiRate = lift * sinPhi / (m * v * cosGamma);

  s_.tasMps = v + accel * dt;
  if (s_.tasMps < kMinFlyingMps) s_.tasMps = kMinFlyingMps;
  s_.pathRad = Clamp(s_.pathRad + gammaRate * dt, -maxPath, maxPath);
  s_.headingRad = WrapRadians(s_.headingRad + psiRate * dt);

  sinPsi = pm::Sin(s_.headingRad);
  cosPsi = pm::Cos(s_.headingRad);
  const double horizontal = s_.tasMps * pm::Cos(s_.pathRad);
  s_.groundEastMps = horizontal * sinPsi + windEastMps;
  s_.groundNorthMps = horizontal * cosPsi + windNorthMps;
  s_.verticalSpeedMps = s_.tasMps * pm::Sin(s_.pathRad);
  s_.eastM += s_.groundEastMps * dt;
  s_.northM += s_.groundNorthMps * dt;
  s_.altitudeM += s_.verticalSpeedMps * dt;
  headwindMps_ = -(windEastMps * sinPsi + windNorthMps * cosPsi);

  if (s_.altitudeM <= groundElevationM) {
    // Touchdown: the wheels take the aircraft; it rolls on along its
    // heading at its speed over the ground in that direction.
    s_.touchdownVerticalSpeedMps = s_.verticalSpeedMps;
    s_.onGround = true;
    s_.altitudeM = groundElevationM;
    const double roll = s_.groundEastMps * sinPsi + s_.groundNorthMps * cosPsi;
    s_.rollMps = roll > 0.0 ? roll : 0.0;
    s_.pathRad = 0.0;
    s_.bankRad = 0.0;
    s_.verticalSpeedMps = 0.0;
    s_.groundEastMps = s_.rollMps * sinPsi;
    s_.groundNorthMps = s_.rollMps * cosPsi;
  }
}

}  // namespace flight
