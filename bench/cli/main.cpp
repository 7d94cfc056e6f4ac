// gaugebench: the gauge bench's command line.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "bench/io/files.h"
#include "bench/module/float_state.h"
#include "bench/render/panel.h"
#include "bench/run/run.h"
#include "bench/script/runner.h"
#include "bench/serve/server.h"
#include "bench/serve/serve_files.h"
#include "bench/validate/command_line.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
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

// What a run draws: nothing, a picture at the end (`shot`), or one a frame;
// and the flight's report.
struct Drawing {
  bench::PictureOptions options;
  std::string shotFile;    // shot: the picture at the end of the script
  std::string framesDir;   // run --frames: one picture a frame
  std::string reportFile;  // run --report: the flight's report
};

// The run the command line describes: the bench's own aircraft flies,
// the guard watches, the progress shows on a terminal.
bench::RunDescription Describe(bench::ScriptSource script, const std::string& modulesDir,
                               const std::string& traceFile, const RunMode& mode,
                               const Drawing& drawing = {}, const std::string& audioFile = {}) {
  bench::RunDescription run;
  run.modulesDir = modulesDir.empty() ? DefaultModulesDir() : std::filesystem::path(modulesDir);
  // A run prints its trace on standard output unless told otherwise; a
  // shot only with --trace.
  run.trace = !traceFile.empty() ? traceFile : !drawing.shotFile.empty() ? std::string() : "-";
  run.script = std::move(script);
  run.audio = audioFile;
  run.pictures = drawing.options;
  run.shot = drawing.shotFile;
  run.frames = drawing.framesDir;
  run.report = drawing.reportFile;
  run.strict = mode.strict;
  run.guard = true;
  run.callSeconds = mode.callSeconds;
  run.realTime = mode.realTime;
  run.progress = true;
  return run;
}

int RunScript(bench::RunDescription description) {
  bench::Run run(std::move(description));
  return run.Execute();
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
      bench::RunDescription run =
          Describe(bench::ReadScript(scriptFile), modulesDir, traceFile.string(), mode);
      run.statusFile = &statuses;
      run.statusLine = std::to_string(bench::Runner::kGaugeCrashed) + " " + scriptFile + "\n";
      status = RunScript(std::move(run));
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
  bench::RunDescription& run = options.run;
  run.modulesDir = o.modulesDir.empty() ? DefaultModulesDir() : std::filesystem::path(o.modulesDir);
  if (o.scriptFile.empty()) {
    run.script.name = "the default set-up";
    run.script.text = std::string(serve::ServeFile("setup.bench")->text());
  } else {
    run.script = bench::ReadScript(o.scriptFile);
  }
  run.trace = o.traceFile;
  run.guard = true;
  const bench::PanelFile panel =
      o.panelFile.empty()
          ? bench::ParsePanelFile(serve::ServeFile("panel.cfg")->text(), "the default panel")
          : bench::ReadPanelFile(o.panelFile);
  options.layout = o.window.empty() ? panel.windows.front() : bench::ChooseWindow(panel, o.window);
  serve::Session session(std::move(options));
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
  const int status = session.run().Finish(bench::Runner::kPassed, &std::cerr);
  std::cerr << "gaugebench: the session has ended\n";
  return status;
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
                : RunScript(Describe(bench::ReadScript(scriptFile), modulesDir, traceFile, mode,
                                     drawing, audioFile));
      if (x87Report) std::cerr << bench::HostOperationFloatReport();
      return status;
    }
    if (*shot) {
      if (scriptFile.empty() && drawing.options.panel.empty()) {
        std::cerr << "gaugebench shot: give a SCRIPT, or --panel FILE to draw a layout's own gauges\n";
        return bench::Runner::kScriptError;
      }
      bench::ScriptSource script = scriptFile.empty()
                                       ? bench::PanelScript(drawing.options.panel, drawing.options.window)
                                       : bench::ReadScript(scriptFile);
      return RunScript(Describe(std::move(script), modulesDir, traceFile, mode, drawing));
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
