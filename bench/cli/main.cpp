// gaugebench: the gauge bench's command line.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench/aircraft/commands.h"
#include "bench/context/context.h"
#include "bench/contract/contract.h"
#include "bench/guard/guard.h"
#include "bench/io/files.h"
#include "bench/module/float_state.h"
#include "bench/render/pictures.h"
#include "bench/report/report.h"
#include "bench/script/runner.h"
#include "bench/serve/server.h"
#include "bench/serve/serve_files.h"
#include "bench/validate/command_line.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::filesystem::path ExecutableDir() {
#if defined(_WIN32)
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

// The modules built beside the bench: bin/gaugebench finds modules/.
std::filesystem::path DefaultModulesDir() { return ExecutableDir().parent_path() / "modules"; }

// How a script runs: held to the whole host contract or not, at the
// simulator's pace or as fast as it can, with a bound on the time of one
// call into a gauge or none.
struct RunMode {
  bool strict = false;
  bool realTime = false;
  double callSeconds = 0;
};

// A script to run: from a file, from standard input ("-"), or made for the
// gauges of a panel layout (`shot --panel FILE` without a script).
struct Script {
  std::string name;                // in messages, FILE:LINE
  std::filesystem::path file;      // empty for a script made here
  std::filesystem::path dir;       // soundfile paths are relative to it
  std::string text;
};

Script ReadScript(const std::string& file) {
  Script script;
  script.file = file;
  script.name = bench::io::IsStandardStream(file) ? "<stdin>" : file;
  script.dir = bench::io::IsStandardStream(file) ? std::filesystem::path()
                                                 : std::filesystem::path(file).parent_path();
  script.text = bench::io::ReadFile(file);
  return script;
}

// The script that loads a layout's own gauges, in the order the layout
// lists them, and runs them for a frame.
Script PanelScript(const std::filesystem::path& layout, const std::string& window) {
  const bench::PanelFile panel = bench::ReadPanelFile(layout);
  std::vector<bench::PanelLayout> windows = panel.windows;
  if (!window.empty()) windows = {bench::ChooseWindow(panel, window)};
  std::vector<std::string> gauges;
  for (const bench::PanelLayout& each : windows) {
    for (const bench::PanelGauge& gauge : each.gauges) {
      if (bench::IsGaugeName(gauge.module) &&
          std::find(gauges.begin(), gauges.end(), gauge.module) == gauges.end()) {
        gauges.push_back(gauge.module);
      }
    }
  }
  if (gauges.empty()) {
    throw bench::RenderError(layout.string() + " places none of the bench's gauges "
                             "(guidepanel, levelset, radalt, dimmer); give a script");
  }
  Script script;
  script.name = layout.string() + " (its gauges)";
  script.text = "panel";
  for (const std::string& gauge : gauges) script.text += " " + gauge;
  script.text += "\nframe\n";
  return script;
}

// Writes a picture after every frame.
class FramePictures : public bench::FrameHook {
 public:
  FramePictures(bench::Pictures& pictures, std::filesystem::path folder)
      : pictures_(pictures), folder_(std::move(folder)) {}
  void AfterFrame(bench::BenchContext&) override { pictures_.WriteFrame(folder_); }

 private:
  bench::Pictures& pictures_;
  std::filesystem::path folder_;
};

// What a run draws: nothing, a picture at the end (`shot`), or one a frame;
// and the flight's report.
struct Drawing {
  bench::PictureOptions options;
  std::string shotFile;    // shot: the picture at the end of the script
  std::string framesDir;   // run --frames: one picture a frame
  std::string reportFile;  // run --report: the flight's report
  bool any() const { return !shotFile.empty() || !framesDir.empty(); }
};

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// A long run's progress on the terminal: the flight time so far, every
// half second of real time, from the first second on. Nothing on a pipe or
// a file, and nothing while the trace itself goes to the terminal.
class Progress : public bench::FrameHook {
 public:
  void AfterFrame(bench::BenchContext& bench) override {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(500);
    const auto seconds = static_cast<long>(bench.world().Seconds());
    std::fprintf(stderr, "\rgaugebench: %ld:%02ld:%02ld of flight", seconds / 3600,
                 seconds / 60 % 60, seconds % 60);
    std::fflush(stderr);
    drawn_ = true;
  }
  // Takes the progress line away again.
  void Clear() {
    if (drawn_) std::fprintf(stderr, "\r%40s\r", "");
    drawn_ = false;
  }

 private:
  bool drawn_ = false;
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
};

// The flight's report, recorded while the script runs and written at its
// end (also when a check failed; not after an error of the script).
class Report {
 public:
  Report(bench::BenchContext& bench, const flight::Aircraft& aircraft, const Drawing& drawing,
         const Script& script, const std::string& traceFile)
      : file_(drawing.reportFile) {
    if (file_.empty()) return;
    std::optional<bench::PanelLayout> layout;
    if (!drawing.options.panel.empty()) {
      const bench::PanelFile panel = bench::ReadPanelFile(drawing.options.panel);
      layout = drawing.options.window.empty() ? panel.windows.front()
                                              : bench::ChooseWindow(panel, drawing.options.window);
    }
    recorder_.emplace(bench, aircraft, std::move(layout));
    info_.title = script.file.empty() ? script.name : script.file.filename().string();
    if (!traceFile.empty() && !bench::io::IsStandardStream(traceFile)) {
      info_.traceFile = std::filesystem::path(traceFile)
                            .lexically_proximate(std::filesystem::path(file_).parent_path())
                            .generic_string();
    }
  }
  // Throws std::runtime_error naming the file when it cannot be written.
  void Write() {
    if (!recorder_) return;
    bench::WriteReport(file_, *recorder_, info_);
    std::cerr << "gaugebench: the flight's report (" << recorder_->frames() << " frames): " << file_
              << "\n";
  }

 private:
  std::string file_;
  std::optional<bench::FlightRecorder> recorder_;
  bench::ReportInfo info_;
};

// Holds each frame of a run to the simulator's frame time (18 frames a
// second) of real time, so that what plays in the background (the dimmer's
// click through the platform's sound device) plays out as in the simulator
// before a later command stops it. Nothing the trace shows depends on it.
class FramePacer : public bench::FrameHook {
 public:
  void AfterFrame(bench::BenchContext&) override {
    constexpr auto kFrame = std::chrono::nanoseconds(1'000'000'000 / 18);
    const auto now = std::chrono::steady_clock::now();
    // A run that fell behind (a slow picture, a paused process) starts afresh
    // rather than rushing frames to catch up.
    if (next_ < now - kFrame) next_ = now;
    next_ += kFrame;
    std::this_thread::sleep_until(next_);
  }

 private:
  std::chrono::steady_clock::time_point next_{};
};

// The files a run reads: the script, the layout, the modules and the sound
// files the script copies. No output of the run may be one of them.
bench::io::Inputs ScriptInputs(const Script& script, const std::filesystem::path& modulesDir,
                               const Drawing& drawing) {
  bench::io::Inputs inputs;
  if (!script.file.empty()) inputs.Add(script.file, "the script");
  if (!drawing.options.panel.empty()) inputs.Add(drawing.options.panel, "the panel layout");
  for (const char* gauge : {"guidepanel", "levelset", "radalt", "dimmer"}) {
    inputs.Add(modulesDir / bench::ModuleLibrary::FileName(gauge), "a module");
  }
  int number = 0;
  size_t pos = 0;
  while (pos <= script.text.size()) {
    size_t end = script.text.find('\n', pos);
    if (end == std::string::npos) end = script.text.size();
    try {
      const auto words = bench::SplitWords(std::string_view(script.text).substr(pos, end - pos), ++number);
      if (words.size() == 3 && words[0].text == "soundfile" &&
          words[2].text.find("$HOSTDIR") == std::string::npos) {
        inputs.Add(script.dir / words[2].text, "a sound file");
      }
    } catch (const bench::ScriptError&) {
      // The runner reports it, before anything runs.
    }
    pos = end + 1;
  }
  return inputs;
}

// Refuses outputs that would overwrite an input, or each other, and more
// than one on standard output. Throws io::FileError.
void CheckOutputs(const bench::io::Inputs& inputs,
                  const std::vector<std::pair<std::filesystem::path, const char*>>& outputs) {
  const std::pair<std::filesystem::path, const char*>* onStandardOutput = nullptr;
  for (size_t i = 0; i < outputs.size(); ++i) {
    const auto& [file, what] = outputs[i];
    if (bench::io::IsStandardStream(file)) {
      if (onStandardOutput != nullptr) {
        throw bench::io::FileError(std::string(what) + " and " + onStandardOutput->second +
                                   " cannot both go to standard output");
      }
      onStandardOutput = &outputs[i];
      continue;
    }
    inputs.CheckOutput(file);
    for (size_t j = 0; j < i; ++j) {
      std::error_code ignored;
      if (!bench::io::IsStandardStream(outputs[j].first) &&
          std::filesystem::weakly_canonical(file, ignored) ==
              std::filesystem::weakly_canonical(outputs[j].first, ignored)) {
        throw bench::io::FileError(file.string() + " is given for both " + outputs[j].second +
                                   " and " + what);
      }
    }
  }
}

// Makes the folder for the pictures of every frame, and clears it of the
// frames of an earlier run (only those: frame-NNNNN.png), so that a folder
// holds one run's frames. Throws io::FileError.
void PrepareFramesFolder(const std::filesystem::path& folder, const bench::io::Inputs& inputs) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw bench::io::FileError("cannot make the folder " + folder.string() + " for the frames: " +
                               (error ? error.message() : "it is a file"));
  }
  std::vector<std::filesystem::path> earlier;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (bench::Pictures::IsFrameFile(it->path().filename().string())) earlier.push_back(it->path());
  }
  if (error) {
    throw bench::io::FileError("cannot read the folder " + folder.string() + ": " + error.message());
  }
  for (const std::filesystem::path& frame : earlier) {
    inputs.CheckOutput(frame);
    if (!std::filesystem::remove(frame, error) && error) {
      throw bench::io::FileError("cannot remove the earlier frame " + frame.string() + ": " +
                                 error.message());
    }
  }
}

// A stream that takes the trace of a shot without --trace and drops it.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// What a run of `runs` adds to its status file when a gauge ends it.
struct StatusRecord {
  bench::io::OutputFile* file = nullptr;
  std::string line;
};

int RunScript(const Script& script, const std::string& modulesDirOption,
              const std::string& traceFile, const RunMode& mode, const Drawing& drawing = {},
              const std::string& audioFile = {}, const StatusRecord& status = {}) {
  const std::filesystem::path modulesDir =
      modulesDirOption.empty() ? DefaultModulesDir() : std::filesystem::path(modulesDirOption);
  const bool shot = !drawing.shotFile.empty();
  // A run prints its trace on standard output unless told otherwise; a
  // shot only with --trace.
  const std::string trace = !traceFile.empty() ? traceFile : shot ? std::string() : "-";

  const bench::io::Inputs inputs = ScriptInputs(script, modulesDir, drawing);
  std::vector<std::pair<std::filesystem::path, const char*>> outputs;
  if (!trace.empty()) outputs.emplace_back(trace, "the trace");
  if (!audioFile.empty()) {
    if (bench::io::IsStandardStream(audioFile)) {
      throw bench::io::FileError("--audio needs a file: a WAV file's sizes are written last");
    }
    outputs.emplace_back(audioFile, "the sound mix");
  }
  if (shot) outputs.emplace_back(drawing.shotFile, "the picture");
  if (!drawing.reportFile.empty()) {
    if (bench::io::IsStandardStream(drawing.reportFile)) {
      throw bench::io::FileError("--report needs a file: the page is written when the run ends");
    }
    outputs.emplace_back(drawing.reportFile, "the report");
  }
  CheckOutputs(inputs, outputs);

  std::unique_ptr<bench::io::OutputFile> traceOut;
  Discard discard;
  std::ostream noTrace(&discard);
  if (!trace.empty()) traceOut = std::make_unique<bench::io::OutputFile>(trace);
  std::ostream& traceStream = traceOut ? traceOut->stream() : noTrace;

  bench::RunOptions options;
  options.modulesDir = modulesDir;
  options.scriptDir = script.dir;
  options.scriptName = script.name;

  // Made before the bench, so that the gauges' kill and unload at its end
  // are guarded too.
  bench::RunGuard guard(mode.callSeconds);
  if (traceOut) guard.Keep(*traceOut);
  if (status.file != nullptr) guard.SetEndLine(status.file, status.line);
  bench::BenchContext bench;
  guard.Watch(bench.host());
  if (!audioFile.empty()) bench.world().RecordSound(audioFile);
  // The contract checker sees a call before the trace does.
  bench::ContractChecker contract(bench.host());
  if (mode.strict) bench.host().AddLayer(contract);
  bench::Runner runner(bench, traceStream, std::cerr, options);
  runner.outputError = [&]() -> std::string {
    if (traceOut && traceOut->failed()) return traceOut->error();
    return bench.world().RecordingError();
  };
  runner.beforeCommand = [&](const bench::Command& command) {
    guard.SetPlace(script.name + ":" + std::to_string(command.line));
  };
  // The bench's aircraft, for the scripts that fly it.
  bench::BenchAircraft aircraft(bench);
  aircraft.AddCommandsTo(runner);
  Report report(bench, aircraft.model(), drawing, script, trace);
  Progress progress;
  if (StderrIsTerminal() && !(traceOut && traceOut->standardOutput())) {
    bench.AddFrameHook(progress);
  }

  FramePacer pacer;
  std::optional<bench::Pictures> pictures;
  std::optional<FramePictures> framePictures;
  if (drawing.any()) {
    pictures.emplace(bench.host(), drawing.options);
    if (!drawing.framesDir.empty()) {
      if (pictures->count() > 1) {
        throw bench::RenderError(drawing.options.panel.string() + " has " +
                                 std::to_string(pictures->count()) +
                                 " windows: choose the one to draw each frame with --window");
      }
      PrepareFramesFolder(drawing.framesDir, inputs);
      framePictures.emplace(*pictures, drawing.framesDir);
      bench.AddFrameHook(*framePictures);
    }
  }
  if (mode.realTime) bench.AddFrameHook(pacer);
  int result = runner.Run(script.text);
  progress.Clear();

  // Every output is complete and written, or the run is an error.
  auto finish = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::runtime_error& error) {
      std::cerr << "gaugebench: " << error.what() << "\n";
      result = bench::Runner::kScriptError;
    }
  };
  if (shot && result != bench::Runner::kScriptError) {
    finish([&] {
      const bench::Shot taken = pictures->Write(drawing.shotFile, false);
      for (const std::string& note : taken.notes) std::cerr << "gaugebench: " << note << "\n";
      if (taken.files.size() > 1) {
        for (const auto& file : taken.files) std::cerr << "gaugebench: wrote " << file.string() << "\n";
      }
    });
  }
  if (result != bench::Runner::kScriptError) finish([&] { report.Write(); });
  finish([&] { bench.world().FinishRecording(); });
  if (traceOut) {
    guard.Release(*traceOut);
    finish([&] { traceOut->Close(); });
  }
  return result;
}

// Runs each script as `run` would, in a fresh host and world, one after the
// other in this one process (for platforms where starting a program is
// slow). Each trace goes to the trace folder under the script's path with
// ".trace" for ".bench"; status.txt there lists each script's exit status.
// The result is the worst of them.
int RunScripts(const std::vector<std::string>& scriptFiles, const std::string& modulesDir,
               const std::filesystem::path& traceDir, const RunMode& mode) {
  std::error_code error;
  std::filesystem::create_directories(traceDir, error);
  if (error) {
    throw bench::io::FileError("cannot make the trace folder " + traceDir.string() + ": " +
                               error.message());
  }
  bench::io::OutputFile statuses(traceDir / "status.txt");
  int worst = bench::Runner::kPassed;
  for (const std::string& scriptFile : scriptFiles) {
    std::filesystem::path traceFile = traceDir / std::filesystem::path(scriptFile).relative_path();
    traceFile.replace_extension(".trace");
    int status = bench::Runner::kScriptError;
    try {
      if (bench::io::IsStandardStream(scriptFile)) {
        throw bench::io::FileError("runs takes script files: its traces are named after them");
      }
      std::filesystem::create_directories(traceFile.parent_path(), error);
      if (error) {
        throw bench::io::FileError("cannot make the folder " + traceFile.parent_path().string() +
                                   ": " + error.message());
      }
      status = RunScript(ReadScript(scriptFile), modulesDir, traceFile.string(), mode, {}, {},
                         {&statuses, std::to_string(bench::RunGuard::kExitStatus) + " " +
                                         scriptFile + "\n"});
    } catch (const std::exception& failure) {
      std::cerr << "gaugebench: " << scriptFile << ": " << failure.what() << "\n";
    }
    statuses.Write(std::to_string(status) + " " + scriptFile + "\n");
    statuses.Flush();
    worst = std::max(worst, status);
  }
  statuses.Close();
  return worst;
}

struct ServeOptions {
  std::string scriptFile;  // the set-up; empty: the default one
  std::string panelFile;   // empty: the default panel
  std::string window;
  std::string modulesDir;
  std::string traceFile;   // the live session's trace; empty: none
  int port = 8180;
  bool paused = false;
};

// `gaugebench serve`: the panel live in a browser page until the process
// is stopped (Ctrl-C, SIGTERM).
int Serve(const ServeOptions& o) {
  namespace serve = bench::serve;
  serve::SessionOptions options;
  options.modulesDir = o.modulesDir.empty() ? DefaultModulesDir() : std::filesystem::path(o.modulesDir);
  if (o.scriptFile.empty()) {
    options.setupName = "the default set-up";
    options.setupText = std::string(serve::ServeFile("setup.bench")->text());
  } else {
    const Script script = ReadScript(o.scriptFile);
    options.setupName = script.name;
    options.setupDir = script.dir;
    options.setupText = script.text;
  }
  const bench::PanelFile panel =
      o.panelFile.empty()
          ? bench::ParsePanelFile(serve::ServeFile("panel.cfg")->text(), "the default panel")
          : bench::ReadPanelFile(o.panelFile);
  options.layout = o.window.empty() ? panel.windows.front() : bench::ChooseWindow(panel, o.window);
  std::unique_ptr<bench::io::OutputFile> trace;
  if (!o.traceFile.empty()) {
    trace = std::make_unique<bench::io::OutputFile>(o.traceFile);
    options.trace = &trace->stream();
  }

  bench::RunGuard guard(0);
  if (trace) guard.Keep(*trace);
  guard.SetPlace(options.setupName + ", the set-up");
  options.prepare = [&guard](bench::BenchContext& bench) { guard.Watch(bench.host()); };
  serve::Session session(std::move(options));
  guard.SetPlace("the live session");
  serve::Server* server = nullptr;
  serve::Live live(session, [&server](std::shared_ptr<const serve::LiveSnapshot> snapshot) {
    server->Publish(std::move(snapshot));
  }, o.paused);
  serve::Server listening(live, session.Scene(), static_cast<uint16_t>(o.port));
  server = &listening;
  live.Start();
  std::cout << "gaugebench: the live panel is at http://127.0.0.1:" << listening.port() << "/"
            << std::endl;
  std::cerr << "gaugebench: Ctrl-C ends the session\n";
  listening.Run(true);
  live.Stop();
  session.EndFrames();
  if (trace) {
    guard.Release(*trace);
    trace->Close();
  }
  std::cerr << "gaugebench: the session has ended\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The trace is the same bytes on every platform: lines end in a line feed
  // alone, never the carriage return and line feed of a Windows text stream.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A module that cannot be loaded is reported on standard error, never by
  // a dialog box that waits for a click.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
#endif
  CLI::App app{"gaugebench: loads gauge modules, plays the host's part and shows what they do"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("gaugebench ") + GAUGE_VERSION);
  // Options are only the words that start with "-", on every platform: on
  // Windows too "/path/to/script.bench" is a path (under Wine, a Unix one).
  app.allow_windows_style_options(false);

  std::string scriptFile, modulesDir, traceFile;
  RunMode mode;
  CLI::App* run = app.add_subcommand("run", "Run a bench script and print its trace");
  run->add_option("SCRIPT", scriptFile, "The bench script (- for standard input)")->required();
  run->add_option("--modules", modulesDir, "Folder of the gauge modules (default: beside the bench)");
  run->add_option("--trace", traceFile,
                  "Write the trace to this file instead of standard output (- for standard output)");
  std::string audioFile;
  run->add_option("--audio", audioFile, "Mix every sound the gauges play into this WAV file");
  run->add_flag("--real-time", mode.realTime,
                "Let each frame take 1/18 s of real time, as in the simulator, so that sounds "
                "play out on the sound device before a later command stops them");

  std::vector<std::string> scriptFiles;
  std::string traceDir;
  CLI::App* runs = app.add_subcommand(
      "runs", "Run several bench scripts in turn, each as `run` would, in one process");
  runs->add_option("SCRIPTS", scriptFiles, "The bench scripts")->required();
  runs->add_option("--modules", modulesDir, "Folder of the gauge modules (default: beside the bench)");
  runs->add_option("--trace-dir", traceDir,
                   "Write each trace here, under the script's path with .trace for .bench, and "
                   "each exit status into status.txt")
      ->required();
  int x87Bits = 0;
  bool x87Report = false;
  for (CLI::App* command : {run, runs}) {
    command->add_option("--call-timeout", mode.callSeconds,
                        "Seconds that one call into a gauge may take: a gauge that has not "
                        "returned by then ends the run (exit status 3), as a crash does")
        ->check(CLI::Range(0.001, 86400.0));
    command->add_flag("--strict", mode.strict,
                      "Hold the modules to the whole host contract, as `validate` does: a call "
                      "the contract forbids ends the run as an error");
    command->add_option("--x87", x87Bits,
                        "Leave the x87 unit at this precision (24, 53 or 64 bits) whenever the "
                        "host calls a module, as a simulator's graphics layer may (32-bit x86)")
        ->check(CLI::IsMember({24, 53, 64}));
    command->add_flag("--x87-report", x87Report,
                      "At the end, print on standard error the x87 control word found inside "
                      "each host operation that a module called (32-bit x86)");
  }

  Drawing drawing;
  std::vector<int> background;
  run->add_option("--frames", drawing.framesDir, "Write a PNG picture of every frame into this folder");
  run->add_option("--report", drawing.reportFile,
                  "Record the flight and write its report, one HTML page, to this file (the "
                  "panel as --panel and --window place it)");
  CLI::App* shot = app.add_subcommand("shot", "Run a bench script and take a PNG picture at its end");
  shot->add_option("SCRIPT", scriptFile,
                   "The bench script (- for standard input); without one, --panel's own gauges "
                   "are loaded and run for a frame");
  shot->add_option("--out", drawing.shotFile,
                   "The PNG file to write (- for standard output); a layout of several windows "
                   "gives one file a window, FILE-window00.png and so on")
      ->required();
  shot->add_option("--call-timeout", mode.callSeconds,
                   "Seconds that one call into a gauge may take (see run)")
      ->check(CLI::Range(0.001, 86400.0));
  shot->add_option("--modules", modulesDir, "Folder of the gauge modules (default: beside the bench)");
  shot->add_option("--trace", traceFile, "Write the trace to this file");
  for (CLI::App* command : {run, shot}) {
    auto* gauge = command->add_option("--gauge", drawing.options.gauge,
                                      "Picture one gauge (default: every loaded gauge)");
    auto* panel = command->add_option("--panel", drawing.options.panel,
                                      "Picture the panel of this layout file (gauge00=MODULE, X, Y, WIDTH)");
    gauge->excludes(panel);
    command->add_option("--window", drawing.options.window,
                        "The window of the --panel layout to draw: Window01, 1 or its title "
                        "(default: each window with gauges)")
        ->needs(panel);
    command->add_option("--scale", drawing.options.scale, "Scale the picture by this factor")
        ->check(CLI::Range(0.001, 16.0));
    command->add_option("--background", background, "R,G,B behind a --gauge picture (default: transparent)")
        ->delimiter(',')->expected(3)->check(CLI::Range(0, 255));
  }

  ServeOptions serveOptions;
  CLI::App* serve = app.add_subcommand(
      "serve", "Fly the panel live in a browser page: clicks on the gauges, the aircraft's "
               "state, and the session saved as a bench script");
  serve->add_option("SCRIPT", serveOptions.scriptFile,
                    "A bench script that sets the session up before it goes live (default: the "
                    "demonstration's world, the aircraft on final)");
  serve->add_option("--panel", serveOptions.panelFile,
                    "The panel layout to draw (default: the demonstration's panel)");
  serve->add_option("--window", serveOptions.window, "The window of the --panel layout to draw");
  serve->add_option("--port", serveOptions.port,
                    "The port on 127.0.0.1 to serve on (0: a free one; the address is printed)")
      ->check(CLI::Range(0, 65535));
  serve->add_option("--modules", serveOptions.modulesDir,
                    "Folder of the gauge modules (default: beside the bench)");
  serve->add_option("--trace", serveOptions.traceFile,
                    "Write the session's trace to this file, as `run` would for the saved script");
  serve->add_flag("--paused", serveOptions.paused, "Start with the clock stopped");

  bench::validate::CommandLine validate(app, DefaultModulesDir());

  // A word where the subcommand belongs that names none: say so, and which there are.
  if (argc > 1 && argv[1][0] != '-') {
    std::string names;
    bool known = false;
    for (const CLI::App* command : app.get_subcommands({})) {
      known = known || command->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + command->get_name();
    }
    if (!known) {
      std::cerr << "gaugebench: unknown subcommand '" << argv[1] << "' (" << names
                << "; see gaugebench --help)\n";
      return bench::Runner::kScriptError;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : bench::Runner::kScriptError;
  }

  try {
    if (background.size() == 3) {
      drawing.options.background = bench::Rgba{static_cast<uint8_t>(background[0]),
                                                static_cast<uint8_t>(background[1]),
                                                static_cast<uint8_t>(background[2]), 255};
    }
    if (!drawing.options.gauge.empty() && !bench::IsGaugeName(drawing.options.gauge)) {
      std::cerr << "gaugebench: --gauge " << drawing.options.gauge << ": no such gauge\n";
      return bench::Runner::kScriptError;
    }
    if (validate) return validate.Run();
    if (*serve) return Serve(serveOptions);
    if (!bench::SetModuleFloatPrecision(x87Bits)) {
      std::cerr << "gaugebench: --x87 needs a 32-bit x86 build, whose doubles use the x87 unit\n";
      return bench::Runner::kScriptError;
    }
    bench::KeepHostOperationFloatStates(x87Report);
    if (*runs || *run) {
      const int status =
          *runs ? RunScripts(scriptFiles, modulesDir, traceDir, mode)
                : RunScript(ReadScript(scriptFile), modulesDir, traceFile, mode, drawing, audioFile);
      if (x87Report) std::cerr << bench::HostOperationFloatReport();
      return status;
    }
    if (*shot) {
      if (scriptFile.empty() && drawing.options.panel.empty()) {
        std::cerr << "gaugebench shot: give a SCRIPT, or --panel FILE to draw a layout's own gauges\n";
        return bench::Runner::kScriptError;
      }
      const Script script = scriptFile.empty()
                                ? PanelScript(drawing.options.panel, drawing.options.window)
                                : ReadScript(scriptFile);
      return RunScript(script, modulesDir, traceFile, mode, drawing);
    }
  } catch (const std::bad_alloc&) {
    std::cerr << "gaugebench: out of memory\n";
    return bench::Runner::kScriptError;
  } catch (const std::exception& error) {
    std::cerr << "gaugebench: " << error.what() << "\n";
    return bench::Runner::kScriptError;
  }
  return 0;
}
