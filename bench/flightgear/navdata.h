// FlightGear's own navigation data: the ILS a NAV receiver is tuned to and
// the runway it serves, read from the files FlightGear flies with
// (`Navaids/nav.dat.gz` and `Airports/apt.dat.gz` under its data folder),
// and the flat local frame the bench draws the approach in.
//
// The receiver's needles come from FlightGear itself; these files only
// place the runway, so that the flight can be drawn in plan and profile
// against the localizer and the glide path, and so that distances to the
// threshold mean what they mean for the bench's own aircraft.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bench/flight/aircraft.h"
#include "bench/flight/ils.h"

namespace flightgear {

struct GeoPoint {
  double latitudeDeg = 0.0;
  double longitudeDeg = 0.0;
  double elevationM = 0.0;  // above sea level
};

// A localizer and its glide slope, as one nav.dat line each.
struct IlsRecord {
  std::string ident;    // "ISFO"
  std::string airport;  // "KSFO"
  std::string runway;   // "28L"
  double frequencyMhz = 0.0;
  GeoPoint localizer;
  double courseDeg = 0.0;  // true, the landing direction
  std::optional<GeoPoint> glideSlope;
  double glideAngleDeg = 0.0;  // 0 without a glide slope
};

// A runway end as apt.dat gives it: where the runway begins for a landing
// in its direction, the threshold displaced from it, and the opposite end.
struct RunwayRecord {
  std::string airport;
  std::string ident;
  double airportElevationM = 0.0;
  GeoPoint end;  // the runway's beginning, at the airport's elevation
  double displacedThresholdM = 0.0;
  GeoPoint farEnd;
};

// The localizer on this frequency (to 10 kHz) nearest to the point; throws
// FlightGearError naming the file and the frequency when there is none
// within 40 NM, and naming the file and line of a record it cannot read.
IlsRecord FindIls(const std::filesystem::path& navDat, double frequencyMhz, double latitudeDeg,
                  double longitudeDeg);

// The runway end `ident` of `airport`; throws FlightGearError naming the
// file, airport and runway when it is not there.
RunwayRecord FindRunway(const std::filesystem::path& aptDat, const std::string& airport,
                        const std::string& ident);

// Metres east and north of an origin, on the plane tangent to the earth
// there (within 0.1 % over the 20 km of an approach).
class LocalFrame {
 public:
  explicit LocalFrame(const GeoPoint& origin);
  void ToLocal(double latitudeDeg, double longitudeDeg, double& eastM, double& northM) const;
  // The point of the frame as latitude and longitude, at the origin's elevation.
  GeoPoint ToGeo(double eastM, double northM) const;
  const GeoPoint& origin() const { return origin_; }

 private:
  GeoPoint origin_;
  double metresPerDegreeNorth_ = 0.0;
  double metresPerDegreeEast_ = 0.0;
};

// The ILS and its runway in the local frame whose origin is the landing
// threshold (displaced from the runway's beginning where apt.dat says so):
// the geometry the report draws, and where the aircraft is relative to the
// runway.
class Approach {
 public:
  Approach(const IlsRecord& ils, const RunwayRecord& runway);

  const LocalFrame& frame() const { return frame_; }
  const IlsRecord& ils() const { return ils_; }
  flight::ApproachGeometry Geometry() const { return geometry_; }
  // Metres before the threshold along the localizer course (negative past
  // it) and metres right of the course line the localizer draws (through
  // its antenna), for a point of the frame.
  void ToRunway(double eastM, double northM, double& distanceToThresholdM,
                double& crossTrackM) const;
  // The localizer's distance past the threshold: behind it lies the back course.
  double localizerAntennaM() const { return geometry_.localizerAntennaM; }
  // The glide-slope antenna: metres past the threshold, and right of the course.
  double glideSlopePastThresholdM() const { return glideSlopePastM_; }
  double glideSlopeRightM() const { return glideSlopeRightM_; }
  // The same runway and ILS for the bench's own aircraft.
  flight::RunwaySpec BenchRunway() const;

 private:
  IlsRecord ils_;
  LocalFrame frame_;
  double sinCourse_ = 0.0;
  double cosCourse_ = 1.0;
  double localizerEastM_ = 0.0;
  double localizerNorthM_ = 0.0;
  double glideSlopePastM_ = 0.0;
  double glideSlopeRightM_ = 0.0;
  flight::ApproachGeometry geometry_;
};

// The localizer's full-scale deflection either side of its course, as
// FlightGear's receiver gives it: 105 metres either side at the runway's
// beginning (not at a displaced threshold). Degrees.
double LocalizerFullScaleDeg(double localizerToRunwayM);

// The glide slope's full-scale deflection above and below the path in
// FlightGear's receiver. Degrees.
inline constexpr double kGlideSlopeFullScaleDeg = 0.7;

}  // namespace flightgear
