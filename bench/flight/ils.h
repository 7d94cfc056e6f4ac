// A runway with its ILS, and the receiver's view of it from any point.
//
// The localizer antenna stands on the extended centreline past the far end
// of the runway; the glide-slope antenna beside the runway, a little past
// the threshold, where the glide path meets the ground. Deviations are
// angles, as a receiver measures them: the localizer's the azimuth seen from
// its antenna, the glide slope's the elevation angle seen from its antenna
// minus the glide angle. Each needle reaches full scale at a fixed angle and
// stops there; outside its coverage the receiver shows its flag.
//
// Coverage, as an ILS is built to give it:
//   localizer: within 10 degrees of the course line out to 25 NM, within
//     35 degrees out to 17 NM, no higher than 7 degrees above the antenna;
//     the same behind the antenna (the back course), where a pilot flying
//     inbound sees the sense reversed; nothing abeam the antenna.
//   glide slope: in front of its antenna only, within 8 degrees of the
//     course line out to 10 NM, between 0.45 and 1.75 times the glide angle.
#pragma once

#include "bench/flight/aircraft.h"

namespace flight {

// What the script sets. Distances in metres, angles in degrees.
struct RunwaySpec {
  double thresholdEastM = 0.0;
  double thresholdNorthM = 0.0;
  double thresholdElevationM = 0.0;    // -500 to 9000
  double courseDeg = 0.0;              // true, the landing direction; any finite angle
  double glideAngleDeg = 3.0;          // 1 to 8
  double lengthM = 2000.0;             // threshold to far end, 100 to 10000
  double localizerBeyondEndM = 300.0;  // localizer antenna past the far end, 0 to 3000
  double glideSlopeSetbackM = 300.0;   // glide-slope antenna past the threshold, 0 to the length
  double glideSlopeOffsetM = 120.0;    // and beside the centreline (+ right), -500 to 500
  // Full-scale localizer deflection either side of the course; 0 chooses
  // 105 metres either side at the threshold, at most 3 degrees. Else 0.5 to 6.
  double localizerFullScaleDeg = 0.0;
};

// A point of the local frame.
struct EastNorth {
  double eastM = 0.0;
  double northM = 0.0;
};

class Ils {
 public:
  // Throws std::invalid_argument naming the first value it cannot take.
  explicit Ils(const RunwaySpec& spec = RunwaySpec{});

  // What NAV1 shows at this point of the frame, altitude above sea level.
  NavReceiver Receive(double eastM, double northM, double altitudeM) const;

  // The runway's frame: metres before the threshold along the extended
  // centreline (negative past it) and metres right of the course.
  void ToRunway(double eastM, double northM, double& distanceToThresholdM,
                double& crossTrackM) const;
  EastNorth FromRunway(double distanceToThresholdM, double crossTrackM) const;
  // The glide path's altitude above sea level at that distance before the threshold.
  double GlidePathAltitudeM(double distanceToThresholdM) const;

  const RunwaySpec& spec() const { return spec_; }
  ApproachGeometry Geometry() const;
  double localizerFullScaleDeg() const { return locFullScaleDeg_; }
  double glideSlopeFullScaleDeg() const { return gsFullScaleDeg_; }

 private:
  RunwaySpec spec_;
  double sinCourse_ = 0.0;
  double cosCourse_ = 1.0;
  double tanGlide_ = 0.0;
  double locFullScaleDeg_ = 0.0;
  double gsFullScaleDeg_ = 0.0;
};

}  // namespace flight
