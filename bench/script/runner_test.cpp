// Whole runs: trace rules, exit statuses and errors.
#include "bench/script/runner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

// Everything one RunText call leaves behind: the status and both streams in full.
struct RunResult {
  int status;
  std::string trace;
  std::string messages;
};

// A fresh bench and runner for each script, so no gauge or variable carries over. "test.bench" is
// the name the messages use.
RunResult RunText(const std::string& script) {
  BenchContext bench;
  std::ostringstream trace, messages;
  RunOptions options{GAUGE_MODULE_DIR, ".", "test.bench"};
  Runner runner(bench, trace, messages, options);
  int status = runner.Run(script);
  return {status, trace.str(), messages.str()};
}

TEST(Runner, PrintsEchoCallsAndNetChangesInOrder) {
  RunResult r = RunText(
      "extvar Alt_Sel   # stands in for the mode panel\n"
      "panel levelset\n"
      "click levelset 61 4\n"
      "frame\n"
      "frame 2\n"
      "poke Alt_Sel -5\n");
  EXPECT_EQ(r.status, 0) << r.messages;
  // Each command's echo comes first, then its calls and net changes. The click's effects only show
  // after the frame, and "frame 2", which changes nothing, prints only its echo.
  EXPECT_EQ(r.trace,
            "> extvar Alt_Sel\n"
            "> panel levelset\n"
            "bind levelset Alt_Sel found\n"
            "> click levelset 61 4\n"
            "> frame\n"
            "var Alt_Sel 0x00002710\n"
            "value levelset 1 x 1\n"
            "value levelset 1 y 1\n"
            "value levelset 2 x 1\n"
            "value levelset 2 y 0\n"
            "value levelset 3 x 1\n"
            "value levelset 3 y 0\n"
            "value levelset 4 x 1\n"
            "value levelset 4 y 0\n"
            "value levelset 5 x 1\n"
            "value levelset 5 y 0\n"
            "> frame 2\n"
            "> poke Alt_Sel -5\n"
            "var Alt_Sel 0xfffffffb\n");
}

// A live session runs its frames one by one and learns their number only at
// the next command: its trace must be the one the script with `frame N`
// gives, or a saved session would not replay to it. A command that failed
// before it printed anything leaves nothing behind it.
TEST(Runner, FramesOpenUntilTheNextCommandTraceAsFrameN) {
  const std::string setup = "extvar Alt_Sel\npanel levelset\nclick levelset 61 4\n";
  const std::string script = setup + "frame 3\nclick levelset 61 4\nframe 2\n";
  const RunResult scripted = RunText(script);
  ASSERT_EQ(scripted.status, 0) << scripted.messages;

  BenchContext bench;
  std::ostringstream trace, messages;
  Runner runner(bench, trace, messages, RunOptions{GAUGE_MODULE_DIR, ".", "live"});
  // The setup leaves no frame open, so EndFrames has nothing to close.
  ASSERT_EQ(runner.Run(setup), 0) << messages.str();
  EXPECT_EQ(runner.EndFrames(), 0);
  // Three frames are held. The next Run closes them as "> frame 3" before its own lines.
  for (int i = 0; i < 3; ++i) runner.Frame();
  // This click fails before it prints anything, so the trace still matches the scripted one.
  EXPECT_EQ(runner.Run("click radalt 1 1\n"), Runner::kScriptError);  // not loaded
  EXPECT_EQ(runner.Run("click levelset 61 4\n"), 0);
  runner.Frame();
  runner.Frame();
  // Two frames have run since the last command, so the count is 2.
  EXPECT_EQ(runner.EndFrames(), 2);
  EXPECT_EQ(trace.str(), scripted.trace);
}

TEST(Runner, ExpectAndCheckFailuresGiveStatusOneAndTheRunGoesOn) {
  RunResult r = RunText(
      "panel levelset\n"
      "expect bind levelset Alt_Sel found\n"
      "expect-no bind levelset Alt_Sel missing\n"
      "check hidden levelset 1\n"
      "check var Alt_Sel 0\n"
      "frame\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.messages.find("test.bench:2: check failed"), std::string::npos) << r.messages;
  EXPECT_NE(r.messages.find("test.bench:3: check failed"), std::string::npos) << r.messages;
  EXPECT_NE(r.messages.find("test.bench:4: check failed"), std::string::npos) << r.messages;
  EXPECT_NE(r.messages.find("test.bench:5: check failed"), std::string::npos) << r.messages;
  EXPECT_NE(r.trace.find("> frame\n"), std::string::npos);  // the run went on
}

TEST(Runner, LifecycleErrorsStopAtTheirLineAfterEarlierLinesRan) {
  struct Case {
    const char* script;
    const char* says;
  } cases[] = {
      {"load levelset\nupdate levelset\n", "test.bench:2: levelset is not initialized"},
      {"load levelset\ninit levelset\n", "test.bench:2: levelset is not installed"},
      {"panel levelset\ninit levelset\n", "already initialized"},
      {"load levelset\nload levelset\n", "already loaded"},
      {"panel levelset\nunload levelset\n", "still installed"},
      {"load levelset\ninstall levelset\nclick levelset 61 4\n", "not yet initialized"},
      {"panel levelset\narea levelset 11\n", "has no click area 11"},
      {"click levelset 1 1\n", "levelset is not loaded"},
      {"poke Alt_Sel 1\n", "nobody has registered Alt_Sel"},
      {"extvar x\nextvar x\n", "test.bench:2: x is already registered"},
      {"frame\ncheck shown levelset 0\n", "levelset is not loaded"},
      {"panel levelset\ncheck shown levelset 6\n", "has no element 6"},
      {"frame\nfly\n", "test.bench:2: unknown command"},
  };
  // Each script must end with status 2 and a message containing its phrase, which is sometimes
  // prefixed with file and line.
  for (const Case& c : cases) {
    RunResult r = RunText(c.script);
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_NE(r.messages.find(c.says), std::string::npos) << c.script << " said: " << r.messages;
  }
  // A syntax error stops the run before its first command.
  EXPECT_EQ(RunText("frame\nfly\n").trace, "");
  // A state error stops at its line: the lines before it printed their trace.
  EXPECT_EQ(RunText("load levelset\nupdate levelset\n").trace, "> load levelset\n");
}

// The click and the area after kill do nothing, and after install and init one frame leaves the
// variable at the value this test expects.
TEST(Runner, ClicksOnAKilledGaugeDoNothingAndKillKeepsTheWheels) {
  RunResult r = RunText(
      "extvar Alt_Sel\n"
      "panel levelset\n"
      "area levelset 5\n"
      "kill levelset\n"
      "click levelset 124 4\n"
      "area levelset 5\n"
      "install levelset\n"
      "init levelset\n"
      "frame\n"
      "check var Alt_Sel 0x00000064\n");
  EXPECT_EQ(r.status, 0) << r.messages << r.trace;
}

TEST(Runner, ABadModuleIsNamedWithWhatIsWrong) {
  BenchContext bench;
  std::ostringstream trace, messages;
  // A modules folder that does not exist makes load fail, and the message names the module and the
  // line.
  Runner runner(bench, trace, messages, {"/nonexistent", ".", "x.bench"});
  EXPECT_EQ(runner.Run("load levelset\n"), 2);
  EXPECT_NE(messages.str().find("x.bench:1: module levelset"), std::string::npos)
      << messages.str();
}

// A plug-in's command, as an aircraft would add one: `climb FEET` sets
// token 73 (metres) and runs a frame.
class Climb : public ScriptCommand {
 public:
  std::string_view verb() const override { return "climb"; }
  // Runs while the script is parsed, so a bad argument stops the script before any command runs.
  void Check(const std::vector<Word>& words, int line) const override {
    int32_t feet = 0;
    if (words.size() != 2 || !ParseInt32(words[1].text, feet)) {
      throw ScriptError(line, "climb takes the feet to climb to");
    }
  }
  void Run(const Command& command, BenchContext& bench) const override {
    int32_t feet = 0;
    // Check has already accepted the word, so the result is not tested again here.
    ParseInt32(command.words[1].text, feet);
    // A runtime_error is how a plug-in ends the run at its own line.
    if (feet < 0) throw std::runtime_error("cannot climb below the ground");
    // Feet are converted to metres: 1000 feet gives about 304.8.
    bench.host().SetToken(73, feet / 3.28083989501312);
    bench.Frame();
  }
};

TEST(Runner, PlugInCommandsAreReadWithTheScriptAndRunInTurn) {
  Climb climb;
  // A new runner for each script, each with the plug-in added before its Run.
  auto run = [&](const std::string& script) {
    BenchContext bench;
    std::ostringstream trace, messages;
    Runner runner(bench, trace, messages, {GAUGE_MODULE_DIR, ".", "test.bench"});
    runner.AddCommand(climb);
    return RunResult{runner.Run(script), trace.str(), messages.str()};
  };
  RunResult r = run("panel radalt\nclimb 1000\n");
  EXPECT_EQ(r.status, 0) << r.messages;
  // The plug-in's frame traces under the climb's echo; radalt's lookup follows it at once.
  EXPECT_NE(r.trace.find("> climb 1000\nlookup radalt "), std::string::npos) << r.trace;

  // "high" is refused by Check at parse time, so the trace stays empty.
  r = run("panel radalt\nclimb high\n");  // read before anything runs
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.trace, "");
  EXPECT_NE(r.messages.find("test.bench:2: climb takes the feet"), std::string::npos);

  r = run("panel radalt\nclimb -5\nframe\n");  // an error of the run stops it at its line
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.messages.find("test.bench:2: cannot climb below the ground"), std::string::npos);
  EXPECT_EQ(r.trace.find("> frame"), std::string::npos);

  // Without the plug-in the word is no command at all.
  EXPECT_NE(RunText("climb 10\n").messages.find("unknown command 'climb'"), std::string::npos);
  BenchContext bench;
  std::ostringstream sink;
  Runner runner(bench, sink, sink, {GAUGE_MODULE_DIR, ".", "x"});
  // A plug-in may not take the verb of a built-in command.
  struct Frame : Climb {
    std::string_view verb() const override { return "frame"; }
  } taken;
  EXPECT_THROW(runner.AddCommand(taken), std::invalid_argument);
}

TEST(BenchFrames, HooksRunBeforeTheUpdatesAndAfterTheDraws) {
  // One object is both a frame hook and a host layer, so the frame's hooks and the gauge routines
  // are logged in a single order.
  struct Hook : FrameHook, HostLayer {
    void BeforeFrame(BenchContext&) override { seen.push_back("before"); }
    void AfterFrame(BenchContext& bench) override {
      // Seconds times 18: the expected "1.000000" says one frame moves the world clock on by 1/18
      // s.
      seen.push_back("after at " + std::to_string(bench.world().Seconds() * 18.0));
    }
    void Enter(Gauge&, Routine routine, uint32_t) override {
      // Callback routines are left out of the log; only update, generate and draw are expected.
      if (routine != Routine::kCallback) seen.push_back(RoutineName(routine));
    }
    std::vector<std::string> seen;
  } hook;
  BenchContext bench;
  std::ostringstream trace, messages;
  Runner runner(bench, trace, messages, {GAUGE_MODULE_DIR, ".", "test.bench"});
  ASSERT_EQ(runner.Run("panel levelset\n"), 0) << messages.str();
  // Added after the panel ran, so its install and init calls are not logged.
  bench.AddFrameHook(hook);
  bench.host().AddLayer(hook);
  ASSERT_EQ(runner.Run("frame\n"), 0) << messages.str();
  EXPECT_EQ(hook.seen, (std::vector<std::string>{"before", "update", "generate", "draw",
                                                 "after at 1.000000"}));
  bench.host().RemoveLayer(hook);
}

TEST(Runner, AFailedOutputStopsTheRunAtItsLineInTheMiddleOfAFrameCommand) {
  BenchContext bench;
  std::ostringstream trace, messages;
  Runner runner(bench, trace, messages, RunOptions{GAUGE_MODULE_DIR, ".", "test.bench"});
  int asked = 0;
  // Fails from the sixth ask on. It is asked once after the panel, then once after each frame, so
  // the fifth frame of "frame 1000000" is where the run stops.
  runner.outputError = [&]() -> std::string {
    return ++asked > 5 ? "cannot write out.trace: No space left on device" : "";
  };
  const int status = runner.Run("panel levelset\nframe 1000000\nframe\n");
  EXPECT_EQ(status, Runner::kScriptError);
  EXPECT_EQ(messages.str(), "test.bench:2: cannot write out.trace: No space left on device\n");
  EXPECT_EQ(asked, 6);  // once after the panel, then after each frame until it failed
  EXPECT_EQ(trace.str().find("> frame\n"), std::string::npos) << trace.str();
}

// Expects after "frame 500" see a line printed in any of its frames. The check var between them
// keeps the looked-for lines, so the later expect still finds the same line. After the last
// one-frame command, no var line is printed, so the expect-no passes.
TEST(Runner, ExpectsSeeLinesMadeAnywhereInALongCommand) {
  // The runner keeps no trace: only whether the lines its expects look for
  // were printed.
  RunResult r = RunText(
      "extvar Alt_Sel\n"
      "panel levelset\n"
      "frame 500\n"
      "expect var Alt_Sel 0x00000000\n"
      "expect value levelset 1 x 1\n"
      "expect-no bind levelset Alt_Sel found\n"
      "check var Alt_Sel 0\n"
      "expect var Alt_Sel 0x00000000\n"
      "frame\n"
      "expect-no var Alt_Sel 0x00000000\n");
  EXPECT_EQ(r.status, Runner::kPassed) << r.messages;
}

}  // namespace
}  // namespace bench
