// Runs a bench script on a bench and writes its trace.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "bench/context/context.h"
#include "bench/script/script.h"
#include "bench/trace/tracer.h"

namespace bench {

struct RunOptions {
  std::filesystem::path modulesDir;  // where the gauge modules are
  std::filesystem::path scriptDir;   // soundfile paths are relative to it
  std::string scriptName;            // for messages: FILE:LINE
};

class Runner {
 public:
  // Exit statuses.
  static constexpr int kPassed = 0;
  static constexpr int kCheckFailed = 1;
  static constexpr int kScriptError = 2;
  // A gauge crashed, or a call into it did not come back in time: the run's
  // guard (bench/guard) ends the bench with this status.
  static constexpr int kGaugeCrashed = 3;

  // Adds the trace to the bench's host; a fault that any layer reports ends
  // the run with a script error at the command that made it. The trace is
  // written to `trace` as it is made, a line at a time.
  Runner(BenchContext& bench, std::ostream& trace, std::ostream& messages, RunOptions options);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // A plug-in's command, known to the scripts this runner reads from now
  // on. Throws std::invalid_argument for a verb that is taken.
  void AddCommand(const ScriptCommand& command);

  // Runs the whole script; returns the exit status.
  int Run(std::string_view scriptText);
  int Run(const std::vector<Command>& commands);

  // A live session's frames: one `frame N` whose N is known only when it
  // ends. Frame() runs one more frame of it (the first opens it); the lines
  // the frames make are held until EndFrames() closes it, which writes
  // "> frame N", those lines and the changes, as a script's `frame N`
  // would have, and returns N (0: no frame was open). Run() closes it
  // first. Frame() throws std::runtime_error for a fault a layer reported
  // or an output that failed.
  void Frame();
  int EndFrames();

  // Called before each command runs, and after it has run and its trace is
  // written.
  std::function<void(const Command&)> beforeCommand;
  std::function<void(const Command&)> afterCommand;
  // Asked after every command and every frame: what failed of the run's
  // outputs ("cannot write x.trace: No space left on device"), which stops
  // the run as an error at that line; empty while all is well.
  std::function<std::string()> outputError;

 private:
  // The first fault of the running command, as the run's error.
  class Faults : public HostLayer {
   public:
    void Fault(Gauge& gauge, const std::string& what) override {
      if (first.empty()) first = "module " + gauge.name + ": " + what;
    }
    std::string first;
  };

  void TraceLine(std::string_view line);
  void CheckOutputs();
  void Execute(const Command& command);
  void Check(const Command& command);
  Gauge& Loaded(const std::string& name);
  [[noreturn]] void Error(const std::string& what);
  void CheckFailed(const Command& command, const std::string& what);

  BenchContext& bench_;
  Host& host_;
  World& world_;
  std::ostream& trace_;
  std::ostream& messages_;
  RunOptions options_;
  ScriptCommands plugIns_;
  Tracer tracer_;
  Faults faults_;

  // The lines that the checks after the running command look for, and
  // whether it has printed each: all a run keeps of its trace.
  std::vector<std::pair<std::string, bool>> lookedFor_;
  bool traceWanted_ = true;
  int status_ = kPassed;
  // The open `frame N` of a live session: its frames so far, and its lines.
  int openFrames_ = 0;
  std::vector<std::string> heldLines_;
};

}  // namespace bench
