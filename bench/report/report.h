// The flight report: one HTML file that opens in any browser with no
// server and fetches nothing. Its scripts, styles and plotting library are
// built into the bench (bench/page) and written into the file, with the
// recorded flight as data: the panel at any frame (a scrubber moves it and
// a cursor on every plot), on one time axis the altitude and height above
// the ground, both deviations, speed and vertical speed, the annunciators,
// the named variables and the key events; the track in plan and profile
// against the localizer and the glide path; the sounds the gauges played.
#pragma once

#include <filesystem>
#include <string>

#include "bench/report/recorder.h"

namespace bench {

struct ReportInfo {
  std::string title;      // the script's name
  std::string traceFile;  // the trace beside the report, linked from it; may be empty
  // Which aircraft flew, when a second flight is drawn beside it.
  std::string flightLabel;
  // A second flight of the same script by another aircraft, drawn on the
  // same axes: {"label", "short", "frames", "columns", "note"} with `columns` as a
  // recording holds them (FlightRecorder::Json); null for none.
  nlohmann::json beside;
};

// Writes the report; throws io::FileError naming the file and the system's
// reason when it cannot be written.
void WriteReport(const std::filesystem::path& file, FlightRecorder& recorder,
                 const ReportInfo& info);
// The same from a recording already taken (FlightRecorder::Json).
void WriteReport(const std::filesystem::path& file, nlohmann::json recording,
                 const ReportInfo& info);

}  // namespace bench
