// The demo approach on the bench's own aircraft, placed where FlightGear's
// is placed on FlightGear's ILS: what the live test flies in FlightGear,
// without FlightGear, and the CSV both flights are written in.
#include "bench/flightgear/approach_flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "bench/flight/model.h"
#include "bench/flight/units.h"
#include "bench/flightgear/fake_flightgear.h"
#include "bench/flightgear/flight_log.h"
#include "bench/flightgear/navdata.h"

namespace flightgear {
namespace {

std::size_t Columns(const std::string& line) {
  return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

TEST(ApproachFlight, TheBenchsAircraftFliesFlightGearsIlsDownToTheDecisionHeight) {
  const std::filesystem::path data = std::filesystem::path(testing::TempDir()) / "approach-flight";
  WriteKsfoNavData(data);
  const Approach approach(FindIls(data / "Navaids" / "nav.dat.gz", 109.55, 37.6, -122.36),
                          FindRunway(data / "Airports" / "apt.dat.gz", "KSFO", "28L"));
  flight::Model model;
  model.SetRunway(approach.BenchRunway());
  const double threshold = approach.Geometry().thresholdElevationM;
  model.PlaceOnFinal(8 * 1852.0, -1500.0, threshold + flight::FeetToMetres(2000.0), 90.0, 30.0);

  ApproachPlan plan;
  plan.interceptHeadingDeg = approach.Geometry().courseDeg + 30.0;
  std::ostringstream csv;
  FlightLog log(csv);
  int frames = 0;
  const ApproachResult r = FlyApproach(model, plan, [&](const flight::Aircraft& a) {
    log.Row(a.State());
    ++frames;
  });

  ASSERT_TRUE(r.reachedDecisionHeight());
  EXPECT_LT(0, r.log.localizerCapture);
  EXPECT_LT(r.log.localizerCapture, r.log.glideSlopeCapture);
  EXPECT_LE(r.log.glideSlopeCapture, r.log.glideSlopeTracked);
  EXPECT_LT(r.log.glideSlopeTracked, r.log.decisionHeight);
  EXPECT_NEAR(flight::MetresToFeet(r.atDecisionHeight.heightAboveGroundM), 200.0, 2.0);
  EXPECT_LT(r.worstLocalizer, 2.0);
  EXPECT_LT(r.worstGlideSlope, 2.0);
  EXPECT_LT(r.worstSpeedErrorKt, 1.0);
  // The alert released the approach and the speed hold, as the panel does.
  EXPECT_FALSE(model.State().autopilot.approach);
  EXPECT_FALSE(model.State().autopilot.speedHold);

  // A header and a row a frame, every row as wide as the header.
  std::istringstream lines(csv.str());
  std::string header;
  std::getline(lines, header);
  EXPECT_EQ(header.rfind("time_s,east_m,north_m,distance_to_threshold_m,", 0), 0u) << header;
  int rows = 0;
  for (std::string line; std::getline(lines, line); ++rows) {
    ASSERT_EQ(Columns(line), Columns(header)) << "row " << rows << ": " << line;
  }
  EXPECT_EQ(rows, frames);
  std::ostringstream fg;
  FlightLog withFlightGear(fg);
  withFlightGear.Row(model.State(), Sample{}, Surfaces{});
  std::istringstream both(fg.str());
  std::getline(both, header);
  std::string row;
  std::getline(both, row);
  EXPECT_EQ(Columns(row), Columns(header)) << row;
}

}  // namespace
}  // namespace flightgear
