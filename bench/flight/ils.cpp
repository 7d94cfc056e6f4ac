/*
 * Models one runway's ILS as plain geometry. The constructor checks a RunwaySpec, wraps its
 * course, and caches the course's sine and cosine, the glide tangent and both needles' full-scale
 * angles. ToRunway and FromRunway convert between east/north and distance before the threshold
 * plus metres right of course. Receive uses ToRunway, measures the localizer azimuth and the
 * glide-slope elevation from each antenna, and scales them to needle deflections only inside
 * coverage.
 */
#include "bench/flight/ils.h"

#include "bench/flight/checks.h"
#include "bench/flight/portable_math.h"
#include "bench/flight/units.h"

namespace flight {
namespace {

using pm::kDegree;

// Coverage of the localizer (front and back course) and the glide slope.
constexpr double kLocNarrowDeg = 10.0;
constexpr double kLocNarrowRangeM = 25.0 * kMetresPerNauticalMile;
constexpr double kLocWideDeg = 35.0;
constexpr double kLocWideRangeM = 17.0 * kMetresPerNauticalMile;
constexpr double kLocCeilingDeg = 7.0;
constexpr double kGsAzimuthDeg = 8.0;
constexpr double kGsRangeM = 10.0 * kMetresPerNauticalMile;
// With a 3-degree path, the glide slope is received between 1.35 and 5.25 degrees above its
// antenna.
constexpr double kGsFloor = 0.45;    // times the glide angle
constexpr double kGsCeiling = 1.75;  // times the glide angle
// Full scale of the glide-slope needle, times the glide angle (0.72 degrees
// on a 3-degree path).
constexpr double kGsFullScale = 0.24;
// The localizer's own full scale: this far either side at the threshold.
constexpr double kLocHalfWidthAtThresholdM = 105.0;
// Caps the derived localizer full scale: an antenna 400 m from the threshold would give
// atan(105/400), about 14.7 degrees, and gets 3.
constexpr double kLocFullScaleMaxDeg = 3.0;

double Clamp1(double x) { return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x); }

double Degrees(double radians) { return radians / kDegree; }

}  // namespace

// The checks run in this order, and the first failure throws, so a spec with several bad values
// names only the earliest; the setback's bound uses the length, which is checked just before it.
Ils::Ils(const RunwaySpec& spec) : spec_(spec) {
  RequireRange("threshold east", spec.thresholdEastM, -1.0e7, 1.0e7, "m");
  RequireRange("threshold north", spec.thresholdNorthM, -1.0e7, 1.0e7, "m");
  RequireRange("threshold elevation", spec.thresholdElevationM, -500.0, 9000.0, "m");
  RequireFinite("runway course", spec.courseDeg, "degrees");
  RequireRange("glide angle", spec.glideAngleDeg, 1.0, 8.0, "degrees");
  RequireRange("runway length", spec.lengthM, 100.0, 10000.0, "m");
  RequireRange("localizer distance past the runway end", spec.localizerBeyondEndM, 0.0, 3000.0,
               "m");
  RequireRange("glide-slope antenna distance past the threshold", spec.glideSlopeSetbackM, 0.0,
               spec.lengthM, "m");
  RequireRange("glide-slope antenna offset", spec.glideSlopeOffsetM, -500.0, 500.0, "m");
  if (spec.localizerFullScaleDeg != 0.0) {
    RequireRange("localizer full scale", spec.localizerFullScaleDeg, 0.5, 6.0, "degrees");
  }
  // 450 is stored, and reported by spec(), as 90; the cached sine and cosine serve every later
  // conversion.
  spec_.courseDeg = pm::WrapDegrees360(spec.courseDeg);
  sinCourse_ = pm::Sin(spec_.courseDeg * kDegree);
  cosCourse_ = pm::Cos(spec_.courseDeg * kDegree);
  tanGlide_ = pm::Tan(spec_.glideAngleDeg * kDegree);
  const double antennaToThreshold = spec_.lengthM + spec_.localizerBeyondEndM;
  locFullScaleDeg_ = spec_.localizerFullScaleDeg;
  if (locFullScaleDeg_ == 0.0) {
    // 105 m seen from the localizer antenna; on the default runway the antenna is 2300 m from the
    // threshold, giving about 2.61 degrees.
    locFullScaleDeg_ = Degrees(pm::Atan(kLocHalfWidthAtThresholdM / antennaToThreshold));
    if (locFullScaleDeg_ > kLocFullScaleMaxDeg) locFullScaleDeg_ = kLocFullScaleMaxDeg;
  }
  // 0.24 times 3 degrees puts full scale 0.72 degrees off the path.
  gsFullScaleDeg_ = kGsFullScale * spec_.glideAngleDeg;
}

// Projects onto the course's unit vector (sin, cos), negating the along-track part so points
// before the threshold are positive. With course 090 and threshold (1000, -500), the point (0,
// -400) gives de -1000 and dn 100, so the distance is 1000 and the cross-track is -100, left of
// course.
void Ils::ToRunway(double eastM, double northM, double& distanceToThresholdM,
                   double& crossTrackM) const {
  const double de = eastM - spec_.thresholdEastM;
  const double dn = northM - spec_.thresholdNorthM;
  distanceToThresholdM = -(de * sinCourse_ + dn * cosCourse_);
  crossTrackM = de * cosCourse_ - dn * sinCourse_;
}

EastNorth Ils::FromRunway(double distanceToThresholdM, double crossTrackM) const {
  const double along = -distanceToThresholdM;
  return {spec_.thresholdEastM + along * sinCourse_ + crossTrackM * cosCourse_,
          spec_.thresholdNorthM + along * cosCourse_ - crossTrackM * sinCourse_};
}

// The path reaches threshold elevation at the glide-slope antenna, so over the threshold it is
// already setback times tan(glide) high: 300 m at 3 degrees is about 15.7 m.
double Ils::GlidePathAltitudeM(double distanceToThresholdM) const {
  return spec_.thresholdElevationM + (distanceToThresholdM + spec_.glideSlopeSetbackM) * tanGlide_;
}

NavReceiver Ils::Receive(double eastM, double northM, double altitudeM) const {
  double toThreshold = 0.0;
  double cross = 0.0;
  ToRunway(eastM, northM, toThreshold, cross);
  const double height = altitudeM - spec_.thresholdElevationM;
  NavReceiver nav;

  // Localizer: the azimuth from its antenna, measured from the course line
  // on either side of it; positive right of the front course on both.
  const double ahead = toThreshold + spec_.lengthM + spec_.localizerBeyondEndM;
  const double locDistance = pm::Sqrt(ahead * ahead + cross * cross);
  nav.localizerDistanceM = locDistance;
  nav.backCourseSide = ahead < 0.0;
  // A flagged needle sits hard over on the point's side of the course; exactly on the line it
  // reads +1.
  nav.localizerDeflection = cross < 0.0 ? -1.0 : 1.0;  // where the flag leaves it
  // Abeam the antenna no azimuth exists, and the localizer stays flagged.
  if (ahead != 0.0) {
    // Using |ahead| keeps right of the front course positive behind the antenna as well.
    const double azimuth = Degrees(pm::Atan2(cross, ahead > 0.0 ? ahead : -ahead));
    const double magnitude = azimuth < 0.0 ? -azimuth : azimuth;
    const double elevation = Degrees(pm::Atan2(height, locDistance));
    const bool covered = ((magnitude <= kLocNarrowDeg && locDistance <= kLocNarrowRangeM) ||
                          (magnitude <= kLocWideDeg && locDistance <= kLocWideRangeM)) &&
                         elevation <= kLocCeilingDeg;
    if (covered) {
      nav.localizerValid = true;
      nav.localizerDegrees = azimuth;
      // On the default runway, 1 degree right gives about 0.38; anything beyond 2.61 degrees
      // clamps to 1.
      nav.localizerDeflection = Clamp1(azimuth / locFullScaleDeg_);
    }
  }

  // Glide slope: the elevation angle seen from its antenna, in front of it.
  const double front = toThreshold + spec_.glideSlopeSetbackM;
  const double aside = cross - spec_.glideSlopeOffsetM;
  const double gsDistance = pm::Sqrt(front * front + aside * aside);
  nav.glideSlopeDistanceM = gsDistance;
  // Past the antenna (over the runway or on the back course) the glide slope stays flagged, and
  // its deflection is not written.
  if (front > 0.0) {
    const double azimuth = Degrees(pm::Atan2(cross, front));
    const double magnitude = azimuth < 0.0 ? -azimuth : azimuth;
    const double elevation = Degrees(pm::Atan2(height, gsDistance));
    const double angle = spec_.glideAngleDeg;
    if (magnitude <= kGsAzimuthDeg && gsDistance <= kGsRangeM && elevation >= kGsFloor * angle &&
        elevation <= kGsCeiling * angle) {
      nav.glideSlopeValid = true;
      nav.glideSlopeDegrees = elevation - angle;
      // On a 3-degree path, 3.72 degrees gives +1 and 2.64 gives -0.5, while 1.4 is received but
      // clamps to -1.
      nav.glideSlopeDeflection = Clamp1((elevation - angle) / gsFullScaleDeg_);
    }
  }
  return nav;
}

ApproachGeometry Ils::Geometry() const {
  ApproachGeometry g;
  g.thresholdEastM = spec_.thresholdEastM;
  g.thresholdNorthM = spec_.thresholdNorthM;
  g.thresholdElevationM = spec_.thresholdElevationM;
  g.courseDeg = spec_.courseDeg;
  g.glideAngleDeg = spec_.glideAngleDeg;
  g.glidePathOriginM = spec_.glideSlopeSetbackM;
  g.runwayLengthM = spec_.lengthM;
  g.localizerAntennaM = spec_.lengthM + spec_.localizerBeyondEndM;
  g.localizerFullScaleDeg = locFullScaleDeg_;
  g.glideSlopeFullScaleDeg = gsFullScaleDeg_;
  return g;
}

}  // namespace flight
