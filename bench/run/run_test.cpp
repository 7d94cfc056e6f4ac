// A run built from its description: its outputs refused before anything
// is written over an input, the aircraft it is given flying the panel, and
// what it writes at its end, each failure with the system's reason.
#include "bench/run/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "bench/flight/model.h"

namespace bench {
namespace {

class RunTest : public testing::Test {
 protected:
  // Each test gets its own folder, named after the test and emptied first, so files left by an
  // earlier run cannot decide a check.
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("run-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }

  // The script sits in the test's folder as flight.bench, so sound files and report names resolve
  // there. Messages go to messages_, where a test can read the reason a run gives.
  RunDescription Describe(const std::string& text) {
    RunDescription run;
    run.modulesDir = GAUGE_MODULE_DIR;
    run.script.file = dir_ / "flight.bench";
    run.script.name = run.script.file.string();
    run.script.dir = dir_;
    run.script.text = text;
    run.messages = &messages_;
    return run;
  }

  std::filesystem::path dir_;
  std::ostringstream messages_;
};

TEST_F(RunTest, NoOutputIsWrittenOverASoundFileEvenOfAScriptWithABadLine) {
  io::WriteFile(dir_ / "click.wav", "RIFF, the user's own");
  // The same target is tried as each of the three outputs in turn. Each pass builds a fresh
  // description, because the previous one was moved into the Run.
  for (const char* what : {"trace", "audio", "report"}) {
    // The soundfile line names click.wav, and the next line has an unclosed string. The sound file
    // must still be recognised even though the script will not parse.
    RunDescription run = Describe("soundfile a.wav click.wav\nframe \"unclosed\n");
    const std::filesystem::path target = dir_ / "click.wav";
    if (what == std::string("trace")) run.trace = target;
    if (what == std::string("audio")) run.audio = target;
    if (what == std::string("report")) run.report = target;
    try {
      // Building the Run is expected to throw io::FileError; reaching the next line means the
      // output was accepted.
      bench::Run refused(std::move(run));
      ADD_FAILURE() << "the " << what << " went over a sound file";
    } catch (const io::FileError& error) {
      EXPECT_NE(std::string(error.what()).find("it is a sound file of this run"), std::string::npos)
          << error.what();
    }
    // Whichever output was tried, the user's bytes must come back unchanged.
    EXPECT_EQ(io::ReadFile(target), "RIFF, the user's own") << what;
  }
}

TEST_F(RunTest, TheGivenAircraftFliesAndItsReportLinksTheTrace) {
  flight::Model model;
  model.PlaceOnFinal(8000.0, 0.0, 600.0, 90.0, 0.0);
  RunDescription run = Describe("aircraft start\npanel guidepanel levelset radalt dimmer\nfly 2\n");
  // Both fields point at the same model, and the Run must hand back this one rather than an
  // aircraft of its own.
  run.aircraft = &model;
  run.model = &model;
  run.trace = dir_ / "out" / "flight.trace";
  run.report = dir_ / "out" / "report.html";
  // The output folder is made here; the last test shows that a missing folder is an error.
  std::filesystem::create_directories(dir_ / "out");
  bench::Run flying(std::move(run));
  EXPECT_EQ(&flying.aircraft(), &model);
  EXPECT_EQ(flying.Execute(), Runner::kPassed) << messages_.str();
  // "fly 2" is expected to move the model's clock on by about two seconds.
  EXPECT_NEAR(model.State().timeS, 2.0, 0.1);
  const std::string trace = io::ReadFile(dir_ / "out" / "flight.trace");
  // rfind with position 0 tests whether the trace starts with this text: it begins with the first
  // command's echo.
  EXPECT_EQ(trace.rfind("> aircraft start\n", 0), 0u) << trace;
  const std::string report = io::ReadFile(dir_ / "out" / "report.html");
  // The report, written next to the trace, names the trace by its file name alone and takes its
  // title from the script's file name, not its full path.
  EXPECT_NE(report.find("\"traceFile\":\"flight.trace\""), std::string::npos);
  EXPECT_NE(report.find("\"title\":\"flight.bench\""), std::string::npos);
}

TEST_F(RunTest, AnOutputThatCannotBeWrittenAtTheEndIsTheRunsErrorWithItsReason) {
  RunDescription run = Describe("panel levelset\nframe\n");
  run.trace = dir_ / "flight.trace";
  // This folder is never created, so writing the report at the end must fail.
  run.report = dir_ / "no-such-folder" / "report.html";
  bench::Run failing(std::move(run));
  // The script itself passes; the status comes only from the report that could not be written.
  EXPECT_EQ(failing.Execute(), Runner::kScriptError);
  EXPECT_NE(messages_.str().find("gaugebench: cannot write the report " +
                                 (dir_ / "no-such-folder" / "report.html").string() +
                                 ": No such file or directory"),
            std::string::npos)
      << messages_.str();
  // The trace is whole all the same.
  EXPECT_NE(io::ReadFile(dir_ / "flight.trace").find("> frame\n"), std::string::npos);
}

}  // namespace
}  // namespace bench
