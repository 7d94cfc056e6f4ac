/*
 * Writes a flight as CSV to the stream given at construction: the constructor writes the header,
 * then each Row call writes one frame. Both Row overloads start with Common, which formats the
 * columns every aircraft shares and ends on a comma. The one-argument Row then leaves FlightGear's
 * six columns empty, while the other fills them from FlightGear's sample and the inner loop's
 * surfaces.
 */
#include "bench/flightgear/flight_log.h"

#include <cstdio>

#include "bench/flight/tokens.h"
#include "bench/flight/units.h"

namespace flightgear {
namespace {

// An enumerator not listed in the switch falls through to "?".
const char* LateralName(flight::LateralMode m) {
  switch (m) {
    case flight::LateralMode::kWingsLevel: return "wings-level";
    case flight::LateralMode::kHeading: return "HDG";
    case flight::LateralMode::kNav: return "NAV";
    case flight::LateralMode::kApproach: return "APPR";
    case flight::LateralMode::kBackCourse: return "REV";
    case flight::LateralMode::kGoAround: return "GA";
  }
  return "?";
}

const char* VerticalName(flight::VerticalMode m) {
  switch (m) {
    case flight::VerticalMode::kPathHold: return "path";
    case flight::VerticalMode::kAltitudeHold: return "ALT";
    case flight::VerticalMode::kVerticalSpeed: return "VS";
    case flight::VerticalMode::kGlideSlope: return "GS";
    case flight::VerticalMode::kGoAround: return "GA";
  }
  return "?";
}

}  // namespace

FlightLog::FlightLog(std::ostream& out) : out_(out) {
  // The column order must match Common's format followed by the six FlightGear columns, or the
  // values land under the wrong names.
  out_ << "time_s,east_m,north_m,distance_to_threshold_m,cross_track_m,altitude_ft,"
          "height_agl_ft,ground_elevation_m,localizer_dev,glide_slope_dev,localizer_valid,"
          "glide_slope_valid,indicated_kt,ground_speed_kt,vertical_speed_fpm,heading_deg,"
          "bank_deg,throttle,ap_engaged,ap_lateral,ap_vertical,gs_captured,"
          "fg_time_s,latitude_deg,longitude_deg,pitch_deg,aileron,elevator\n";
}

void FlightLog::Common(const flight::FlightState& s) {
  using flight::MetresToFeet;
  char line[512];
  // Altitude and height go out in feet while ground elevation stays in metres; the deviations are
  // the gauges' token values, not raw needle readings.
  std::snprintf(
      line, sizeof line,
      "%.4f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.3f,%.3f,%d,%d,%.2f,%.2f,%.1f,%.2f,%.2f,%.3f,%d,%s,"
      "%s,%d,",
      s.timeS, s.eastM, s.northM, s.distanceToThresholdM, s.crossTrackM, MetresToFeet(s.altitudeM),
      MetresToFeet(s.heightAboveGroundM), s.groundElevationM,
      *flight::TokenValue(s, flight::token::kCourseDeviation),
      *flight::TokenValue(s, flight::token::kGlideSlopeDeviation), s.nav.localizerValid ? 1 : 0,
      s.nav.glideSlopeValid ? 1 : 0, s.indicatedAirspeedKt, flight::MpsToKnots(s.groundSpeedMps),
      flight::MpsToFpm(s.verticalSpeedMps), s.headingDeg, s.bankDeg, s.throttle,
      s.autopilot.engaged ? 1 : 0, LateralName(s.autopilot.lateral),
      VerticalName(s.autopilot.vertical), s.autopilot.glideSlopeCaptured ? 1 : 0);
  out_ << line;
}

void FlightLog::Row(const flight::FlightState& s) {
  Common(s);
  // Five commas after Common's trailing comma give six empty fields, so every row has as many
  // columns as the header.
  out_ << ",,,,,\n";
}

void FlightLog::Row(const flight::FlightState& s, const Sample& fg, const Surfaces& surfaces) {
  Common(s);
  char line[160];
  std::snprintf(line, sizeof line, "%.4f,%.7f,%.7f,%.2f,%.4f,%.4f\n", fg.simTimeS, fg.latitudeDeg,
                fg.longitudeDeg, fg.pitchDeg, surfaces.aileron, surfaces.elevator);
  out_ << line;
}

}  // namespace flightgear
