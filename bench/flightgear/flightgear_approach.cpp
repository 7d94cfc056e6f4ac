// flightgear_approach: the demo approach flown in FlightGear, closed loop.
// It starts FlightGear (or reaches one at --connect) and places the
// aircraft on a 30-degree intercept of the ILS a few miles out.
//
// With --script, the four gauges fly it: the script (for instance
// docs/examples/flightgear/approach.bench) loads the panel and presses its buttons
// by clicks on the gauges' areas, and every token the gauges read comes
// from FlightGear. The same script then flies the bench's own aircraft,
// placed alike on the same ILS, and --report draws both flights on the
// same axes. Without --script, a stand-in for the flight-director panel
// sends the panel's key events (for checking the aircraft alone).
//
// Every frame goes to a CSV file; a summary, and with --check a verdict,
// go to the terminal.
//
//   flightgear_approach --script docs/examples/flightgear/approach.bench --panel docs/examples/panel.cfg
//                       --report out/flightgear/report.html --speed-up 3 --check
//   flightgear_approach --csv out/flightgear/approach.csv --speed-up 3 --check
//   flightgear_approach --window                    # watch it fly
//   flightgear_approach --connect localhost:5401    # a FlightGear you started
//   flightgear_approach --bench-model --csv bench.csv   # the bench's own aircraft, same approach
//
// Exit status: 0 flown (and, with --check, every check held; with
// --script, every expect of the script held in FlightGear), 1 a check or an
// expect failed, 2 FlightGear could not be started or reached, a bad option
// or an error in the script, 3 a gauge crashed.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "bench/flight/model.h"
#include "bench/io/files.h"
#include "bench/flight/tokens.h"
#include "bench/flight/units.h"
#include "bench/flightgear/approach_flight.h"
#include "bench/flightgear/flight_log.h"
#include "bench/flightgear/flightgear_aircraft.h"
#include "bench/flightgear/launcher.h"
#include "bench/flightgear/panel_flight.h"
#include "bench/run/run.h"

namespace {

using flightgear::FlightGearError;

// Every command-line option in one place. The defaults here are what `--help` shows through
// `capture_default_str`. `Fly` only reads it: the approach plan is copied there before its
// intercept heading is filled in.
struct Settings {
  // The text after the last ':' is read as the port, so "localhost:5401" gives host "localhost"
  // and port 5401.
  std::string connect;  // host:port; empty: start FlightGear
  std::filesystem::path dataFolder = "/usr/share/games/flightgear";
  std::string airport = "KSFO";
  std::string runway = "28L";
  double nav1Mhz = 109.55;
  double distanceNm = 8.0;
  // Metres to the right of the centreline at the start; negative is left. With the default -1500
  // and an intercept of +30 degrees, the aircraft heads right of the course, back toward the
  // centreline.
  double offsetM = -1500.0;
  double altitudeFt = 2000.0;
  double airspeedKt = 90.0;
  double interceptDeg = 30.0;
  // Passed both to the launched FlightGear and to the aircraft options, so a connected FlightGear
  // is expected to run at this speed-up too.
  double speedUp = 1.0;
  bool window = false;
  // Only used when FlightGear is started headless, as the first display number tried.
  int display = 150;
  int maxFps = 120;
  std::filesystem::path fgLog = "flightgear.log";
  int startLimitS = 240;
  std::filesystem::path csv;
  bool benchModel = false;
  bool check = false;
  // Compared with the absolute token values. The messages truncate it to an integer, so 10.5
  // prints as "10/127" while the check still uses 10.5.
  double maxDeviation = 10.0;  // token units (127 = full scale) at and above the decision height
  // Filled by `--approach-speed-kt`, `--decision-height-ft` and `--max-seconds`.
  // `interceptHeadingDeg` is not set here: `Fly` works it out from the ILS course.
  flightgear::ApproachPlan plan;
  // The gauges fly: the script, the modules, the report and the trace.
  std::filesystem::path script;
  std::filesystem::path modulesDir;
  std::filesystem::path panel;
  std::filesystem::path report;
  std::filesystem::path trace;
  bool strict = false;
  // Zero unless `--call-timeout` is given; that option accepts only 0.001 s to 86400 s.
  double callSeconds = 0;
};

// One progress line on standard error. The frame callback in `Fly` calls it at most once per 15 s
// of aircraft time.
void Progress(const flight::FlightState& s) {
  std::fprintf(stderr,
               "t %6.1f s  %6.0f m out  %5.0f ft  agl %5.0f ft  loc %+6.1f  gs %+6.1f  %5.1f kt  "
               "%+5.0f ft/min\n",
               s.timeS, s.distanceToThresholdM, flight::MetresToFeet(s.altitudeM),
               flight::MetresToFeet(s.heightAboveGroundM),
               *flight::TokenValue(s, flight::token::kCourseDeviation),
               *flight::TokenValue(s, flight::token::kGlideSlopeDeviation), s.indicatedAirspeedKt,
               flight::MpsToFpm(s.verticalSpeedMps));
}

// The aircraft as the panel was handed it: what a run that went wrong
// started from, at a glance.
void PrintHandOver(const flightgear::HandOver& h) {
  // Printed once, after FlightGear's aircraft has been steadied, so that a bad run can be traced
  // back to its starting state.
  const flight::FlightState& s = h.state;
  std::printf(
      "handed over at %.1f s of FlightGear's time (its start-up over at %.1f s%s): %.0f m out, "
      "%.0f m %s of the centreline, %.0f ft, %.1f kt, %+.0f ft/min, heading %.0f\n",
      h.handedOverS, h.startUpOverS,
      h.engineStarted ? ", its engine stopped and started by the bench" : "",
      s.distanceToThresholdM, std::fabs(s.crossTrackM), s.crossTrackM < 0.0 ? "left" : "right",
      flight::MetresToFeet(s.altitudeM), s.indicatedAirspeedKt, flight::MpsToFpm(s.verticalSpeedMps),
      s.headingDeg);
}

// Frame indices in the log are negative for an event that never happened; such an event prints as
// -1.0 s, not as a time.
double Seconds(int64_t frame) {
  return frame < 0 ? -1.0 : static_cast<double>(frame) / flight::kFramesPerSecond;
}

// Prints what happened and, with --check, whether it is what an approach
// must be; false when a check failed.
bool Report(const Settings& settings, const flightgear::ApproachResult& r) {
  // All the "at the decision height" figures come from the one state recorded when the aircraft
  // reached it.
  const flight::FlightState& s = r.atDecisionHeight;
  const double loc = *flight::TokenValue(s, flight::token::kCourseDeviation);
  const double gs = *flight::TokenValue(s, flight::token::kGlideSlopeDeviation);
  std::printf("localizer captured      %8.1f s\n", Seconds(r.log.localizerCapture));
  std::printf("glide slope captured    %8.1f s (tracked from %.1f s)\n",
              Seconds(r.log.glideSlopeCapture), Seconds(r.log.glideSlopeTracked));
  std::printf("decision height %4.0f ft %8.1f s\n", settings.plan.decisionHeightFt,
              Seconds(r.log.decisionHeight));
  std::printf(
      "at the decision height: localizer %+.1f/127 (%+.1f m), glide slope %+.1f/127, "
      "%.0f m before the threshold, %.0f ft above the ground, %.1f kt, %+.0f ft/min\n",
      loc, s.crossTrackM, gs, s.distanceToThresholdM, flight::MetresToFeet(s.heightAboveGroundM),
      s.indicatedAirspeedKt, flight::MpsToFpm(s.verticalSpeedMps));
  std::printf(
      "worst from %.0f ft down: localizer %.1f/127, glide slope %.1f/127, speed %.1f kt "
      "off %.0f\n",
      settings.plan.stableFromFt, r.worstLocalizer, r.worstGlideSlope, r.worstSpeedErrorKt,
      settings.plan.approachSpeedKt);
  // Without `--check` the summary is only printed, and the flight counts as good whatever the
  // deviations were.
  if (!settings.check) return true;
  bool all = true;
  // Every check is printed even after one fails, and `all` stays false from the first failure on.
  auto check = [&](bool held, const std::string& what) {
    std::printf("check: %-62s %s\n", what.c_str(), held ? "ok" : "FAILED");
    all = all && held;
  };
  const std::string limit = std::to_string(static_cast<int>(settings.maxDeviation)) + "/127";
  check(r.log.localizerCapture >= 0, "the localizer is captured (APPR on)");
  // This holds only if the glide slope was captured strictly after the localizer. If neither was
  // captured, both are -1 and the check fails. If only the glide slope was captured, this check
  // passes but the one above fails.
  check(r.log.glideSlopeCapture > r.log.localizerCapture, "then the glide slope");
  check(r.log.glideSlopeTracked >= 0, "the autopilot tracks the glide slope");
  check(r.reachedDecisionHeight(), "the aircraft comes down to the decision height");
  // Both the decision-height values and the worst values on the stable stretch are held to the
  // same bound.
  const double most = settings.maxDeviation;
  check(std::fabs(loc) <= most, "localizer at the decision height within " + limit);
  check(std::fabs(gs) <= most, "glide slope at the decision height within " + limit);
  check(r.worstLocalizer <= most, "localizer on the stable stretch within " + limit);
  check(r.worstGlideSlope <= settings.maxDeviation,
        "glide slope on the stable stretch within " + limit);
  return all;
}

// The deviations as the gauges read them at the decision height.
struct AtDecisionHeight {
  double localizer = 0.0, glideSlope = 0.0;
};

// Prints one line for a flight. It returns the two deviations only when the flight reached the
// decision height, so callers compare two flights only when both got there.
std::optional<AtDecisionHeight> Describe(const char* who, const flightgear::PanelFlight& flight,
                                         double decisionHeightFt) {
  if (!flight.atDecisionHeight) {
    std::printf("%-22s did not come down to %.0f ft above the ground (%.1f s flown)\n", who,
                decisionHeightFt, Seconds(flight.frames));
    return std::nullopt;
  }
  const flight::FlightState& s = *flight.atDecisionHeight;
  AtDecisionHeight at{*flight::TokenValue(s, flight::token::kCourseDeviation),
                      *flight::TokenValue(s, flight::token::kGlideSlopeDeviation)};
  std::printf(
      "%-22s at %.0f ft, %.1f s: localizer %+.1f/127 (%+.1f m), glide slope %+.1f/127, %.0f m "
      "before the threshold, %.1f kt, %+.0f ft/min\n",
      who, decisionHeightFt, s.timeS, at.localizer, s.crossTrackM, at.glideSlope,
      s.distanceToThresholdM, s.indicatedAirspeedKt, flight::MpsToFpm(s.verticalSpeedMps));
  return at;
}

// Returns the process exit status. It looks up the runway and ILS, works out the start point and
// heading, and optionally flies the bench's own aircraft with the script. It then either stops
// there (`--bench-model`) or starts or reaches FlightGear and flies its aircraft, by the script or
// by the approach plan. Errors are thrown to `main`.
int Fly(const Settings& settings) {
  // Where the flight starts, from FlightGear's navigation data.
  const flightgear::RunwayRecord runway = flightgear::FindRunway(
      settings.dataFolder / "Airports" / "apt.dat.gz", settings.airport, settings.runway);
  // The ILS is found by its frequency, searched for near the requested runway's end. It may
  // therefore belong to another runway nearby.
  const flightgear::IlsRecord ils =
      flightgear::FindIls(settings.dataFolder / "Navaids" / "nav.dat.gz", settings.nav1Mhz,
                          runway.end.latitudeDeg, runway.end.longitudeDeg);
  // A mismatch is only a note: the flight goes on with the ILS that was found.
  if (ils.airport != settings.airport || ils.runway != settings.runway) {
    std::fprintf(stderr, "note: %.2f MHz is %s, the ILS of %s %s, not of %s %s\n", settings.nav1Mhz,
                 ils.ident.c_str(), ils.airport.c_str(), ils.runway.c_str(),
                 settings.airport.c_str(), settings.runway.c_str());
  }
  // The approach is built from the ILS's own airport and runway, not the requested ones, so course
  // and threshold match the localizer that NAV1 receives.
  const flightgear::Approach approach(
      ils, flightgear::FindRunway(settings.dataFolder / "Airports" / "apt.dat.gz", ils.airport,
                                  ils.runway));
  // The start point lies `distanceM` back along the course and `offsetM` across it, as east and
  // north in the approach's frame. For example, with course 0 (north), 8 nm (about 14816 m) and
  // offset -1500: east = -1500 and north = -14816, which is 1500 m left of a northbound course.
  const double distanceM = settings.distanceNm * flight::kMetresPerNauticalMile;
  const double course = approach.Geometry().courseDeg;
  const double rad = 3.14159265358979323846 / 180.0;
  const double startEast =
      -distanceM * std::sin(course * rad) + settings.offsetM * std::cos(course * rad);
  const double startNorth =
      -distanceM * std::cos(course * rad) - settings.offsetM * std::sin(course * rad);
  // The intercept heading is wrapped into [0, 360). For example, course 280 + 30 gives 310, and
  // course 340 + 30 gives 730 mod 360 = 10.
  const double heading = std::fmod(course + settings.interceptDeg + 360.0, 360.0);
  // `--altitude-ft` is a height above the threshold, so the threshold's elevation is added to get
  // the altitude.
  const double altitudeM =
      approach.Geometry().thresholdElevationM + flight::FeetToMetres(settings.altitudeFt);

  // A copy, because `settings` is const and the intercept heading depends on the ILS course found
  // above.
  flightgear::ApproachPlan plan = settings.plan;
  plan.interceptHeadingDeg = heading;

  // The rows go out as they are made; a file that cannot be written ends
  // the flight before it starts, with the system's reason.
  std::unique_ptr<bench::io::OutputFile> csvFile;
  std::unique_ptr<flightgear::FlightLog> log;
  if (!settings.csv.empty()) {
    if (settings.csv.has_parent_path()) {
      std::error_code ignored;  // a folder that cannot be made is named by the file's error
      std::filesystem::create_directories(settings.csv.parent_path(), ignored);
    }
    csvFile = std::make_unique<bench::io::OutputFile>(settings.csv, "the flight's rows");
    // `log` writes into `csvFile`'s stream. `log` is declared after `csvFile`, so it is destroyed
    // first, while the stream still exists.
    log = std::make_unique<flightgear::FlightLog>(csvFile->stream());
  }

  // The gauges fly: first the bench's own aircraft, placed as FlightGear's
  // will be (a few seconds), then FlightGear's. Each flight is a run as
  // `gaugebench run` makes it: guarded, its trace and report written
  // through the bench's files.
  bench::RunDescription run;
  if (!settings.script.empty()) run.script = bench::ReadScript(settings.script);
  run.modulesDir = settings.modulesDir;
  run.pictures.panel = settings.panel;
  run.program = "flightgear_approach";
  run.guard = true;
  run.strict = settings.strict;
  run.callSeconds = settings.callSeconds;
  // Without an error code, a folder that cannot be made throws. `main` turns that into exit status
  // 2 before anything flies.
  if (!settings.report.empty() && settings.report.has_parent_path()) {
    std::filesystem::create_directories(settings.report.parent_path());
  }
  // Set only when `--script` is given. The FlightGear branch below relies on this, since it reads
  // `benchFlight` whenever there is a script.
  std::optional<flightgear::PanelFlight> benchFlight;
  if (!settings.script.empty()) {
    // The bench's aircraft gets the same runway geometry, distance, offset, altitude, airspeed and
    // intercept as FlightGear's will.
    flight::Model model;
    model.SetRunway(approach.BenchRunway());
    model.PlaceOnFinal(distanceM, settings.offsetM, altitudeM, settings.airspeedKt,
                       settings.interceptDeg);
    std::fprintf(stderr, "the gauges fly the bench's aircraft on %s ...\n",
                 settings.script.string().c_str());
    flightgear::PanelFlightOptions panel;
    panel.run = run;
    panel.decisionHeightFt = settings.plan.decisionHeightFt;
    // With `--bench-model` there is no FlightGear flight, so the trace and report go to the
    // bench's flight. Otherwise they are kept for the FlightGear flight.
    if (settings.benchModel) {
      // The bench's aircraft alone: its trace and report are the run's.
      panel.run.trace = settings.trace;
      panel.run.report = settings.report;
      panel.run.reportInfo.title = settings.script.filename().string() + ", the bench's aircraft";
    }
    // Here the model is passed twice; the FlightGear flight below passes `nullptr` as the second
    // argument.
    benchFlight = flightgear::FlyPanel(model, &model, std::move(panel));
    std::fprintf(stderr, "the bench's aircraft: %s (%.1f s flown)\n",
                 benchFlight->status == 0 ? "every expect held" : "an expect failed or an error",
                 Seconds(benchFlight->frames));
  }
  // `--bench-model` with a script returns the script's status and never starts or reaches
  // FlightGear.
  if (settings.benchModel && benchFlight) {
    // The bench's aircraft alone, as it will fly beside FlightGear's.
    Describe("the bench's aircraft", *benchFlight, settings.plan.decisionHeightFt);
    return benchFlight->status;
  }

  // `--bench-model` without a script flies the plan on the bench's aircraft. Its CSV rows carry
  // only the state, because there is no FlightGear sample or surface data.
  if (settings.benchModel && settings.script.empty()) {
    flight::Model model;
    model.SetRunway(approach.BenchRunway());
    model.PlaceOnFinal(distanceM, settings.offsetM, altitudeM, settings.airspeedKt,
                       settings.interceptDeg);
    const auto result = flightgear::FlyApproach(model, plan, [&](const flight::Aircraft& a) {
      if (log) log->Row(a.State());
    });
    // Exit 0 when the approach passes (or there is no `--check`), 1 when a check failed.
    return Report(settings, result) ? 0 : 1;
  }

  // Stays empty with `--connect`. When set, it lives until `Fly` returns.
  std::optional<flightgear::FlightGearProcess> process;
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  // The launch places FlightGear's aircraft at the same point, heading, altitude and airspeed as
  // the bench's aircraft.
  if (settings.connect.empty()) {
    flightgear::LaunchOptions launch;
    launch.position = approach.frame().ToGeo(startEast, startNorth);
    launch.headingDeg = heading;
    launch.altitudeFt = flight::MetresToFeet(altitudeM);
    launch.airspeedKt = settings.airspeedKt;
    launch.nav1FrequencyMhz = settings.nav1Mhz;
    launch.speedUp = settings.speedUp;
    // Headless unless `--window` is given.
    launch.headless = !settings.window;
    launch.firstDisplay = settings.display;
    launch.maxFps = settings.maxFps;
    launch.log = settings.fgLog;
    launch.startLimit = std::chrono::seconds(settings.startLimitS);
    std::fprintf(stderr, "starting FlightGear (log: %s) ...\n", settings.fgLog.string().c_str());
    process.emplace(launch);
    // The property server's port comes from the started process and is reached on 127.0.0.1.
    port = process->port();
    std::fprintf(stderr, "FlightGear flies after %.0f s, property server on port %d\n",
                 process->startSeconds(), port);
  } else {
    const std::size_t colon = settings.connect.rfind(':');
    // This error and a non-numeric port from `std::stoi` are both caught in `main` as
    // `std::exception`, giving exit status 2.
    if (colon == std::string::npos) throw CLI::ValidationError("--connect", "wants HOST:PORT");
    host = settings.connect.substr(0, colon);
    port = static_cast<uint16_t>(std::stoi(settings.connect.substr(colon + 1)));
  }
  // Used with a 10 s timeout for reaching FlightGear's property server.
  flightgear::PropertyClient client(host, port, std::chrono::milliseconds(10000));
  flightgear::AircraftOptions options;
  options.nav1FrequencyMhz = settings.nav1Mhz;
  options.dataFolder = settings.dataFolder;
  options.speedUp = settings.speedUp;
  // The aircraft is held at the start height and airspeed until it is steady.
  options.holdHeightFt = settings.altitudeFt;
  options.holdAirspeedKt = settings.airspeedKt;
  std::fprintf(stderr, "FlightGear's aircraft settles at %.0f ft and %.0f kt ...\n",
               flight::MetresToFeet(altitudeM), settings.airspeedKt);
  // If FlightGear's aircraft cannot be steadied, the error ends the run with status 2 before the
  // hand-over is printed.
  flightgear::FlightGearAircraft aircraft(client, options);
  std::fprintf(stderr, "NAV1 receives %s (%s %s), course %.1f true\n", ils.ident.c_str(),
               ils.airport.c_str(), ils.runway.c_str(), course);
  PrintHandOver(aircraft.handOver());

  // Starts at 0, so the first frame prints, then each later frame at or past the next 15 s mark
  // prints.
  int64_t nextProgress = 0;
  auto eachFrame = [&](const flight::Aircraft& a) {
    // FlightGear's rows also carry what was read from FlightGear and the surfaces sent to it,
    // beyond the state.
    if (log) log->Row(a.State(), aircraft.sample(), aircraft.surfaces());
    if (a.State().frame >= nextProgress) {
      Progress(a.State());
      nextProgress += static_cast<int64_t>(15 * flight::kFramesPerSecond);
    }
  };
  // `held` becomes false only through a failed check; `status` is the script's result, 0 when
  // there is no script.
  bool held = true;
  int status = 0;
  if (!settings.script.empty()) {
    flightgear::PanelFlightOptions panel;
    panel.run = run;
    panel.run.trace = settings.trace;
    panel.run.report = settings.report;
    panel.run.reportInfo.title = settings.script.filename().string() + " in FlightGear";
    panel.run.reportInfo.flightLabel = "FlightGear";
    // The report draws the bench's flight on the same axes as FlightGear's. This dereference
    // relies on `benchFlight` being set whenever a script is given.
    panel.run.reportInfo.beside = {{"label", "the bench's aircraft"},
                                   {"short", "bench"},
                                   {"frames", benchFlight->frames},
                                   {"columns", benchFlight->recording["columns"]},
                                   {"note", benchFlight->status == 0 ? "every expect held"
                                                                     : "an expect failed"}};
    panel.decisionHeightFt = settings.plan.decisionHeightFt;
    panel.eachFrame = eachFrame;
    std::fprintf(stderr, "the gauges fly FlightGear's aircraft on %s ...\n",
                 settings.script.string().c_str());
    const flightgear::PanelFlight fgFlight =
        flightgear::FlyPanel(aircraft, nullptr, std::move(panel));
    status = fgFlight.status;
    std::printf("the script in FlightGear: %s\n",
                status == 0 ? "every expect held" : "an expect failed, or an error (above)");
    // Both flights are described even when the script failed, so a failed run still shows how far
    // each one got.
    const auto fg = Describe("FlightGear's aircraft", fgFlight, settings.plan.decisionHeightFt);
    const auto own = Describe("the bench's aircraft", *benchFlight, settings.plan.decisionHeightFt);
    // The difference is printed only when both flights reached the decision height.
    if (fg && own) {
      std::printf("the two flights at the decision height: localizer %.1f/127 apart, glide slope "
                  "%.1f/127 apart\n",
                  std::fabs(fg->localizer - own->localizer),
                  std::fabs(fg->glideSlope - own->glideSlope));
    }
    if (settings.check) {
      const double most = settings.maxDeviation;
      auto check = [&](bool ok, const std::string& what) {
        std::printf("check: %-62s %s\n", what.c_str(), ok ? "ok" : "FAILED");
        held = held && ok;
      };
      const std::string limit = std::to_string(static_cast<int>(most)) + "/127";
      check(status == 0, "every expect of the script held in FlightGear");
      check(fg.has_value(), "FlightGear's aircraft came down to the decision height");
      // With no value at the decision height, `fg` is empty and both deviation checks fail rather
      // than read an empty optional.
      check(fg && std::fabs(fg->localizer) <= most,
            "localizer at the decision height within " + limit);
      check(fg && std::fabs(fg->glideSlope) <= most,
            "glide slope at the decision height within " + limit);
    }
  } else {
    const auto result = flightgear::FlyApproach(aircraft, plan, eachFrame);
    held = Report(settings, result);
  }
  // How FlightGear's time, wall time and the bench's frames kept pace. The sim-to-wall ratio shows
  // 0 when no wall time was measured.
  const flightgear::Pace& p = aircraft.pace();
  std::printf(
      "pace: %lld bench frames over %.1f s of FlightGear's time in %.1f s (%.2f times "
      "real time, speed-up %.1f); %lld frames of FlightGear read, %lld bench frames "
      "shared one, longest gap %.3f s; FlightGear ran at %.0f frames a second\n",
      static_cast<long long>(p.frames), p.simSeconds, p.wallSeconds,
      p.wallSeconds > 0.0 ? p.simSeconds / p.wallSeconds : 0.0, settings.speedUp,
      static_cast<long long>(p.polls), static_cast<long long>(p.sharedFrames), p.longestGapS,
      p.meanFrameRate());
  // A script status other than 0 or 1 (for example 3 for a crashed gauge, or 2 for a script error)
  // is returned as it is. Otherwise the result is 0 only if the script held and every check held,
  // else 1.
  if (status != 0 && status != 1) return status;
  return held && status == 0 ? 0 : 1;
}

}  // namespace

// Options are parsed, then the flight is flown. Parse errors, FlightGear errors and other
// exceptions all end with status 2. Statuses 1 and 3 come only from `Fly`'s return value.
int main(int argc, char** argv) {
  // The summary and the progress on standard error interleave as written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Settings s;
  // The modules folder defaults to a sibling of the executable's folder: a program at
  // `/x/bin/flightgear_approach` looks in `/x/modules`.
  s.modulesDir = std::filesystem::path(argv[0]).parent_path().parent_path() / "modules";
  CLI::App app{"flightgear_approach: the demo approach flown in FlightGear, closed loop"};
  app.add_option("--connect", s.connect, "reach a running FlightGear's property server, HOST:PORT");
  app.add_option("--fg-root", s.dataFolder, "FlightGear's data folder")->capture_default_str();
  app.add_option("--airport", s.airport)->capture_default_str();
  app.add_option("--runway", s.runway)->capture_default_str();
  app.add_option("--nav1", s.nav1Mhz, "the ILS frequency, MHz")->capture_default_str();
  // A value outside a `CLI::Range` is a parse error, so `main` returns 2 without flying.
  app.add_option("--distance-nm", s.distanceNm, "start this far before the threshold")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 20.0));
  app.add_option("--offset-m", s.offsetM, "start this far right of the centreline (- left)")
      ->capture_default_str()
      ->check(CLI::Range(-5000.0, 5000.0));
  app.add_option("--altitude-ft", s.altitudeFt, "start this high above the threshold")
      ->capture_default_str()
      ->check(CLI::Range(500.0, 10000.0));
  app.add_option("--airspeed-kt", s.airspeedKt)
      ->capture_default_str()
      ->check(CLI::Range(60.0, 130.0));
  app.add_option("--intercept-deg", s.interceptDeg, "HDG flies the course plus this")
      ->capture_default_str()
      ->check(CLI::Range(-90.0, 90.0));
  app.add_option("--approach-speed-kt", s.plan.approachSpeedKt)
      ->capture_default_str()
      ->check(CLI::Range(60.0, 120.0));
  app.add_option("--decision-height-ft", s.plan.decisionHeightFt)
      ->capture_default_str()
      ->check(CLI::Range(50.0, 1000.0));
  app.add_option("--max-seconds", s.plan.maxSeconds, "of the aircraft's time")
      ->capture_default_str();
  app.add_option("--speed-up", s.speedUp, "FlightGear's speed-up")
      ->capture_default_str()
      ->check(CLI::Range(0.5, 16.0));
  app.add_flag("--window", s.window, "FlightGear in a window on this display, not headless");
  app.add_option("--display", s.display, "first X display number to try, headless")
      ->capture_default_str();
  app.add_option("--max-fps", s.maxFps, "FlightGear's frame rate at most")->capture_default_str();
  app.add_option("--fg-log", s.fgLog, "where FlightGear's output goes")->capture_default_str();
  app.add_option("--start-limit-s", s.startLimitS, "wait this long for FlightGear to fly")
      ->capture_default_str();
  app.add_option("--csv", s.csv, "write the flight here, a row a frame");
  app.add_flag("--bench-model", s.benchModel, "fly the bench's own aircraft on the same approach");
  app.add_flag("--check", s.check, "judge the approach: exit 1 when a check fails");
  // The file must exist when options are parsed; it is read only when `Fly` builds the run.
  app.add_option("--script", s.script,
                 "the gauges fly: this bench script loads them and presses their buttons")
      ->check(CLI::ExistingFile);
  app.add_option("--modules", s.modulesDir, "where the gauge modules are (with --script)")
      ->capture_default_str();
  app.add_option("--panel", s.panel, "the panel layout the report draws (with --script)")
      ->check(CLI::ExistingFile);
  app.add_option("--report", s.report,
                 "write the flight's report, FlightGear's flight beside the bench's (with --script)");
  app.add_option("--trace", s.trace, "write the gauges' trace in FlightGear (with --script)");
  app.add_flag("--strict", s.strict,
               "hold the modules to the whole host contract, as gaugebench run --strict does");
  // A gauge call that runs past this time ends the flight with status 3, the same as a crash.
  app.add_option("--call-timeout", s.callSeconds,
                 "seconds that one call into a gauge may take: one that has not returned by "
                 "then ends the flight (exit status 3), as a crash does")
      ->check(CLI::Range(0.001, 86400.0));
  app.add_option("--max-deviation", s.maxDeviation,
                 "--check's bound, token units (127 = full scale)")
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // `app.exit` prints help or the error. Help returns 0, so `--help` exits 0, while any real
    // parse error gives 2.
    return app.exit(error) == 0 ? 0 : 2;
  }
  try {
    return Fly(s);
  } catch (const FlightGearError& error) {
    std::fprintf(stderr, "flightgear_approach: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "flightgear_approach: %s\n", error.what());
    return 2;
  }
}
