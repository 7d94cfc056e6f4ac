// The aircraft as a point mass: a light single-engine piston aeroplane of
// the Cessna 172 class, clean, at 1,043 kg (2,300 lb).
//
// Its controls are a commanded bank angle, a commanded flight-path angle and
// the throttle; bank, flight path and engine power follow their commands as
// first-order lags, and the flight path only as far as the wing's lift
// allows. Lift, drag and thrust then give the speed, so at a fixed throttle
// a steeper climb costs speed and a descent gains it. Turns are coordinated.
// The engine's power falls with the air's density, the propeller's
// efficiency with airspeed. On the ground the aircraft rolls along its
// heading with rolling friction (or braking) and lifts off when the flight
// path commanded is a climb and the rotation speed is reached. Every value
// comes from +, -, *, / and sqrt or the portable trigonometry, so a flight
// is the same bits on every build.
//
// Equations (V true airspeed, gamma flight path, phi bank, psi heading):
//   dV/dt     = (T - D) / m - g sin(gamma)
//   dgamma/dt = (L cos(phi) - m g cos(gamma)) / (m V)
//   dpsi/dt   = L sin(phi) / (m V cos(gamma))
//   L = what the commanded flight path needs, at most q S CLmax and n_max W
//   D = q S (CD0 + k CL^2),   T = throttle lapse(sigma) P eta(V) / V, at most T_static
// integrated once a frame (semi-implicit Euler), position from the velocity
// through the air plus the wind.
#pragma once

namespace flight {

struct AirframeSpec {
  double massKg = 1043.0;
  double wingAreaM2 = 16.2;
  double zeroLiftDrag = 0.034;  // CD0
  double inducedDrag = 0.065;   // k = 1 / (pi e AR)
  double maxLift = 1.6;         // CLmax, clean: stall 49 kt at 1 g
  double maxLoadFactor = 3.8;
  double groundLift = 0.35;      // CL of the rolling attitude
  double powerW = 119300.0;      // 160 hp at sea level
  double propEfficiency = 0.75;  // at its best, at `propBestMps`
  double propBestMps = 60.0;
  double staticThrustN = 2400.0;  // at full throttle, standing
  double rollingFriction = 0.025;
  double brakingFriction = 0.35;
  double rotateKt = 55.0;  // indicated
  double maxBankDeg = 45.0;
  double maxPathDeg = 30.0;  // either way
  double bankLagS = 1.0;
  double pathLagS = 1.5;
  double powerLagS = 1.0;
  double ceilingM = 6000.0;  // the atmosphere is taken as at this height above it
};

// What the pilot or the autopilot asks of the aircraft for one frame.
struct Controls {
  double bankRad = 0.0;
  double pathRad = 0.0;
  double throttle = 0.0;  // 0 to 1
  bool brakes = false;    // on the ground
};

struct AirframeState {
  double eastM = 0.0;
  double northM = 0.0;
  double altitudeM = 0.0;
  double headingRad = 0.0;  // true, [0, 2 pi)
  double bankRad = 0.0;
  double pathRad = 0.0;
  double tasMps = 0.0;   // in the air: through the air along the flight path
  double rollMps = 0.0;  // on the ground: over the ground along the heading
  double power = 0.0;    // engine power, fraction of full, lags the throttle
  bool onGround = false;
  // Of the last step: velocity over the ground, vertical speed, and the
  // vertical speed at the moment of the last touchdown.
  double groundEastMps = 0.0;
  double groundNorthMps = 0.0;
  double verticalSpeedMps = 0.0;
  double touchdownVerticalSpeedMps = 0.0;
};

class Airframe {
 public:
  explicit Airframe(const AirframeSpec& spec = AirframeSpec{});

  // In level flight at this true airspeed, with power set to hold it.
  void PlaceInAir(double eastM, double northM, double altitudeM, double headingRad, double tasMps);
  // Standing on the ground, engine idle.
  void PlaceOnGround(double eastM, double northM, double elevationM, double headingRad);

  // One step of `dt` seconds with the wind (m/s towards east and north) and
  // the ground's elevation under the aircraft.
  void Step(const Controls& controls, double windEastMps, double windNorthMps,
            double groundElevationM, double dt);

  const AirframeState& state() const { return s_; }
  const AirframeSpec& spec() const { return spec_; }

  // Air density over sea level's, standard atmosphere.
  double DensityRatio(double altitudeM) const;
  // Indicated airspeed (equivalent airspeed: no instrument error).
  double IndicatedMps() const;
  // The air's speed past the aircraft: in flight the true airspeed, on the
  // ground the wheels' speed plus the headwind.
  double AirspeedMps() const;
  // Throttle that holds level flight at this true airspeed and altitude;
  // above 1 when the engine cannot.
  double LevelThrottle(double tasMps, double altitudeM) const;
  // Indicated stall speed at 1 g.
  double StallMps() const;

 private:
  double Thrust(double airspeedMps, double power, double sigma) const;

  AirframeSpec spec_;
  AirframeState s_;
  double headwindMps_ = 0.0;  // of the last step, for the airspeed on the ground
};

}  // namespace flight
