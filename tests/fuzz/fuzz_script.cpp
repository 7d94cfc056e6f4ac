// Random bench scripts against the whole panel: each input is parsed as a
// script and, when it parses, run by the Runner against the real native
// modules, with the sanitizers watching the bench and the gauges alike.
// Every script runs twice: the same script must give the same trace. The
// bench's aircraft and its commands take part, as in `gaugebench run`.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "bench/aircraft/commands.h"
#include "bench/context/context.h"
#include "bench/script/runner.h"
#include "bench/script/script.h"

namespace {

// The harness's own limits, so that one input stays quick: a script may ask
// for any number of frames, and a sound file may be any file at all.
constexpr size_t kLongestScript = 8192;
constexpr int64_t kMostFrames = 400;

bool Plain(const std::string& path) {
  return !path.empty() && path.find("..") == std::string::npos && path[0] != '/' &&
         path.find('$') == std::string::npos;
}

// The frames an aircraft's `fly` may run: SECONDS, or `within SECONDS` (an
// hour when not given).
int64_t FlyFrames(const bench::Command& command) {
  const auto& words = command.words;
  double seconds = 3600.0;
  if (words.size() == 2) bench::ParseReal(words[1].text, seconds);
  if (words.size() == 7) bench::ParseReal(words[6].text, seconds);
  return static_cast<int64_t>(seconds * 18.0) + 1;
}

std::string RunOnce(std::string_view text, int& status) {
  std::ostringstream trace, messages;
  bench::RunOptions options;
  options.modulesDir = GAUGE_MODULE_DIR;
  options.scriptDir = GAUGE_SOUND_SCRIPTS_DIR;  // where `soundfile` finds sounds/click.wav
  options.scriptName = "fuzz.bench";
  bench::BenchContext bench;
  bench::Runner runner(bench, trace, messages, options);
  bench::BenchAircraft aircraft(bench);
  aircraft.AddCommandsTo(runner);
  status = runner.Run(text);
  return trace.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLongestScript) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<bench::Command> commands;
  try {
    // Read once with the aircraft's commands, to see what the script asks.
    bench::BenchContext bench;
    bench::BenchAircraft aircraft(bench);
    commands = bench::ParseScript(text, aircraft.commands());
  } catch (const bench::ScriptError&) {
    return 0;  // a script error is an answer too
  }
  int64_t frames = 0;
  for (const bench::Command& command : commands) {
    if (command.op == bench::Op::kFrame) frames += command.numbers[0];
    if (command.op == bench::Op::kPlugIn && command.words[0].text == "fly") {
      frames += FlyFrames(command);
    }
    if (frames > kMostFrames) return -1;
    if (command.op == bench::Op::kSoundfile && !Plain(command.text)) return -1;
  }
  int first = 0, second = 0;
  const std::string trace = RunOnce(text, first);
  const std::string again = RunOnce(text, second);
  if (trace != again || first != second) {
    std::fprintf(stderr, "the same script gave two different runs:\n--- first (exit %d)\n%s"
                         "--- second (exit %d)\n%s", first, trace.c_str(), second, again.c_str());
    std::abort();
  }
  return 0;
}
