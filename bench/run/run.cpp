#include "bench/run/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

#include "bench/aircraft/commands.h"
#include "bench/contract/contract.h"
#include "bench/guard/guard.h"
#include "bench/module/module_library.h"
#include "bench/render/panel.h"
#include "bench/report/recorder.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace bench {
namespace {

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

// Writes a picture after every frame.
class FramePictures : public FrameHook {
 public:
  FramePictures(Pictures& pictures, std::filesystem::path folder)
      : pictures_(pictures), folder_(std::move(folder)) {}
  void AfterFrame(BenchContext&) override { pictures_.WriteFrame(folder_); }

 private:
  Pictures& pictures_;
  std::filesystem::path folder_;
};

// A long run's progress on the terminal: the flight time so far, every
// half second of real time, from the first second on.
class Progress : public FrameHook {
 public:
  void AfterFrame(BenchContext& bench) override {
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
  std::chrono::steady_clock::time_point next_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(1);
};

// Holds each frame of a run to the simulator's frame time (18 frames a
// second) of real time, so that what plays in the background (the dimmer's
// click through the platform's sound device) plays out as in the simulator
// before a later command stops it. Nothing the trace shows depends on it.
class FramePacer : public FrameHook {
 public:
  void AfterFrame(BenchContext&) override {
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

// A stream that takes a trace nobody asked for and drops it.
class Discard : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The files a run reads: the script, the layout, the modules and the sound
// files the script copies. No output of the run may be one of them.
io::Inputs RunInputs(const RunDescription& d) {
  io::Inputs inputs;
  if (!d.script.file.empty()) inputs.Add(d.script.file, "the script");
  if (!d.pictures.panel.empty()) inputs.Add(d.pictures.panel, "the panel layout");
  for (const char* gauge : {"guidepanel", "levelset", "radalt", "dimmer"}) {
    inputs.Add(d.modulesDir / ModuleLibrary::FileName(gauge), "a module");
  }
  for (const std::string& sound : SoundFiles(d.script.text)) {
    if (sound.find("$HOSTDIR") == std::string::npos) inputs.Add(d.script.dir / sound, "a sound file");
  }
  return inputs;
}

// Refuses outputs that would overwrite an input, or each other, and more
// than one on standard output. Throws io::FileError.
void CheckOutputs(const io::Inputs& inputs,
                  const std::vector<std::pair<std::filesystem::path, const char*>>& outputs) {
  const std::pair<std::filesystem::path, const char*>* onStandardOutput = nullptr;
  for (size_t i = 0; i < outputs.size(); ++i) {
    const auto& [file, what] = outputs[i];
    if (io::IsStandardStream(file)) {
      if (onStandardOutput != nullptr) {
        throw io::FileError(std::string(what) + " and " + onStandardOutput->second +
                            " cannot both go to standard output");
      }
      onStandardOutput = &outputs[i];
      continue;
    }
    inputs.CheckOutput(file);
    for (size_t j = 0; j < i; ++j) {
      std::error_code ignored;
      if (!io::IsStandardStream(outputs[j].first) &&
          std::filesystem::weakly_canonical(file, ignored) ==
              std::filesystem::weakly_canonical(outputs[j].first, ignored)) {
        throw io::FileError(file.string() + " is given for both " + outputs[j].second + " and " +
                            what);
      }
    }
  }
}

// Makes the folder for the pictures of every frame, and clears it of the
// frames of an earlier run (only those: frame-NNNNN.png), so that a folder
// holds one run's frames. Throws io::FileError.
void PrepareFramesFolder(const std::filesystem::path& folder, const io::Inputs& inputs) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw io::FileError("cannot make the folder " + folder.string() + " for the frames: " +
                        (error ? error.message() : "it is a file"));
  }
  std::vector<std::filesystem::path> earlier;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (Pictures::IsFrameFile(it->path().filename().string())) earlier.push_back(it->path());
  }
  if (error) {
    throw io::FileError("cannot read the folder " + folder.string() + ": " + error.message());
  }
  for (const std::filesystem::path& frame : earlier) {
    inputs.CheckOutput(frame);
    if (!std::filesystem::remove(frame, error) && error) {
      throw io::FileError("cannot remove the earlier frame " + frame.string() + ": " +
                          error.message());
    }
  }
}

}  // namespace

ScriptSource ReadScript(const std::filesystem::path& file) {
  ScriptSource script;
  const bool standardInput = io::IsStandardStream(file);
  script.file = file;
  script.name = standardInput ? "<stdin>" : file.string();
  script.dir = standardInput ? std::filesystem::path() : file.parent_path();
  script.text = io::ReadFile(file);
  return script;
}

ScriptSource PanelScript(const std::filesystem::path& layout, const std::string& window) {
  const PanelFile panel = ReadPanelFile(layout);
  std::vector<PanelLayout> windows = panel.windows;
  if (!window.empty()) windows = {ChooseWindow(panel, window)};
  std::vector<std::string> gauges;
  for (const PanelLayout& each : windows) {
    for (const PanelGauge& gauge : each.gauges) {
      if (IsGaugeName(gauge.module) &&
          std::find(gauges.begin(), gauges.end(), gauge.module) == gauges.end()) {
        gauges.push_back(gauge.module);
      }
    }
  }
  if (gauges.empty()) {
    throw RenderError(layout.string() + " places none of the bench's gauges "
                      "(guidepanel, levelset, radalt, dimmer); give a script");
  }
  ScriptSource script;
  script.name = layout.string() + " (its gauges)";
  script.text = "panel";
  for (const std::string& gauge : gauges) script.text += " " + gauge;
  script.text += "\nframe\n";
  return script;
}

// The parts of a run, in the order they are made; they end in the reverse
// order, so that the guard still watches the gauges' kill and unload as the
// bench ends, and the trace outlives both.
struct Run::Parts {
  std::unique_ptr<io::OutputFile> traceOut;
  Discard discard;
  std::ostream noTrace{&discard};
  std::optional<RunGuard> guard;
  std::unique_ptr<BenchContext> bench;
  std::optional<ContractChecker> contract;
  std::unique_ptr<Runner> runner;
  std::optional<flight::Model> ownModel;  // the bench's own aircraft
  std::optional<AircraftAdapter> adapter;
  std::optional<AircraftCommands> commands;
  std::optional<FlightRecorder> recorder;
  Progress progress;
  bool progressShown = false;
  FramePacer pacer;
  std::optional<Pictures> pictures;
  std::optional<FramePictures> framePictures;
};

Run::Run(RunDescription description) : description_(std::move(description)) {
  parts_ = std::make_unique<Parts>();
  Build();
}

Run::~Run() = default;

void Run::Build() {
  const RunDescription& d = description_;
  Parts& p = *parts_;

  const io::Inputs inputs = RunInputs(d);
  std::vector<std::pair<std::filesystem::path, const char*>> outputs;
  if (!d.trace.empty() && d.traceStream == nullptr) outputs.emplace_back(d.trace, "the trace");
  if (!d.audio.empty()) {
    if (io::IsStandardStream(d.audio)) {
      throw io::FileError("--audio needs a file: a WAV file's sizes are written last");
    }
    outputs.emplace_back(d.audio, "the sound mix");
  }
  if (!d.shot.empty()) outputs.emplace_back(d.shot, "the picture");
  if (!d.report.empty()) {
    if (io::IsStandardStream(d.report)) {
      throw io::FileError("--report needs a file: the page is written when the run ends");
    }
    outputs.emplace_back(d.report, "the report");
  }
  CheckOutputs(inputs, outputs);

  if (!d.trace.empty() && d.traceStream == nullptr) {
    p.traceOut = std::make_unique<io::OutputFile>(d.trace);
  }
  std::ostream& trace = d.traceStream != nullptr ? *d.traceStream
                        : p.traceOut             ? p.traceOut->stream()
                                                 : p.noTrace;
  std::ostream& messages = d.messages != nullptr ? *d.messages : std::cerr;

  // Made before the bench, so that the gauges' kill and unload at its end
  // are guarded too.
  if (d.guard) {
    p.guard.emplace(d.callSeconds);
    if (p.traceOut) p.guard->Keep(*p.traceOut);
    if (d.statusFile != nullptr) p.guard->SetEndLine(d.statusFile, d.statusLine);
  }
  p.bench = std::make_unique<BenchContext>();
  BenchContext& bench = *p.bench;
  if (p.guard) p.guard->Watch(bench.host());
  if (!d.audio.empty()) bench.world().RecordSound(d.audio);
  // The contract checker sees a call before the trace does.
  if (d.strict) {
    p.contract.emplace(bench.host());
    bench.host().AddLayer(*p.contract);
  }
  p.runner = std::make_unique<Runner>(bench, trace, messages,
                                      RunOptions{d.modulesDir, d.script.dir, d.script.name});
  p.runner->outputError = [&p]() -> std::string {
    if (p.traceOut && p.traceOut->failed()) return p.traceOut->error();
    return p.bench->world().RecordingError();
  };
  if (p.guard) {
    p.runner->beforeCommand = [this](const Command& command) {
      if (!placeFixed_) {
        parts_->guard->SetPlace(description_.script.name + ":" + std::to_string(command.line));
      }
    };
  }

  // The aircraft, for the scripts that fly it.
  flight::Aircraft* aircraft = d.aircraft;
  flight::Model* model = d.model;
  if (aircraft == nullptr) {
    p.ownModel.emplace();
    aircraft = model = &*p.ownModel;
  }
  p.adapter.emplace(bench, *aircraft);
  p.commands.emplace(*p.adapter, model);
  p.commands->AddTo(*p.runner);

  if (!d.report.empty() || d.record) {
    std::optional<PanelLayout> layout;
    if (!d.pictures.panel.empty()) {
      const PanelFile panel = ReadPanelFile(d.pictures.panel);
      layout = d.pictures.window.empty() ? panel.windows.front()
                                         : ChooseWindow(panel, d.pictures.window);
    }
    p.recorder.emplace(bench, *aircraft, std::move(layout));
  }
  if (d.progress && StderrIsTerminal() && !(p.traceOut && p.traceOut->standardOutput())) {
    bench.AddFrameHook(p.progress);
    p.progressShown = true;
  }
  if (!d.shot.empty() || !d.frames.empty()) {
    p.pictures.emplace(bench.host(), d.pictures);
    if (!d.frames.empty()) {
      if (p.pictures->count() > 1) {
        throw RenderError(d.pictures.panel.string() + " has " +
                          std::to_string(p.pictures->count()) +
                          " windows: choose the one to draw each frame with --window");
      }
      PrepareFramesFolder(d.frames, inputs);
      p.framePictures.emplace(*p.pictures, d.frames);
      bench.AddFrameHook(*p.framePictures);
    }
  }
  if (d.realTime) bench.AddFrameHook(p.pacer);
}

void Run::SetPlace(std::string_view place) {
  placeFixed_ = true;
  if (parts_->guard) parts_->guard->SetPlace(place);
}

BenchContext& Run::bench() { return *parts_->bench; }
Runner& Run::runner() { return *parts_->runner; }
AircraftAdapter& Run::adapter() { return *parts_->adapter; }

ScriptCommands Run::commands() const { return parts_->commands->list(); }

FlightRecorder* Run::recorder() { return parts_->recorder ? &*parts_->recorder : nullptr; }

int Run::Execute() { return Finish(parts_->runner->Run(description_.script.text)); }

void Run::WriteReport(std::ostream& messages) {
  if (!parts_->recorder) return;
  const RunDescription& d = description_;
  if (d.report.empty()) return;
  ReportInfo info = d.reportInfo;
  if (info.title.empty()) {
    info.title = d.script.file.empty() ? d.script.name : d.script.file.filename().string();
  }
  if (info.traceFile.empty() && !d.trace.empty() && d.traceStream == nullptr &&
      !io::IsStandardStream(d.trace)) {
    info.traceFile = d.trace.lexically_proximate(d.report.parent_path()).generic_string();
  }
  bench::WriteReport(d.report, *parts_->recorder, info);
  messages << d.program << ": the flight's report (" << parts_->recorder->frames()
      << " frames): " << d.report.string() << "\n";
}

int Run::Finish(int status, std::ostream* to) {
  if (finished_) return status;
  finished_ = true;
  Parts& p = *parts_;
  const RunDescription& d = description_;
  std::ostream& messages = to != nullptr ? *to : d.messages != nullptr ? *d.messages : std::cerr;
  if (p.progressShown) p.progress.Clear();

  // Every output is complete and written, or the run is an error.
  auto finish = [&](auto&& step) {
    try {
      step();
    } catch (const std::runtime_error& error) {
      messages << d.program << ": " << error.what() << "\n";
      status = Runner::kScriptError;
    }
  };
  if (!d.shot.empty() && status != Runner::kScriptError) {
    finish([&] {
      const Shot taken = p.pictures->Write(d.shot, false);
      for (const std::string& note : taken.notes) messages << d.program << ": " << note << "\n";
      if (taken.files.size() > 1) {
        for (const auto& file : taken.files) messages << d.program << ": wrote " << file.string() << "\n";
      }
    });
  }
  if (status != Runner::kScriptError) finish([&] { WriteReport(messages); });
  finish([&] { p.bench->world().FinishRecording(); });
  if (p.traceOut) {
    if (p.guard) p.guard->Release(*p.traceOut);
    finish([&] { p.traceOut->Close(); });
  }
  return status;
}

}  // namespace bench
