// A run of the panel, described once and built one way, whoever asks for
// it: `gaugebench run`, `runs` and `shot`, the live session of `serve`,
// and the FlightGear flight.
//
// A RunDescription says what the run is: the modules, the script, the
// aircraft that flies the panel, what it writes (trace, sound mix,
// pictures, report), how strictly the gauges are held to the contract and
// how long one call into a gauge may take. A Run builds the bench it
// describes, in one order: the guard, the bench, the sound mix, the
// contract checker, the runner (whose trace is a layer), the aircraft and
// its commands, the recorder, the pictures, the pacer; then runs the
// script and writes what is written at the end. A caller that drives the
// bench itself (a live session, a frame at a time) takes the parts and
// calls Finish() when it is done.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "bench/aircraft/adapter.h"
#include "bench/context/context.h"
#include "bench/flight/aircraft.h"
#include "bench/flight/model.h"
#include "bench/io/files.h"
#include "bench/render/pictures.h"
#include "bench/report/report.h"
#include "bench/script/runner.h"

namespace bench {

// A bench script: from a file, from standard input ("-"), or made here.
struct ScriptSource {
  std::string name;            // in messages, NAME:LINE
  std::filesystem::path file;  // empty for a script made here
  std::filesystem::path dir;   // soundfile paths are relative to it
  std::string text;
};

// Reads a script file ("-": standard input); throws io::FileError.
ScriptSource ReadScript(const std::filesystem::path& file);

// The script that loads a layout's own gauges, in the order the layout
// lists them, and runs them for a frame (`shot --panel FILE` without a
// script). Throws RenderError for a layout that places none of them.
ScriptSource PanelScript(const std::filesystem::path& layout, const std::string& window);

struct RunDescription {
  std::filesystem::path modulesDir;
  ScriptSource script;

  // What flies the panel: the bench's own aircraft when null; else this
  // one, and `model` when it is a flight::Model whose world the script may
  // set (runway, terrain, wind, place). Neither is owned.
  flight::Aircraft* aircraft = nullptr;
  flight::Model* model = nullptr;

  // Where the trace goes: a file, "-" for standard output, nothing when
  // empty; or `traceStream` when given (the caller's, not guarded).
  std::filesystem::path trace;
  std::ostream* traceStream = nullptr;
  // The runner's messages (a check that failed, an error at its line) and
  // the run's own at its end, each after "PROGRAM: ".
  std::ostream* messages = nullptr;  // null: standard error
  std::string program = "gaugebench";

  std::filesystem::path audio;     // every sound the gauges play, mixed into a WAV file
  PictureOptions pictures;         // what a picture shows; its panel places the report's too
  std::filesystem::path shot;      // a picture at the end of the script
  std::filesystem::path frames;    // a folder: a picture after every frame
  std::filesystem::path report;    // the flight's report, written at the end
  ReportInfo reportInfo;           // its title (default: the script's), a flight beside it
  bool record = false;             // record the flight without a report (recording())

  bool strict = false;      // the contract checker among the layers: a forbidden call is an error
  // A gauge that crashes or hangs ends the process with status 3, the
  // outputs written out first (bench/guard). One guarded run at a time in
  // a process: a program's run sets it, tests and nested benches do not.
  bool guard = false;
  double callSeconds = 0;   // the most one call into a gauge may take (0: no bound)
  bool realTime = false;    // each frame takes 1/18 s of real time
  bool progress = false;    // the flight time so far on a terminal's standard error

  // `runs`: a line added to this file when a gauge's crash ends the run.
  io::OutputFile* statusFile = nullptr;
  std::string statusLine;
};

class Run {
 public:
  // Builds the bench. Throws io::FileError for an output that would be
  // written over an input or another output, or cannot be made, and
  // RenderError for a layout that cannot be drawn.
  explicit Run(RunDescription description);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Runs the script, then Finish(): the run's exit status (Runner's).
  int Execute();
  // Writes what is written at the end (the picture and report unless the
  // script had an error, the sound mix, the trace's last lines) and returns
  // `status`, or a script error when one of them cannot be written. Once.
  // Its messages go to `messages`, by default the run's.
  int Finish(int status, std::ostream* messages = nullptr);

  // Where the run is, for the guard's report: "the live session". Until
  // it is called, the script's line that runs ("setup.bench:12"); from
  // then on this place.
  void SetPlace(std::string_view place);

  const RunDescription& description() const { return description_; }
  BenchContext& bench();
  Runner& runner();
  flight::Aircraft& aircraft() { return adapter().aircraft(); }
  AircraftAdapter& adapter();
  // The commands the runner knows beyond the built-in ones (the aircraft's),
  // for reading a line without running it.
  ScriptCommands commands() const;
  // The flight so far (with a report or `record`; else null).
  FlightRecorder* recorder();

 private:
  struct Parts;
  void Build();
  void WriteReport(std::ostream& messages);

  RunDescription description_;
  std::unique_ptr<Parts> parts_;
  bool finished_ = false;
  bool placeFixed_ = false;
};

}  // namespace bench
