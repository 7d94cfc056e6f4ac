// gaugebench: the gauge bench's command line.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/aircraft/commands.h"
#include "bench/context/context.h"
#include "bench/contract/contract.h"
#include "bench/module/float_state.h"
#include "bench/render/pictures.h"
#include "bench/report/report.h"
#include "bench/script/runner.h"
#include "bench/validate/command.h"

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
// simulator's pace or as fast as it can.
struct RunMode {
  bool strict = false;
  bool realTime = false;
};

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
  std::string shotFile;   // shot: the picture at the end of the script
  std::string framesDir;  // run --frames: one picture a frame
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
         const std::string& scriptFile, const std::string& traceFile)
      : file_(drawing.reportFile) {
    if (file_.empty()) return;
    std::optional<bench::PanelLayout> layout;
    if (!drawing.options.panel.empty()) layout = bench::ReadPanelLayout(drawing.options.panel);
    recorder_.emplace(bench, aircraft, std::move(layout));
    info_.title = std::filesystem::path(scriptFile).filename().string();
    if (!traceFile.empty()) {
      info_.traceFile = std::filesystem::path(traceFile)
                            .lexically_proximate(std::filesystem::path(file_).parent_path())
                            .generic_string();
    }
  }
  int Finish(int status) {
    if (!recorder_ || status == bench::Runner::kScriptError) return status;
    bench::WriteReport(file_, *recorder_, info_);
    std::cerr << "gaugebench: the flight's report (" << recorder_->frames() << " frames): " << file_
              << "\n";
    return status;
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

int RunScript(const std::string& scriptFile, const std::string& modulesDir,
              const std::string& traceFile, const RunMode& mode, const Drawing& drawing = {},
              const std::string& audioFile = {}) {
  std::ifstream in(scriptFile, std::ios::binary);
  if (!in) {
    std::cerr << "gaugebench: cannot read " << scriptFile << "\n";
    return bench::Runner::kScriptError;
  }
  std::stringstream text;
  text << in.rdbuf();

  std::ofstream traceOut;
  std::ostream* trace = &std::cout;
  std::ostream noTrace(nullptr);  // a shot prints its trace only with --trace
  if (!drawing.shotFile.empty()) trace = &noTrace;
  if (!traceFile.empty()) {
    traceOut.open(traceFile, std::ios::binary | std::ios::trunc);
    if (!traceOut) {
      std::cerr << "gaugebench: cannot write " << traceFile << "\n";
      return bench::Runner::kScriptError;
    }
    trace = &traceOut;
  }

  bench::RunOptions options;
  options.modulesDir = modulesDir.empty() ? DefaultModulesDir() : std::filesystem::path(modulesDir);
  options.scriptDir = std::filesystem::path(scriptFile).parent_path();
  options.scriptName = scriptFile;
  bench::BenchContext bench;
  if (!audioFile.empty()) bench.world().RecordSound(audioFile);
  // The contract checker sees a call before the trace does.
  bench::ContractChecker contract(bench.host());
  if (mode.strict) bench.host().AddLayer(contract);
  bench::Runner runner(bench, *trace, std::cerr, options);
  // The bench's aircraft, for the scripts that fly it.
  bench::BenchAircraft aircraft(bench);
  aircraft.AddCommandsTo(runner);
  Report report(bench, aircraft.model(), drawing, scriptFile, traceFile);
  Progress progress;
  const bool traceOnTerminal = trace == &std::cout;
  if (StderrIsTerminal() && !traceOnTerminal) bench.AddFrameHook(progress);
  auto run = [&] {
    const int status = runner.Run(text.str());
    progress.Clear();
    return report.Finish(status);
  };

  FramePacer pacer;
  if (!drawing.any()) {
    if (mode.realTime) bench.AddFrameHook(pacer);
    return run();
  }

  bench::Pictures pictures(bench.host(), drawing.options);
  FramePictures framePictures(pictures, drawing.framesDir);
  if (!drawing.framesDir.empty()) {
    std::filesystem::create_directories(drawing.framesDir);
    bench.AddFrameHook(framePictures);
  }
  if (mode.realTime) bench.AddFrameHook(pacer);
  const int status = run();
  if (status == bench::Runner::kScriptError || drawing.shotFile.empty()) return status;
  pictures.Write(drawing.shotFile, false);
  return status;
}

// Runs each script as `run` would, in a fresh host and world, one after the
// other in this one process (for platforms where starting a program is
// slow). Each trace goes to the trace folder under the script's path with
// ".trace" for ".bench"; status.txt there lists each script's exit status.
// The result is the worst of them.
int RunScripts(const std::vector<std::string>& scriptFiles, const std::string& modulesDir,
               const std::filesystem::path& traceDir, const RunMode& mode) {
  std::filesystem::create_directories(traceDir);
  const std::filesystem::path statusFile = traceDir / "status.txt";
  std::ofstream statuses(statusFile, std::ios::binary | std::ios::trunc);
  if (!statuses) {
    std::cerr << "gaugebench: cannot write " << statusFile.string() << "\n";
    return bench::Runner::kScriptError;
  }
  int worst = bench::Runner::kPassed;
  for (const std::string& scriptFile : scriptFiles) {
    std::filesystem::path traceFile = traceDir / std::filesystem::path(scriptFile).relative_path();
    traceFile.replace_extension(".trace");
    int status = bench::Runner::kScriptError;
    try {
      std::filesystem::create_directories(traceFile.parent_path());
      status = RunScript(scriptFile, modulesDir, traceFile.string(), mode);
    } catch (const std::exception& error) {
      std::cerr << "gaugebench: " << scriptFile << ": " << error.what() << "\n";
    }
    statuses << status << ' ' << scriptFile << '\n';
    worst = std::max(worst, status);
  }
  return worst;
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
  // Options are only the words that start with "-", on every platform: on
  // Windows too "/path/to/script.bench" is a path (under Wine, a Unix one).
  app.allow_windows_style_options(false);

  std::string scriptFile, modulesDir, traceFile;
  RunMode mode;
  CLI::App* run = app.add_subcommand("run", "Run a bench script and print its trace");
  run->add_option("SCRIPT", scriptFile, "The bench script")->required();
  run->add_option("--modules", modulesDir, "Folder of the gauge modules (default: beside the bench)");
  run->add_option("--trace", traceFile, "Write the trace to this file instead of standard output");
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
                  "panel as --panel places it)");
  CLI::App* shot = app.add_subcommand("shot", "Run a bench script and take a PNG picture at its end");
  shot->add_option("SCRIPT", scriptFile, "The bench script")->required();
  shot->add_option("--out", drawing.shotFile, "The PNG file to write")->required();
  shot->add_option("--modules", modulesDir, "Folder of the gauge modules (default: beside the bench)");
  shot->add_option("--trace", traceFile, "Write the trace to this file");
  for (CLI::App* command : {run, shot}) {
    auto* gauge = command->add_option("--gauge", drawing.options.gauge,
                                      "Picture one gauge (default: every loaded gauge)");
    auto* panel = command->add_option("--panel", drawing.options.panel,
                                      "Picture the panel of this layout file (gauge00=MODULE, X, Y, WIDTH)");
    gauge->excludes(panel);
    command->add_option("--scale", drawing.options.scale, "Scale the picture by this factor");
    command->add_option("--background", background, "R,G,B behind a --gauge picture (default: transparent)")
        ->delimiter(',')->expected(3)->check(CLI::Range(0, 255));
  }

  bench::validate::Command validate(app, DefaultModulesDir());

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
    if (!bench::SetModuleFloatPrecision(x87Bits)) {
      std::cerr << "gaugebench: --x87 needs a 32-bit x86 build, whose doubles use the x87 unit\n";
      return bench::Runner::kScriptError;
    }
    bench::KeepHostOperationFloatStates(x87Report);
    if (*runs || *run) {
      const int status =
          *runs ? RunScripts(scriptFiles, modulesDir, traceDir, mode)
                : RunScript(scriptFile, modulesDir, traceFile, mode, drawing, audioFile);
      if (x87Report) std::cerr << bench::HostOperationFloatReport();
      return status;
    }
    if (*shot) return RunScript(scriptFile, modulesDir, traceFile, mode, drawing);
  } catch (const std::exception& error) {
    std::cerr << "gaugebench: " << error.what() << "\n";
    return bench::Runner::kScriptError;
  }
  return 0;
}
