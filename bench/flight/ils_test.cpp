/*
 * Checks the Ils receiver by building points with FromRunway from a wanted distance and angle,
 * passing them to Receive, and comparing validity, deflection and the raw angles. Separate tests
 * probe each coverage edge just inside and just outside, the back course, a runway placed away
 * from the origin with a wrapped course, and how the localizer's full scale is chosen. The last
 * test feeds bad specs and expects std::invalid_argument naming the value.
 */
#include "bench/flight/ils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "bench/flight/units.h"

namespace flight {
namespace {

// Its own pi, so expected angles come from std::atan and std::tan rather than from the code under
// test.
constexpr double kRad = 3.14159265358979323846 / 180.0;

// The default runway: threshold at the origin, course 360, 2000 m long, the
// localizer 2300 m past the threshold, the glide-slope antenna 300 m past it
// and 120 m to the right, a 3-degree path.
const double kLocToThreshold = 2300.0;
// 105 m seen from 2300 m; the expected localizer deflections divide by this.
const double kLocFullScale = std::atan(105.0 / kLocToThreshold) / kRad;  // 2.61 degrees
const double kGsFullScale = 0.72;

// A point seen from the localizer antenna: `distanceM` from it towards the
// approach (negative: behind it), `azimuthDeg` right of the course line.
struct FromLocalizer {
  double distanceM;
  double azimuthDeg;
};

// Inverts the receiver's glide-slope geometry. It takes the horizontal distance to an antenna 300
// m past the threshold and 120 m right, times the tangent of the wanted elevation, and returns
// height above threshold elevation.
double Height(double distanceToThresholdM, double crossM, double elevationDeg) {
  const double front = distanceToThresholdM + 300.0;
  const double aside = crossM - 120.0;
  return std::sqrt(front * front + aside * aside) * std::tan(elevationDeg * kRad);
}

TEST(Ils, LocalizerDeviationIsTheAzimuthFromItsAntenna) {
  const Ils ils;
  EXPECT_NEAR(ils.localizerFullScaleDeg(), kLocFullScale, 1e-12);
  struct Case {
    const char* where;
    FromLocalizer at;
    bool valid;
    double deflection;  // of full scale
    bool backCourse;
  };
  const double nm = kMetresPerNauticalMile;
  // 12300 m from the antenna is 10 km from the threshold. 35 degrees is the wide sector's edge,
  // and 26 NM passes the narrow sector's 25. At 15 degrees only the wide sector, out to 17 NM, can
  // cover.
  const Case cases[] = {
      {"on the centreline, 10 km out", {12300.0, 0.0}, true, 0.0, false},
      {"1 degree right", {12300.0, 1.0}, true, 1.0 / kLocFullScale, false},
      {"2 degrees left", {12300.0, -2.0}, true, -2.0 / kLocFullScale, false},
      {"30 degrees right: full scale", {12300.0, 30.0}, true, 1.0, false},
      {"35 degrees left: still covered", {12300.0, -35.0}, true, -1.0, false},
      {"40 degrees right: flag, needle right", {12300.0, 40.0}, false, 1.0, false},
      {"40 degrees left: flag, needle left", {12300.0, -40.0}, false, -1.0, false},
      {"24 NM on the centreline", {24.0 * nm, 0.5}, true, 0.5 / kLocFullScale, false},
      {"26 NM: beyond range", {26.0 * nm, 0.5}, false, 1.0, false},
      {"16 NM at 15 degrees", {16.0 * nm, 15.0}, true, 1.0, false},
      {"18 NM at 15 degrees: beyond the wide sector's range", {18.0 * nm, 15.0}, false, 1.0, false},
      {"back course, 5 km behind, 1 degree right", {-5000.0, 1.0}, true, 1.0 / kLocFullScale, true},
      {"back course, 1 degree left", {-5000.0, -1.0}, true, -1.0 / kLocFullScale, true},
      {"back course, 50 degrees: flag", {-5000.0, -50.0}, false, -1.0, true},
  };
  for (const Case& c : cases) {
    const double along = c.at.distanceM;
    // Scaling by |along| makes atan2(cross, |ahead|) return the case's azimuth on both sides of
    // the antenna.
    const double cross = std::fabs(along) * std::tan(c.at.azimuthDeg * kRad);
    const double toThreshold = along - kLocToThreshold;
    const EastNorth p = ils.FromRunway(toThreshold, cross);
    // At 300 m the elevation stays under the 7-degree ceiling (about 3.4 degrees at 5 km), so only
    // azimuth and range decide.
    const NavReceiver nav = ils.Receive(p.eastM, p.northM, 300.0);
    EXPECT_EQ(nav.localizerValid, c.valid) << c.where;
    EXPECT_NEAR(nav.localizerDeflection, c.deflection, 1e-9) << c.where;
    EXPECT_EQ(nav.backCourseSide, c.backCourse) << c.where;
    if (c.valid) {
      EXPECT_NEAR(nav.localizerDegrees, c.at.azimuthDeg, 1e-9) << c.where;
    } else {
      EXPECT_EQ(nav.localizerDegrees, 0.0) << c.where;
    }
    EXPECT_NEAR(nav.localizerDistanceM, std::hypot(along, cross), 1e-6) << c.where;
  }
}

// A toThreshold of -2300 makes ahead exactly zero; the second pair straddles the ceiling at 5 km.
TEST(Ils, LocalizerIsSilentAbeamItsAntennaAndAboveSevenDegrees) {
  const Ils ils;
  const EastNorth abeam = ils.FromRunway(-kLocToThreshold, 400.0);
  EXPECT_FALSE(ils.Receive(abeam.eastM, abeam.northM, 100.0).localizerValid);
  const EastNorth out = ils.FromRunway(5000.0 - kLocToThreshold, 0.0);
  EXPECT_TRUE(ils.Receive(out.eastM, out.northM, 5000.0 * std::tan(6.9 * kRad)).localizerValid);
  EXPECT_FALSE(ils.Receive(out.eastM, out.northM, 5000.0 * std::tan(7.1 * kRad)).localizerValid);
}

TEST(Ils, GlideSlopeDeviationIsTheElevationAngleFromItsAntenna) {
  const Ils ils;
  EXPECT_NEAR(ils.glideSlopeFullScaleDeg(), kGsFullScale, 1e-12);
  struct Case {
    const char* where;
    double toThreshold, cross, elevationDeg;
    bool valid;
    double deflection;
  };
  const double nm = kMetresPerNauticalMile;
  // Coverage on 3 degrees is 1.35 to 5.25, so 5.2 and 1.4 are received but clamp. 3.72 is one full
  // scale above, and 2.64 is half scale below. A cross of 5300·tan(7°) puts the point exactly 7
  // degrees off the course line as seen from the antenna.
  const Case cases[] = {
      {"on the path, 5 km out", 5000.0, 0.0, 3.0, true, 0.0},
      {"on the path, 1 km out, left of the antenna", 1000.0, -30.0, 3.0, true, 0.0},
      {"full scale above", 5000.0, 0.0, 3.72, true, 1.0},
      {"half scale below", 5000.0, 0.0, 2.64, true, -0.5},
      {"far above: full scale", 5000.0, 0.0, 5.2, true, 1.0},
      {"above 1.75 times the angle: flag", 5000.0, 0.0, 5.3, false, -1.0},
      {"below 0.45 times the angle: flag", 5000.0, 0.0, 1.3, false, -1.0},
      {"just above 0.45 times: full scale below", 5000.0, 0.0, 1.4, true, -1.0},
      {"9.9 NM from the antenna", 9.9 * nm - 300.0, 0.0, 3.1, true, 0.1 / kGsFullScale},
      {"10.1 NM: flag", 10.1 * nm - 300.0, 0.0, 3.1, false, -1.0},
      {"7 degrees off the course line", 5000.0, 5300.0 * std::tan(7.0 * kRad), 3.0, true, 0.0},
      {"9 degrees off: flag", 5000.0, -5300.0 * std::tan(9.0 * kRad), 3.0, false, -1.0},
      {"past the antenna, over the runway", -400.0, 0.0, 3.0, false, -1.0},
  };
  for (const Case& c : cases) {
    const EastNorth p = ils.FromRunway(c.toThreshold, c.cross);
    // Behind the antenna Height has no meaning, so a fixed 20 m is used; that case is flagged by
    // position alone.
    const double height =
        c.toThreshold > -300.0 ? Height(c.toThreshold, c.cross, c.elevationDeg) : 20.0;
    const NavReceiver nav = ils.Receive(p.eastM, p.northM, height);
    EXPECT_EQ(nav.glideSlopeValid, c.valid) << c.where;
    // Flagged cases expect -1, the value Receive leaves alone when not covered.
    EXPECT_NEAR(nav.glideSlopeDeflection, c.deflection, 1e-9) << c.where;
    if (c.valid) {
      EXPECT_NEAR(nav.glideSlopeDegrees, c.elevationDeg - 3.0, 1e-9) << c.where;
    }
  }
}

TEST(Ils, NoGlideSlopeOnTheBackCourse) {
  const Ils ils;
  // 6000 m behind the localizer, 3 degrees up, is inside the back course but behind the
  // glide-slope antenna.
  const EastNorth p = ils.FromRunway(-kLocToThreshold - 6000.0, 0.0);
  const NavReceiver nav = ils.Receive(p.eastM, p.northM, 6000.0 * std::tan(3.0 * kRad));
  EXPECT_TRUE(nav.localizerValid);
  EXPECT_FALSE(nav.glideSlopeValid);
}

TEST(Ils, PlacedRunwayKeepsItsGeometryInTheFrame) {
  RunwaySpec spec;
  spec.thresholdEastM = 1000.0;
  spec.thresholdNorthM = -500.0;
  spec.thresholdElevationM = 400.0;
  spec.courseDeg = 450.0;  // taken as 090
  spec.glideAngleDeg = 3.5;
  const Ils ils(spec);
  EXPECT_EQ(ils.spec().courseDeg, 90.0);
  // Course 090: the approach comes from the west.
  double toThreshold = 0.0;
  double cross = 0.0;
  // The point lies 1000 m west of the threshold (before it on an eastbound course) and 100 m north
  // (left).
  ils.ToRunway(0.0, -400.0, toThreshold, cross);
  EXPECT_NEAR(toThreshold, 1000.0, 1e-9);
  EXPECT_NEAR(cross, -100.0, 1e-9);  // north of an eastbound course is left
  const EastNorth back = ils.FromRunway(toThreshold, cross);
  EXPECT_NEAR(back.eastM, 0.0, 1e-9);
  EXPECT_NEAR(back.northM, -400.0, 1e-9);
  EXPECT_NEAR(ils.GlidePathAltitudeM(0.0), 400.0 + 300.0 * std::tan(3.5 * kRad), 1e-9);
  // On the path 4 km out, right of the antenna's line: centred needles.
  const EastNorth p = ils.FromRunway(4000.0, 0.0);
  // Height assumes the default 120 m antenna offset, which this spec keeps; 0.24 times 3.5 gives
  // the 0.84 below.
  const NavReceiver nav = ils.Receive(p.eastM, p.northM, 400.0 + Height(4000.0, 0.0, 3.5));
  EXPECT_TRUE(nav.localizerValid);
  EXPECT_TRUE(nav.glideSlopeValid);
  EXPECT_NEAR(nav.localizerDeflection, 0.0, 1e-12);
  EXPECT_NEAR(nav.glideSlopeDeflection, 0.0, 1e-9);
  EXPECT_NEAR(ils.glideSlopeFullScaleDeg(), 0.84, 1e-12);
}

TEST(Ils, LocalizerFullScaleFromTheRunwayOrAsSet) {
  RunwaySpec shortRunway;
  shortRunway.lengthM = 400.0;
  // With nothing past the end, the localizer antenna is 400 m from the threshold, so the derived
  // angle hits the cap.
  shortRunway.localizerBeyondEndM = 0.0;
  shortRunway.glideSlopeSetbackM = 200.0;
  EXPECT_EQ(Ils(shortRunway).localizerFullScaleDeg(), 3.0);  // 105 m at 400 m would be 14.7
  RunwaySpec set;
  set.localizerFullScaleDeg = 4.0;
  EXPECT_EQ(Ils(set).localizerFullScaleDeg(), 4.0);
}

TEST(Ils, RefusesImpossibleSettingsNamingThem) {
  struct Case {
    const char* message;
    void (*change)(RunwaySpec&);
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Captureless lambdas, needed for the function-pointer field, reach the NaN through this static,
  // set before the loop.
  static double value = 0.0;
  const Case cases[] = {
      {"glide angle 12 degrees is outside 1 to 8 degrees",
       [](RunwaySpec& s) { s.glideAngleDeg = 12.0; }},
      {"glide angle 0 degrees", [](RunwaySpec& s) { s.glideAngleDeg = 0.0; }},
      {"glide angle nan degrees", [](RunwaySpec& s) { s.glideAngleDeg = value; }},
      {"runway length 50 m is outside 100 to 10000 m", [](RunwaySpec& s) { s.lengthM = 50.0; }},
      {"glide-slope antenna distance past the threshold 2500 m is outside 0 to 2000 m",
       [](RunwaySpec& s) { s.glideSlopeSetbackM = 2500.0; }},
      {"threshold elevation 12000 m", [](RunwaySpec& s) { s.thresholdElevationM = 12000.0; }},
      {"runway course inf degrees is not a finite number",
       [](RunwaySpec& s) { s.courseDeg = std::numeric_limits<double>::infinity(); }},
      {"localizer full scale 7 degrees", [](RunwaySpec& s) { s.localizerFullScaleDeg = 7.0; }},
  };
  value = nan;
  for (const Case& c : cases) {
    RunwaySpec spec;
    c.change(spec);
    try {
      Ils ils(spec);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::invalid_argument& e) {
      // Messages are matched as substrings, so a case may give only the start of the report.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace flight
