/*
 * Reads FlightGear's nav.dat and apt.dat, gzip or plain, a line at a time, splitting each line
 * into fields and keeping only the records it needs. FindIls makes two passes: first it finds the
 * nearest localizer on the frequency, then the glide slope that shares that localizer's ident,
 * airport and runway. FindRunway walks apt.dat's airport headers until it reaches the airport,
 * then reads the runway line that holds the end it wants. Approach puts the origin of a LocalFrame
 * at the landing threshold. It turns course, antennas and runway ends into metres along and across
 * the course, and the geometry and runway spec the bench uses follow from those.
 */
#include "bench/flightgear/navdata.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/angles.h"
#include "bench/flightgear/property_client.h"

namespace flightgear {
namespace {

using base::kDegree;
constexpr double kMetresPerFoot = 0.3048;
// 40 NM in metres; FindIls ignores any localizer at this distance or farther.
constexpr double kSearchRadiusM = 40.0 * 1852.0;

// Runs of spaces, tabs and carriage returns split fields and never produce an empty field, so a
// line ending in "\r\n" parses like one ending in "\n".
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Calls `each(line, number)` for every line of a gzip-compressed (or plain)
// text file until it returns false.
void ForEachLine(const std::filesystem::path& file,
                 const std::function<bool(std::string_view, int64_t)>& each) {
  // zlib's gzopen also reads an uncompressed file as it stands, so plain test data works too.
  const std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(file.c_str(), "rb"), gzclose);
  if (!in) throw FlightGearError("cannot open FlightGear's data file " + file.string());
  std::string line;
  char chunk[4096];
  int64_t number = 0;
  while (gzgets(in.get(), chunk, sizeof chunk) != nullptr) {
    line += chunk;
    // gzgets stops at sizeof chunk - 1 characters, so a line longer than that arrives in pieces
    // that are joined until its newline or the end of the file.
    if (line.back() != '\n' && !gzeof(in.get())) continue;  // a longer line: read on
    if (line.back() == '\n') line.pop_back();
    // Lines are numbered from 1 for error messages; a false from `each` stops the read at once,
    // skipping the error check below.
    if (!each(line, ++number)) return;
    line.clear();
  }
  // The end of the stream counts as success; any other zlib error code is a read failure.
  int code = 0;
  const char* message = gzerror(in.get(), &code);
  if (code != Z_OK && code != Z_STREAM_END) {
    throw FlightGearError("cannot read FlightGear's data file " + file.string() + ": " + message);
  }
}

[[noreturn]] void BadRecord(const std::filesystem::path& file, int64_t line, std::string_view why) {
  throw FlightGearError(file.string() + ":" + std::to_string(line) + ": " + std::string(why));
}

double Number(std::string_view field, const std::filesystem::path& file, int64_t line) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The whole field must be consumed and the value finite, so "12x", "nan" and "inf" are rejected
  // and the message names the file and line.
  if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) {
    BadRecord(file, line, "\"" + std::string(field) + "\" is not a number");
  }
  return value;
}

// Measured on the plane tangent at the first point; this is close only for the short distances
// this file compares.
double DistanceM(double lat1, double lon1, double lat2, double lon2) {
  const LocalFrame frame(GeoPoint{lat1, lon1, 0.0});
  double east = 0.0;
  double north = 0.0;
  frame.ToLocal(lat2, lon2, east, north);
  return std::hypot(east, north);
}

bool IsLocalizer(std::string_view type) { return type == "4" || type == "5"; }

}  // namespace

IlsRecord FindIls(const std::filesystem::path& navDat, double frequencyMhz, double latitudeDeg,
                  double longitudeDeg) {
  // 109.55 MHz becomes 10955 and is compared as text with the frequency field, so the match is
  // exact to 10 kHz.
  const long wanted = std::lround(frequencyMhz * 100.0);  // nav.dat counts in 10 kHz
  std::optional<IlsRecord> best;
  double bestDistance = kSearchRadiusM;
  ForEachLine(navDat, [&](std::string_view text, int64_t line) {
    const std::vector<std::string_view> f = Fields(text);
    // 4 lat lon elevation-ft frequency range course ident airport runway name...
    if (f.size() < 10 || !IsLocalizer(f[0]) || f[4] != std::to_string(wanted)) return true;
    const double lat = Number(f[1], navDat, line);
    const double lon = Number(f[2], navDat, line);
    const double distance = DistanceM(latitudeDeg, longitudeDeg, lat, lon);
    // Strictly nearer only: when two localizers lie at the same distance, the one read first wins.
    if (distance >= bestDistance) return true;
    bestDistance = distance;
    IlsRecord ils;
    ils.localizer = {lat, lon, Number(f[3], navDat, line) * kMetresPerFoot};
    ils.frequencyMhz = static_cast<double>(wanted) / 100.0;
    ils.courseDeg = Number(f[6], navDat, line);
    ils.ident = f[7];
    ils.airport = f[8];
    ils.runway = f[9];
    best = ils;
    return true;
  });
  if (!best) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", frequencyMhz);
    throw FlightGearError(navDat.string() + " holds no localizer on " + text +
                          " MHz within 40 NM of the aircraft");
  }
  // The glide slope: same ident, airport and runway.
  ForEachLine(navDat, [&](std::string_view text, int64_t line) {
    const std::vector<std::string_view> f = Fields(text);
    // 6 lat lon elevation-ft frequency range 100000*angle+course (angle in degrees, 3.00 reads
    // 300297.91 on course 297.91) ident airport runway GS
    if (f.size() < 10 || f[0] != "6" || f[7] != best->ident || f[8] != best->airport ||
        f[9] != best->runway) {
      return true;
    }
    best->glideSlope = GeoPoint{Number(f[1], navDat, line), Number(f[2], navDat, line),
                                Number(f[3], navDat, line) * kMetresPerFoot};
    const double packed = Number(f[6], navDat, line);
    // The angle is the packed value's digits above 1000, in hundredths: 300297.91 / 1000 =
    // 300.29791, floored to 300, gives 3.00 degrees.
    best->glideAngleDeg = std::floor(packed / 1000.0) / 100.0;
    if (best->glideAngleDeg < 1.0 || best->glideAngleDeg > 8.0) {
      BadRecord(navDat, line, "glide angle of " + best->ident + " is not 1 to 8 degrees");
    }
    return false;
  });
  return *best;
}

RunwayRecord FindRunway(const std::filesystem::path& aptDat, const std::string& airport,
                        const std::string& ident) {
  std::optional<RunwayRecord> found;
  bool inAirport = false;
  double elevationM = 0.0;
  ForEachLine(aptDat, [&](std::string_view text, int64_t line) {
    const std::vector<std::string_view> f = Fields(text);
    if (f.empty()) return true;
    // 1 (land), 16 (seaplane base), 17 (heliport): elevation-ft ... ICAO name
    if (f[0] == "1" || f[0] == "16" || f[0] == "17") {
      if (inAirport) return false;  // past the airport's records
      inAirport = f.size() >= 5 && f[4] == airport;
      if (inAirport) elevationM = Number(f[1], aptDat, line) * kMetresPerFoot;
      return true;
    }
    // 100 width surface shoulder smoothness centreline edge signs, then for
    // each end: ident lat lon displaced-m blast-pad-m markings lights tdz reil
    if (!inAirport || f[0] != "100" || f.size() < 26) return true;
    // Each end takes nine fields, its ident at 8 or 17; the end that matches gives the beginning
    // and displacement, and the other end gives farEnd.
    for (int side = 0; side < 2; ++side) {
      const std::size_t at = side == 0 ? 8 : 17;
      const std::size_t other = side == 0 ? 17 : 8;
      if (f[at] != ident) continue;
      RunwayRecord r;
      r.airport = airport;
      r.ident = ident;
      r.airportElevationM = elevationM;
      // Both ends take the airport's elevation, because the runway line gives no elevation of its
      // own.
      r.end = {Number(f[at + 1], aptDat, line), Number(f[at + 2], aptDat, line), elevationM};
      r.displacedThresholdM = Number(f[at + 3], aptDat, line);
      r.farEnd = {Number(f[other + 1], aptDat, line), Number(f[other + 2], aptDat, line),
                  elevationM};
      found = r;
      return false;
    }
    return true;
  });
  if (!found) {
    throw FlightGearError(aptDat.string() + " holds no runway " + ident + " at " + airport);
  }
  return *found;
}

LocalFrame::LocalFrame(const GeoPoint& origin) : origin_(origin) {
  // WGS 84: the radii of curvature along the meridian and across it.
  constexpr double a = 6378137.0;
  constexpr double e2 = 0.00669437999014;
  const double s = std::sin(origin.latitudeDeg * kDegree);
  const double w = std::sqrt(1.0 - e2 * s * s);
  // The meridian radius is a(1 - e²)/w³ and the radius across it is a/w; near 37.6 degrees north
  // these give about 111.0 km a degree north and 88.3 km a degree east.
  const double meridian = a * (1.0 - e2) / (w * w * w);
  const double across = a / w;
  metresPerDegreeNorth_ = meridian * kDegree;
  metresPerDegreeEast_ = across * std::cos(origin.latitudeDeg * kDegree) * kDegree;
}

void LocalFrame::ToLocal(double latitudeDeg, double longitudeDeg, double& eastM,
                         double& northM) const {
  // Degree differences are scaled linearly by the origin's factors, so the error grows with
  // distance from the origin.
  eastM = (longitudeDeg - origin_.longitudeDeg) * metresPerDegreeEast_;
  northM = (latitudeDeg - origin_.latitudeDeg) * metresPerDegreeNorth_;
}

GeoPoint LocalFrame::ToGeo(double eastM, double northM) const {
  return {origin_.latitudeDeg + northM / metresPerDegreeNorth_,
          origin_.longitudeDeg + eastM / metresPerDegreeEast_, origin_.elevationM};
}

double LocalizerFullScaleDeg(double localizerToRunwayM) {
  // The angle that 105 m subtends at the antenna: with the antenna 3000 m from the runway's
  // beginning, atan(0.035) is about 2.0 degrees.
  return std::atan(105.0 / localizerToRunwayM) / kDegree;
}

namespace {

// The landing threshold: the runway's beginning moved along the runway by
// its displacement.
GeoPoint Threshold(const RunwayRecord& runway) {
  const LocalFrame atEnd(runway.end);
  double east = 0.0;
  double north = 0.0;
  atEnd.ToLocal(runway.farEnd.latitudeDeg, runway.farEnd.longitudeDeg, east, north);
  const double length = std::hypot(east, north);
  // The fraction of the runway vector to move: a 300 m displacement on a 3000 m runway goes 10 %
  // toward the far end, and a runway of zero length keeps its beginning.
  const double along = length > 0.0 ? runway.displacedThresholdM / length : 0.0;
  return atEnd.ToGeo(east * along, north * along);
}

}  // namespace

Approach::Approach(const IlsRecord& ils, const RunwayRecord& runway)
    : ils_(ils), frame_(Threshold(runway)) {
  // The course's unit vector in east and north: 0 degrees points north, 90 east.
  sinCourse_ = std::sin(ils.courseDeg * kDegree);
  cosCourse_ = std::cos(ils.courseDeg * kDegree);
  flight::ApproachGeometry& g = geometry_;
  g.thresholdEastM = 0.0;
  g.thresholdNorthM = 0.0;
  g.thresholdElevationM = runway.airportElevationM;
  g.courseDeg = ils.courseDeg;
  double east = 0.0;
  double north = 0.0;
  double before = 0.0;
  double cross = 0.0;
  // The length is measured from the threshold, so it leaves out any displaced part before it.
  frame_.ToLocal(runway.farEnd.latitudeDeg, runway.farEnd.longitudeDeg, east, north);
  g.runwayLengthM = std::hypot(east, north);
  frame_.ToLocal(ils.localizer.latitudeDeg, ils.localizer.longitudeDeg, localizerEastM_,
                 localizerNorthM_);
  ToRunway(localizerEastM_, localizerNorthM_, before, cross);
  // The antenna lies beyond the threshold in the landing direction, so ToRunway gives it a
  // negative distance before the threshold, and negating that gives a positive distance.
  g.localizerAntennaM = -before;
  // Full scale uses the distance to the runway's beginning, not to the displaced threshold,
  // matching the receiver.
  g.localizerFullScaleDeg =
      LocalizerFullScaleDeg(DistanceM(ils.localizer.latitudeDeg, ils.localizer.longitudeDeg,
                                      runway.end.latitudeDeg, runway.end.longitudeDeg));
  g.glideSlopeFullScaleDeg = kGlideSlopeFullScaleDeg;
  if (ils.glideSlope) {
    g.glideAngleDeg = ils.glideAngleDeg;
    // An antenna 300 m past the threshold and 3 m above it, on a 3 degree path, puts the path's
    // origin at 300 + 3 / tan 3° ≈ 357 m past the threshold.
    frame_.ToLocal(ils.glideSlope->latitudeDeg, ils.glideSlope->longitudeDeg, east, north);
    ToRunway(east, north, before, cross);
    glideSlopePastM_ = -before;
    glideSlopeRightM_ = cross;
    // The path rises from the antenna at its own elevation; drawn from the
    // threshold's elevation it starts this far past the threshold.
    g.glidePathOriginM = -before + (ils.glideSlope->elevationM - g.thresholdElevationM) /
                                       std::tan(ils.glideAngleDeg * kDegree);
  } else {
    g.glideAngleDeg = 0.0;
    g.glidePathOriginM = 0.0;
  }
}

flight::RunwaySpec Approach::BenchRunway() const {
  const flight::ApproachGeometry& g = geometry_;
  flight::RunwaySpec spec;
  spec.thresholdEastM = 0.0;
  spec.thresholdNorthM = 0.0;
  spec.thresholdElevationM = g.thresholdElevationM;
  spec.courseDeg = g.courseDeg;
  // Without a glide slope the bench still needs a path, so it is drawn at 3 degrees.
  spec.glideAngleDeg = g.glideAngleDeg > 0.0 ? g.glideAngleDeg : 3.0;
  spec.lengthM = g.runwayLengthM;
  // How far the localizer antenna stands beyond the far end of the runway, with the length
  // measured from the threshold.
  spec.localizerBeyondEndM = g.localizerAntennaM - g.runwayLengthM;
  // The bench's path starts on the ground at its antenna: put the antenna
  // where FlightGear's path meets the threshold's elevation.
  spec.glideSlopeSetbackM = g.glidePathOriginM;
  spec.glideSlopeOffsetM = glideSlopeRightM_;
  spec.localizerFullScaleDeg = g.localizerFullScaleDeg;
  return spec;
}

void Approach::ToRunway(double eastM, double northM, double& distanceToThresholdM,
                        double& crossTrackM) const {
  // A point before the threshold lies against the course direction, so its negated projection is
  // positive: with a course of 0 degrees, a point 1000 m south gives 1000.
  distanceToThresholdM = -(eastM * sinCourse_ + northM * cosCourse_);
  // From the line the localizer draws: through its antenna, along its course.
  crossTrackM = (eastM - localizerEastM_) * cosCourse_ - (northM - localizerNorthM_) * sinCourse_;
}

}  // namespace flightgear
