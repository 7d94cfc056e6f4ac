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

  // Adds the trace to the bench's host; a fault that any layer reports ends
  // the run with a script error at the command that made it.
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

  // Called after each command has run and its trace is written.
  std::function<void(const Command&)> afterCommand;

 private:
  // The first fault of the running command, as the run's error.
  class Faults : public HostLayer {
   public:
    void Fault(Gauge& gauge, const std::string& what) override {
      if (first.empty()) first = "module " + gauge.name + ": " + what;
    }
    std::string first;
  };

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

  std::vector<std::string> lastLines_;  // of the last command that is not a check
  int status_ = kPassed;
};

}  // namespace bench
