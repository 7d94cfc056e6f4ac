// Control laws shared by the autopilot and the hand-flying pilot: how a
// heading or a vertical speed wanted becomes a bank or a flight path
// commanded of the airframe.
#pragma once

namespace flight {

// Bank for turning towards a heading: 2 degrees of bank per degree to go,
// the shorter way round, at most `maxBankDeg` and at most the bank of a
// standard-rate turn (3 degrees a second) at this true airspeed. Radians.
double BankToHeading(double headingDeg, double targetDeg, double tasMps, double maxBankDeg);

// Flight path that gives this vertical speed at this true airspeed. Radians.
double PathForVerticalSpeed(double verticalSpeedMps, double tasMps);

// A vertical speed wanted, given up where the aircraft is slower than the
// slowest speed it should fly: then at most the present vertical speed less
// a metre a second per knot below, so that the nose comes down until the
// speed is back and no climb is held into a stall. m/s.
double ProtectSpeed(double wantedMps, double presentMps, double indicatedKt, double slowestKt);

}  // namespace flight
