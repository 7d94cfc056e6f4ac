/*
 * Tests the readers of FlightGear's gzip-compressed navaid and airport files against KSFO data
 * that WriteKsfoNavData writes into a folder owned by each test. FindIls picks a localizer by
 * frequency and by nearness to a position. FindRunway reads a runway's two ends. Approach joins
 * the two into a frame at the threshold, and its geometry is checked against measured values and
 * against the bench's own flight::Ils model. Failures are caught with FailureOf, and the tests
 * check that their messages name the file, the line and what could not be found or read.
 */
#include "bench/flightgear/navdata.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "base/angles.h"
#include "bench/flight/ils.h"
#include "bench/flightgear/fake_flightgear.h"
#include "bench/flightgear/property_client.h"

namespace flightgear {
namespace {

using base::kDegree;

class NavData : public testing::Test {
 protected:
  // The folder is named after the running test so that tests never share files, and remove_all
  // clears whatever an earlier run of the same test left before the data is written again.
  void SetUp() override {
    folder_ =
        std::filesystem::path(testing::TempDir()) /
        ("navdata-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    WriteKsfoNavData(folder_);
  }
  std::filesystem::path nav() const { return folder_ / "Navaids" / "nav.dat.gz"; }
  std::filesystem::path apt() const { return folder_ / "Airports" / "apt.dat.gz"; }
  // Replaces nav.dat.gz with `text`, gzip-compressed, so that a test can feed FindIls exactly the
  // records it wants; gzputs writes up to the string's terminating null.
  void WriteNav(const std::string& text) const {
    gzFile out = gzopen(nav().c_str(), "wb");
    gzputs(out, text.c_str());
    gzclose(out);
  }
  std::filesystem::path folder_;
};

// One frequency gives two answers: which localizer is returned depends on the position given, so
// the same 109.55 MHz is ISFO over the bay and LSD near Lelystad.
TEST_F(NavData, FindsTheNearestLocalizerOnTheFrequencyWithItsGlideSlope) {
  // Near San Francisco, 109.55 is ISFO; near Lelystad it is LSD.
  const IlsRecord isfo = FindIls(nav(), 109.55, 37.55, -122.22);
  EXPECT_EQ(isfo.ident, "ISFO");
  EXPECT_EQ(isfo.airport, "KSFO");
  EXPECT_EQ(isfo.runway, "28L");
  EXPECT_DOUBLE_EQ(isfo.courseDeg, 297.932);
  EXPECT_DOUBLE_EQ(isfo.localizer.latitudeDeg, 37.626569);
  // The file gives elevations in feet: 8 ft is 2.4384 m.
  EXPECT_NEAR(isfo.localizer.elevationM, 8 * 0.3048, 1e-9);
  ASSERT_TRUE(isfo.glideSlope.has_value());
  EXPECT_DOUBLE_EQ(isfo.glideSlope->longitudeDeg, -122.361136);
  EXPECT_DOUBLE_EQ(isfo.glideAngleDeg, 3.0);
  // Another frequency from the same position selects another localizer.
  EXPECT_EQ(FindIls(nav(), 111.70, 37.55, -122.22).ident, "IGWQ");

  const IlsRecord lsd = FindIls(nav(), 109.55, 52.3, 5.4);
  EXPECT_EQ(lsd.ident, "LSD");
  // LSD has no glide-slope record on its frequency, so there is no glide slope and its angle stays
  // 0.
  EXPECT_FALSE(lsd.glideSlope.has_value());
  EXPECT_EQ(lsd.glideAngleDeg, 0.0);
}

TEST_F(NavData, SaysWhatItCannotFind) {
  // 40N 100W is far from both localizers on 109.55, so the search radius in the message is
  // exceeded.
  const std::string far = FailureOf([&] { FindIls(nav(), 109.55, 40.0, -100.0); });
  EXPECT_NE(far.find("nav.dat.gz holds no localizer on 109.55 MHz within 40 NM"), std::string::npos)
      << far;
  const std::string runway = FailureOf([&] { FindRunway(apt(), "KSFO", "01R"); });
  EXPECT_NE(runway.find("holds no runway 01R at KSFO"), std::string::npos) << runway;
  // Oakland's records hold no runway: KSFO's 28L is not found there.
  EXPECT_NE(FailureOf([&] { FindRunway(apt(), "KOAK", "28L"); }), "");
  // A path that does not exist: the open fails before any record is read.
  const std::string missing = FailureOf([&] { FindIls(folder_ / "none.dat.gz", 109.55, 0, 0); });
  EXPECT_NE(missing.find("cannot open FlightGear's data file"), std::string::npos) << missing;
}

TEST_F(NavData, NamesTheFileAndLineOfARecordItCannotRead) {
  // The record is on the fourth line of the file, after a header, a version line and a blank line;
  // its longitude holds a stray letter, and the message must quote the field with file and line.
  WriteNav("I\n810 Version\n\n4  37.62656900 -122.3937x800 8 10955 18 297.932 ISFO KSFO 28L ILS\n");
  const std::string bad = FailureOf([&] { FindIls(nav(), 109.55, 37.55, -122.22); });
  EXPECT_NE(bad.find("nav.dat.gz:4: \"-122.3937x800\" is not a number"), std::string::npos) << bad;
  WriteNav(
      "4  37.62656900 -122.39377800 8 10955 18 297.932 ISFO KSFO 28L ILS\n"
      "6  37.61392200 -122.36113600 -8 10955 10 1200297.910 ISFO KSFO 28L GS\n");
  const std::string angle = FailureOf([&] { FindIls(nav(), 109.55, 37.55, -122.22); });
  EXPECT_NE(angle.find(":2: glide angle of ISFO is not 1 to 8 degrees"), std::string::npos)
      << angle;
}

// One apt.dat record holds both directions of a runway: 28L's near end is 10R's far end, as the
// equal latitudes show.
TEST_F(NavData, ReadsBothEndsOfARunwayRecord) {
  const RunwayRecord r28l = FindRunway(apt(), "KSFO", "28L");
  EXPECT_DOUBLE_EQ(r28l.end.latitudeDeg, 37.61169441);
  EXPECT_DOUBLE_EQ(r28l.farEnd.longitudeDeg, -122.39074787);
  EXPECT_DOUBLE_EQ(r28l.displacedThresholdM, 0.0);
  // 13 ft of airport elevation, converted to metres.
  EXPECT_NEAR(r28l.airportElevationM, 13 * 0.3048, 1e-9);
  const RunwayRecord r10r = FindRunway(apt(), "KSFO", "10R");
  EXPECT_DOUBLE_EQ(r10r.end.latitudeDeg, 37.62527727);
  EXPECT_DOUBLE_EQ(r10r.farEnd.latitudeDeg, 37.61169441);
  // Only 10R has a displaced threshold (300 m), and 28L has none.
  EXPECT_DOUBLE_EQ(r10r.displacedThresholdM, 300.0);
}

TEST_F(NavData, PlacesTheApproachInAFrameAtTheThreshold) {
  const IlsRecord ils = FindIls(nav(), 109.55, 37.55, -122.22);
  const RunwayRecord runway = FindRunway(apt(), "KSFO", "28L");
  const Approach approach(ils, runway);
  const flight::ApproachGeometry g = approach.Geometry();
  // The frame's origin is the threshold itself, so its east offset is exactly 0.
  EXPECT_EQ(g.thresholdEastM, 0.0);
  EXPECT_EQ(g.courseDeg, 297.932);
  EXPECT_NEAR(g.runwayLengthM, 3227.0, 5.0);
  // The localizer 300 m past the far end; full scale 105 m either side at
  // the runway's beginning, as FlightGear's receiver has it (1.70 degrees
  // was measured from its needle and cross-track distance).
  EXPECT_NEAR(g.localizerAntennaM, 3535.0, 3.0);
  EXPECT_NEAR(g.localizerFullScaleDeg, 1.70, 0.01);
  EXPECT_EQ(g.glideSlopeFullScaleDeg, kGlideSlopeFullScaleDeg);
  EXPECT_EQ(g.glideAngleDeg, 3.0);
  // The antenna is 21 ft below the airport's elevation: drawn from the
  // threshold's elevation the path starts 122 m further on.
  EXPECT_NEAR(approach.glideSlopePastThresholdM(), 331.0, 3.0);
  // 21 ft is 6.40 m; at 3 degrees, 6.40 / tan 3° = 6.40 / 0.0524 ≈ 122 m, so the path's origin
  // lies about 122 m nearer than the antenna, near 331 − 122 = 209 m.
  EXPECT_NEAR(g.glidePathOriginM - approach.glideSlopePastThresholdM(),
              -21 * 0.3048 / std::tan(3.0 * kDegree), 0.5);

  // Distances along the course and across it, with their signs.
  const double c = g.courseDeg * kDegree;
  struct Case {
    const char* where;
    double before;  // metres before the threshold along the course
    double right;   // metres right of the runway's centreline
  };
  const Case cases[] = {{"on final, 8 km out", 8000.0, 0.0},
                        {"300 m right of final", 5000.0, 300.0},
                        {"200 m left of final", 5000.0, -200.0},
                        {"past the threshold", -1000.0, 10.0}};
  // Across is measured from the localizer's line, through its antenna:
  // 0 there, and within a few metres of the line through the threshold.
  double localizerBefore = 0.0;
  double localizerCross = 0.0;
  double e = 0.0;
  double n = 0.0;
  // The localizer antenna itself maps to a point 0 m across and −localizerAntennaM before, that
  // is, past the threshold by the antenna distance.
  approach.frame().ToLocal(ils.localizer.latitudeDeg, ils.localizer.longitudeDeg, e, n);
  approach.ToRunway(e, n, localizerBefore, localizerCross);
  EXPECT_NEAR(localizerCross, 0.0, 1e-6);
  EXPECT_NEAR(localizerBefore, -g.localizerAntennaM, 1e-6);
  double thresholdBefore = 0.0;
  double thresholdCross = 0.0;
  approach.ToRunway(0.0, 0.0, thresholdBefore, thresholdCross);
  // The localizer's line passes within 20 m of the threshold, so the threshold's own cross value
  // is not quite 0.
  EXPECT_LT(std::fabs(thresholdCross), 20.0);
  for (const Case& k : cases) {
    // A point `before` metres ahead of the threshold lies opposite the course's direction. With
    // course 0 (north), before 8000 and right 300 give east +300 and north −8000.
    const double east = -k.before * std::sin(c) + k.right * std::cos(c);
    const double north = -k.before * std::cos(c) - k.right * std::sin(c);
    double before = 0.0;
    double cross = 0.0;
    approach.ToRunway(east, north, before, cross);
    EXPECT_NEAR(before, k.before, 1e-6) << k.where;
    // The offset is compared relative to the threshold's cross value because across is measured
    // from the localizer's line, not the threshold's.
    EXPECT_NEAR(cross - thresholdCross, k.right, 1e-6) << k.where;
  }
}

// 10R's threshold is displaced 300 m, so the approach frame must start 300 m from the runway's
// physical end.
TEST_F(NavData, TheThresholdMovesWithItsDisplacement) {
  const IlsRecord ils = FindIls(nav(), 109.55, 37.55, -122.22);
  const RunwayRecord r10r = FindRunway(apt(), "KSFO", "10R");
  const Approach approach(ils, r10r);
  // The frame's origin is 300 m down the runway from its beginning.
  const LocalFrame atBeginning(r10r.end);
  double east = 0.0;
  double north = 0.0;
  atBeginning.ToLocal(approach.frame().origin().latitudeDeg, approach.frame().origin().longitudeDeg,
                      east, north);
  EXPECT_NEAR(std::hypot(east, north), 300.0, 0.5);
  // ToGeo of the local origin gives back the origin's latitude exactly.
  const GeoPoint back = approach.frame().ToGeo(0.0, 0.0);
  EXPECT_DOUBLE_EQ(back.latitudeDeg, approach.frame().origin().latitudeDeg);
}

// BenchRunway carries the approach over into the bench's own Ils model, whose geometry must match
// the one derived from FlightGear's data.
TEST_F(NavData, TheBenchModelTakesTheSameRunway) {
  const Approach approach(FindIls(nav(), 109.55, 37.55, -122.22), FindRunway(apt(), "KSFO", "28L"));
  const flight::Ils bench(approach.BenchRunway());
  const flight::ApproachGeometry mine = bench.Geometry();
  const flight::ApproachGeometry theirs = approach.Geometry();
  EXPECT_NEAR(mine.localizerAntennaM, theirs.localizerAntennaM, 1e-6);
  EXPECT_NEAR(mine.localizerFullScaleDeg, theirs.localizerFullScaleDeg, 1e-9);
  EXPECT_NEAR(mine.courseDeg, theirs.courseDeg, 1e-9);
  // The same glide path: 1,000 ft above the threshold at the same distance.
  EXPECT_NEAR(
      bench.GlidePathAltitudeM(5000.0),
      theirs.thresholdElevationM + (5000.0 + theirs.glidePathOriginM) * std::tan(3.0 * kDegree),
      0.01);
}

}  // namespace
}  // namespace flightgear
