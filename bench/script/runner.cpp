/*
 * Runs parsed script commands against a bench's host and world, writes each command's echo, calls
 * and changes to the trace stream, and turns faults, failed outputs and failed checks into exit
 * statuses. The constructor adds the tracer and the fault collector as host layers, and the
 * destructor removes them in reverse order. Run parses the whole text first. Then, for each
 * command, it gathers the expect lines that follow it, executes or checks the command, appends the
 * tracer's changes and asks whether the outputs still work. Errors are thrown through Error and
 * caught in Run as a script error at that line, while a failed check only sets the status and the
 * run goes on. Frame and EndFrames hold a live session's frame lines until they are closed as one
 * "frame N".
 */
#include "bench/script/runner.h"

#include <algorithm>
#include <stdexcept>

namespace bench {

namespace {

// Error throws this, and Run's catch of std::runtime_error turns it into a kScriptError message
// carrying the running command's line.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "$HOSTDIR" inside a string stands for the host folder's name.
std::string ExpandHostDir(const std::string& text, const World& world) {
  std::string out;
  const std::string_view key = "$HOSTDIR";
  size_t pos = 0;
  // Replaces every occurrence from left to right. For example, "$HOSTDIR/a.wav" becomes the host
  // folder text followed by "/a.wav", and text without the key comes back unchanged.
  while (true) {
    size_t at = text.find(key, pos);
    if (at == std::string::npos) break;
    out += text.substr(pos, at - pos);
    out += world.HostDirText();
    pos = at + key.size();
  }
  out += text.substr(pos);
  return out;
}

}  // namespace

// The tracer's callback sends every trace line through TraceLine, so held frame lines and the
// expects' bookkeeping both see it. tracer_ is declared after host_, so the host reference is
// bound before the tracer is built from it.
Runner::Runner(BenchContext& bench, std::ostream& trace, std::ostream& messages,
               RunOptions options)
    : bench_(bench), host_(bench.host()), world_(bench.world()), trace_(trace),
      messages_(messages), options_(std::move(options)),
      tracer_(host_, [this](std::string_view line) { TraceLine(line); }) {
  // The tracer is added before the fault collector, and the destructor removes them in the
  // opposite order.
  host_.AddLayer(tracer_);
  host_.AddLayer(faults_);
}

Runner::~Runner() {
  host_.RemoveLayer(faults_);
  host_.RemoveLayer(tracer_);
}

// A verb is refused if it is built in or if any plug-in added earlier has it. Only the pointer is
// kept, so the command object has to stay alive while scripts that use it are parsed and run.
void Runner::AddCommand(const ScriptCommand& command) {
  const std::string_view verb = command.verb();
  const bool taken = IsBuiltInCommand(verb) ||
                     std::any_of(plugIns_.begin(), plugIns_.end(),
                                 [&](const ScriptCommand* c) { return c->verb() == verb; });
  if (taken) throw std::invalid_argument("the script command " + std::string(verb) + " is taken");
  plugIns_.push_back(&command);
}

int Runner::Run(std::string_view scriptText) {
  std::vector<Command> commands;
  try {
    // The whole script is parsed before anything runs, so a syntax error on any line leaves the
    // trace empty.
    commands = ParseScript(scriptText, plugIns_);
  } catch (const ScriptError& error) {
    messages_ << options_.scriptName << ":" << error.line() << ": " << error.what() << "\n";
    return kScriptError;
  }
  return Run(commands);
}

int Runner::Run(const std::vector<Command>& commands) {
  // Frames left open by a live session are written out first, so their "> frame N" comes before
  // this run's lines.
  EndFrames();
  // Reset on each call, so a check that failed in an earlier Run call does not carry into this
  // one's status.
  status_ = kPassed;
  lookedFor_.clear();
  // A stream that is bad from the start discards the trace on purpose.
  traceWanted_ = trace_.good();
  for (size_t index = 0; index < commands.size(); ++index) {
    const Command& command = commands[index];
    // Only a command that is not a check resets the looked-for lines. The checks that follow a
    // command then all look at that same command's output.
    if (!command.IsCheck()) {
      // The expects that follow look at this command's lines: only those
      // lines are remembered, whatever the length of the command.
      lookedFor_.clear();
      // Scans forward until the first command that is not a check. For "frame 500" followed by
      // expect, expect-no, check var and expect, the three expect texts are gathered and the check
      // var is skipped.
      for (size_t next = index + 1; next < commands.size() && commands[next].IsCheck(); ++next) {
        const Command& check = commands[next];
        if (check.op == Op::kExpect || check.op == Op::kExpectNo) {
          lookedFor_.emplace_back(check.text, false);
        }
      }
    }
    if (beforeCommand) beforeCommand(command);
    tracer_.StartCommand(command.echo);
    // A fault left over from an earlier command is cleared, so any fault reported now is blamed on
    // this command's line.
    faults_.first.clear();
    try {
      if (command.IsCheck()) {
        Check(command);
      } else {
        Execute(command);
      }
      // Changes are written after the command's own lines and before the outputs are asked about,
      // so a failed output still leaves the command's trace whole.
      tracer_.AppendChanges();
      CheckOutputs();
    } catch (const std::runtime_error& error) {
      // RunError, ModuleError, a plug-in's error, an output that failed:
      // the trace so far first, then why it ends.
      trace_.flush();
      messages_ << options_.scriptName << ":" << command.line << ": " << error.what() << "\n";
      return kScriptError;
    }
    // A layer can report a fault without throwing; the run still ends here, after the command's
    // trace has been written.
    if (!faults_.first.empty()) {
      trace_.flush();
      messages_ << options_.scriptName << ":" << command.line << ": " << faults_.first << "\n";
      return kScriptError;
    }
    if (afterCommand) afterCommand(command);
  }
  // With no error, the status is kPassed, or kCheckFailed if any check failed along the way.
  trace_.flush();
  return status_;
}

// The first frame of a session clears what the previous command left: its expects, its fault, and
// the tracer's echo through DropEcho.
void Runner::Frame() {
  if (openFrames_ == 0) {
    lookedFor_.clear();
    faults_.first.clear();
    tracer_.DropEcho();
  }
  ++openFrames_;
  bench_.Frame();
  // Unlike Run, Frame lets the RunError reach its caller instead of turning it into a status.
  if (!faults_.first.empty()) Error(faults_.first);
  CheckOutputs();
}

int Runner::EndFrames() {
  // For example, three Frame calls followed by EndFrames write "> frame 3", the held lines and
  // then the changes, and return 3. Calling it again returns 0 and writes nothing.
  const int frames = openFrames_;
  if (frames == 0) return 0;
  openFrames_ = 0;
  trace_ << "> frame " << frames << '\n';
  for (const std::string& line : heldLines_) trace_ << line << '\n';
  heldLines_.clear();
  tracer_.AppendChanges();
  trace_.flush();
  return frames;
}

void Runner::TraceLine(std::string_view line) {
  // While a session frame is open, lines are held and not matched against lookedFor_, which the
  // first Frame emptied anyway.
  if (openFrames_ > 0) {
    heldLines_.emplace_back(line);
    return;
  }
  trace_ << line << '\n';
  // Only the first sight of a line counts; printing the same line again changes nothing.
  for (auto& [text, seen] : lookedFor_) {
    if (!seen && text == line) seen = true;
  }
}

void Runner::CheckOutputs() {
  // outputError is asked first, and its message wins over the trace stream's own failure.
  std::string failed = outputError ? outputError() : std::string();
  // traceWanted_ is false when the stream was already bad at the start of Run, so a trace
  // discarded on purpose never counts as a failure.
  if (failed.empty() && traceWanted_ && !trace_) failed = "cannot write the trace";
  if (!failed.empty()) Error(failed);
}

void Runner::Error(const std::string& what) { throw RunError(what); }

// Returns a reference or throws, so callers never see a null gauge.
Gauge& Runner::Loaded(const std::string& name) {
  Gauge* gauge = host_.Find(name);
  if (gauge == nullptr) Error(name + " is not loaded");
  return *gauge;
}

void Runner::Execute(const Command& c) {
  auto require = [&](Gauge& gauge, bool ok, const char* what) {
    if (!ok) Error(gauge.name + " " + what);
  };
  auto load = [&](const std::string& name) {
    if (host_.Find(name) != nullptr) Error(name + " is already loaded");
    host_.Load(name, options_.modulesDir / ModuleLibrary::FileName(name));
  };
  auto install = [&](Gauge& gauge) {
    require(gauge, gauge.state == GaugeState::kLoaded, "is already installed");
    host_.Install(gauge, 0);
  };
  auto init = [&](Gauge& gauge) {
    // Init is allowed from any state except loaded and already initialized, for example from
    // installed.
    require(gauge, gauge.state != GaugeState::kLoaded, "is not installed");
    require(gauge, gauge.state != GaugeState::kInitialized,
            "is already initialized since its install");
    host_.Initialize(gauge);
  };
  // Clicks reach a gauge once it is initialized; before install or after
  // kill there is nothing to click.
  auto clickable = [&](Gauge& gauge) {
    // Clicking an installed gauge that has not been initialized is an error. In any other state
    // that is not initialized, the click is quietly skipped.
    if (gauge.state == GaugeState::kInstalled) {
      Error(gauge.name + " is installed but not yet initialized");
    }
    return gauge.state == GaugeState::kInitialized;
  };

  switch (c.op) {
    case Op::kPanel:
      for (const std::string& name : c.gauges) {
        // Every name is checked before anything loads, so a panel that names an already loaded
        // gauge loads nothing.
        if (host_.Find(name) != nullptr) Error(name + " is already loaded");
      }
      // Three passes: all gauges are loaded before any is installed, and all are installed before
      // any is initialized.
      for (const std::string& name : c.gauges) load(name);
      for (const std::string& name : c.gauges) install(*host_.Find(name));
      for (const std::string& name : c.gauges) init(*host_.Find(name));
      break;
    case Op::kLoad:
      load(c.gauges[0]);
      break;
    case Op::kInstall:
      install(Loaded(c.gauges[0]));
      break;
    case Op::kInit:
      init(Loaded(c.gauges[0]));
      break;
    case Op::kUpdate: {
      Gauge& gauge = Loaded(c.gauges[0]);
      require(gauge, gauge.state == GaugeState::kInitialized, "is not initialized");
      host_.Update(gauge);
      break;
    }
    case Op::kFrame:
      for (int32_t n = 0; n < c.numbers[0]; ++n) {
        bench_.Frame();
        // Outputs are checked after every frame, so "frame 1000000" stops at the first frame whose
        // output failed, not after all of them.
        CheckOutputs();
      }
      break;
    case Op::kClick: {
      Gauge& gauge = Loaded(c.gauges[0]);
      if (clickable(gauge)) host_.Click(gauge, c.numbers[0], c.numbers[1]);
      break;
    }
    case Op::kArea: {
      Gauge& gauge = Loaded(c.gauges[0]);
      if (clickable(gauge) && gauge.mouseRegistered) {
        // Areas are numbered from 1; the parser refuses anything below 1. A gauge with 5 areas
        // accepts area 5 and rejects area 6. A gauge without a registered mouse ignores the
        // command.
        if (static_cast<size_t>(c.numbers[0]) > gauge.areas.size()) {
          Error(gauge.name + " has no click area " + std::to_string(c.numbers[0]) + " (it has " +
                std::to_string(gauge.areas.size()) + ")");
        }
        host_.CallArea(gauge, static_cast<size_t>(c.numbers[0]));
      }
      break;
    }
    case Op::kKill: {
      Gauge& gauge = Loaded(c.gauges[0]);
      require(gauge, gauge.state != GaugeState::kLoaded, "is not installed");
      host_.Kill(gauge);
      break;
    }
    case Op::kUnload: {
      Gauge& gauge = Loaded(c.gauges[0]);
      require(gauge, gauge.state == GaugeState::kLoaded, "is still installed; kill it first");
      host_.Unload(gauge);
      break;
    }
    case Op::kToken:
      host_.SetToken(c.numbers[0], c.real);
      break;
    case Op::kExtvar:
      if (!host_.RegisterExternal(c.name)) Error(c.name + " is already registered");
      break;
    case Op::kPoke: {
      NamedVar* var = host_.FindVar(c.name);
      if (var == nullptr) Error("nobody has registered " + c.name);
      *static_cast<int32_t*>(var->storage) = c.numbers[0];
      break;
    }
    case Op::kWindow:
      world_.set_window(c.flag);
      break;
    case Op::kRegistry:
      // flag is set by the parser for the "-" form, which deletes the value.
      if (c.flag) {
        world_.DeleteRegistryValue(c.name);
      } else {
        world_.SetRegistryValue(c.name, ExpandHostDir(c.text, world_));
      }
      break;
    case Op::kSoundfile:
      // After $HOSTDIR is expanded, the path is taken relative to the script's folder.
      world_.AddSoundFile(c.name, options_.scriptDir / ExpandHostDir(c.text, world_));
      break;
    case Op::kPlugIn:
      // A plug-in reports an error by throwing std::runtime_error, which Run catches as a script
      // error at this line.
      c.plugIn->Run(c, bench_);
      break;
    default:
      break;
  }
}

void Runner::Check(const Command& c) {
  switch (c.op) {
    case Op::kExpect:
    case Op::kExpectNo: {
      // A line counts as present only if the command before these checks printed it. An expect and
      // an expect-no of the same text can never both pass.
      const bool present = std::any_of(lookedFor_.begin(), lookedFor_.end(), [&](const auto& looked) {
        return looked.second && looked.first == c.text;
      });
      if (c.op == Op::kExpect && !present) {
        CheckFailed(c, "expected the trace line \"" + c.text + "\"");
      } else if (c.op == Op::kExpectNo && present) {
        CheckFailed(c, "did not expect the trace line \"" + c.text + "\"");
      }
      break;
    }
    case Op::kCheckHidden:
    case Op::kCheckShown: {
      Gauge& gauge = Loaded(c.gauges[0]);
      // An element number out of range is a script error that stops the run, not a failed check.
      if (c.numbers[0] < 0 || static_cast<size_t>(c.numbers[0]) >= gauge.elements.size()) {
        Error(gauge.name + " has no element " + std::to_string(c.numbers[0]));
      }
      const bool hidden = gauge.hidden(static_cast<size_t>(c.numbers[0]));
      const bool wantHidden = c.op == Op::kCheckHidden;
      if (hidden != wantHidden) {
        CheckFailed(c, "element " + std::to_string(c.numbers[0]) + " of " + gauge.name + " is " +
                           (hidden ? "hidden" : "shown"));
      }
      break;
    }
    case Op::kCheckVar: {
      NamedVar* var = host_.FindVar(c.name);
      if (var == nullptr) {
        CheckFailed(c, c.name + " is not registered");
      } else if (static_cast<uint32_t>(var->Read()) != static_cast<uint32_t>(c.numbers[0])) {
        // Numbers compare as numbers: 12000, 0x2ee0 and 0x00002ee0 are one value.
        CheckFailed(c, c.name + " reads " + FormatVar(*var) + ", not " + c.text);
      }
      break;
    }
    default:
      break;
  }
}

// Flushes so the message comes after the trace so far. Only the status is set and nothing is
// thrown, so the run goes on.
void Runner::CheckFailed(const Command& c, const std::string& what) {
  trace_.flush();
  messages_ << options_.scriptName << ":" << c.line << ": check failed: " << what << "\n";
  status_ = kCheckFailed;
}

}  // namespace bench
