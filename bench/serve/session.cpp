#include "bench/serve/session.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "bench/page/flight_data.h"
#include "bench/page/panel_json.h"
#include "bench/trace/tracer.h"

namespace bench::serve {
namespace {

// The key events a page is sent with each frame: the latest ones.
constexpr size_t kKeptKeyEvents = 64;
// A long run of frames is written down a minute at a time, so that the
// lines they make are not held for longer and the trace keeps up.
constexpr int kFramesPerRecord = 18 * 60;

// The commands a live session takes: what a pilot does to the panel and
// the aircraft. Loading or killing a gauge would change the panel under
// the page, a frame is the clock's, a check has nothing to check.
bool LiveCommand(const bench::Command& command) {
  switch (command.op) {
    case Op::kClick:
    case Op::kArea:
    case Op::kToken:
    case Op::kPoke:
    case Op::kPlugIn:
      return true;
    default:
      return false;
  }
}

// A `fly` runs all its frames before anything else is served (a click, a
// frame to the page, Ctrl-C): live, a short stretch only. `fly until` waits
// an hour unless told otherwise, so live it must say `within`.
void CheckLiveFly(const std::vector<Word>& words) {
  const double limit = Session::kLongestFlySeconds;
  const std::string most = base::Number(limit);
  double seconds = 0.0;
  if (words.size() == 2) {
    if (!ParseReal(words[1].text, seconds)) return;  // the command's own check says why
  } else if (words.size() == 7) {
    if (!ParseReal(words[6].text, seconds)) return;
  } else {
    throw SessionError("fly until waits up to an hour unless told: live, add `within " + most +
                       "` (seconds) or less");
  }
  if (seconds > limit) {
    throw SessionError("a live session flies at most " + most + " s a command, not " +
                       words.back().raw + ": speed the clock up instead (32x flies a minute in " +
                       "under 2 s)");
  }
}

}  // namespace

Session::Session(SessionOptions options) : options_(std::move(options)) {
  RunDescription run = options_.run;
  run.messages = &messages_;
  run_ = std::make_unique<bench::Run>(std::move(run));
  bench_ = &run_->bench();
  runner_ = &run_->runner();
  bench_->host().AddKeyListener(*this);

  const int status = runner_->Run(options_.run.script.text);
  if (status == Runner::kScriptError) {
    std::string why = messages_.str();
    while (!why.empty() && why.back() == '\n') why.pop_back();
    throw SessionError("the set-up failed: " + why);
  }
  std::vector<std::string> notes;
  panel_ = PlacePanel(bench_->host(), renderer_, options_.layout, true, &notes);
  if (panel_->gauges.empty()) {
    throw SessionError("the set-up " + options_.run.script.name +
                       " loads none of the gauges that " + options_.layout.file + " places");
  }
  run_->SetPlace("the live session");
  scene_["scene"] = SceneJson(*panel_, renderer_);
  scene_["legends"] = Legends();
  scene_["keyEventNames"] = KeyEventNames();
  scene_["notes"] = notes;
}

Session::~Session() {
  // What ran last goes into the trace.
  runner_->EndFrames();
  bench_->host().RemoveKeyListener(*this);
}

void Session::Frame() {
  try {
    runner_->Frame();
  } catch (const std::runtime_error& error) {
    throw SessionError(error.what());
  }
  ++frame_;
  if (++openFrames_ == kFramesPerRecord) Record({});
}

void Session::Record(const std::string& line) {
  openFrames_ = 0;
  const int frames = runner_->EndFrames();
  auto keep = [this](std::string kept) {
    keptBytes_ += kept.size() + 1;
    lines_.push_back(std::move(kept));
  };
  if (frames > 0) keep("frame " + std::to_string(frames));
  if (!line.empty()) keep(line);
}

void Session::Command(const std::string& line) {
  if (line.size() > kMaxLineLength) {
    throw SessionError("the line is " + std::to_string(line.size()) +
                       " characters long; a command is at most " + std::to_string(kMaxLineLength));
  }
  if (line.find_first_of("\r\n") != std::string::npos) {
    throw SessionError("one command at a time: the line holds a line break");
  }
  // Frames go on being written down once the session is full (a line a
  // minute); commands do not, and the pilot is told so rather than losing
  // them from the script without a word.
  if (keptBytes_ + line.size() + 1 > kMaxKeptBytes) {
    throw SessionError("the session is full: its script keeps at most " +
                       std::to_string(kMaxKeptBytes / (1024 * 1024)) +
                       " MB of commands; save it and start a new session");
  }
  std::vector<bench::Command> commands;
  try {
    commands = ParseScript(line, run_->commands());
  } catch (const ScriptError& error) {
    throw SessionError(error.what());
  }
  if (commands.empty()) throw SessionError("no command in \"" + line + "\"");
  const bench::Command& command = commands.front();
  if (!LiveCommand(command)) {
    throw SessionError("a live session takes clicks, token, poke and the aircraft's commands, "
                       "not \"" + command.echo.substr(2) + "\"");
  }
  if (command.op == Op::kPlugIn && !command.words.empty() && command.words[0].text == "fly") {
    CheckLiveFly(command.words);
  }
  Record({});
  messages_.str({});
  if (runner_->Run(commands) == Runner::kScriptError) {
    std::string why = messages_.str();
    // "live:1: what" -> "what"
    const size_t colon = why.find(": ");
    if (colon != std::string::npos) why = why.substr(colon + 2);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    throw SessionError(why);
  }
  Record(command.echo.substr(2));
}

void Session::Click(const std::string& gauge, int x, int y) {
  for (const nlohmann::json& placed : scene_["scene"]["gauges"]) {
    if (placed["name"] != gauge) continue;
    const int width = placed["faceWidth"], height = placed["faceHeight"];
    if (x < 0 || y < 0 || x >= width || y >= height) {
      throw SessionError("(" + std::to_string(x) + ", " + std::to_string(y) + ") is outside " +
                         gauge + ", whose face is " + std::to_string(width) + " by " +
                         std::to_string(height) + " pixels");
    }
    Command("click " + gauge + " " + std::to_string(x) + " " + std::to_string(y));
    return;
  }
  throw SessionError("no gauge " + gauge + " on the panel");
}

std::string Session::Script() {
  Record({});
  std::string script = "# A live session of gaugebench serve, saved at frame " +
                       std::to_string(frame_) + ": its set-up (" + options_.run.script.name +
                       "), then what was done, frame by frame.\n# gaugebench run replays it to "
                       "the session's trace.\n";
  if (!options_.run.script.dir.empty()) {
    script += "# soundfile paths are relative to " + options_.run.script.dir.string() +
              ": keep this file there.\n";
  }
  script += options_.run.script.text;
  if (!script.empty() && script.back() != '\n') script += '\n';
  script += kLiveMarker;
  script += "\n";
  for (const std::string& line : lines_) script += line + "\n";
  return script;
}

Snapshot Session::Snap() {
  Snapshot snap;
  snap.frame = frame_;
  snap.states = PanelStates(*panel_, renderer_);
  const flight::FlightState& s = run_->aircraft().State();
  snap.aircraft = {{"running", run_->adapter().running()},
                   {"onGround", s.onGround},
                   {"engaged", s.autopilot.engaged}};
  for (const Quantity& quantity : Quantities()) {
    if (quantity.liveStep > 0) snap.aircraft[quantity.name] = Rounded(quantity.read(s), quantity.liveStep);
  }
  snap.variables = nlohmann::json::object();
  for (const auto& var : bench_->host().vars()) {
    if (var->storage != nullptr) snap.variables[var->name] = FormatVar(*var);
  }
  snap.keyEvents.assign(keyEvents_.begin(), keyEvents_.end());
  return snap;
}

void Session::KeyEvent(Gauge& gauge, uint32_t eventId, int32_t value) {
  keyEvents_.push_back({++keyEventCount_, frame_, gauge.name, eventId, value});
  if (keyEvents_.size() > kKeptKeyEvents) keyEvents_.pop_front();
}

}  // namespace bench::serve
