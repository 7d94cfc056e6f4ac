// The live session: what it keeps is a bench script that replays to its
// trace, and what it refuses leaves nothing behind.
#include "bench/serve/session.h"

#include <gtest/gtest.h>

#include <span>
#include <sstream>

#include "bench/flight/model.h"
#include "bench/flight/units.h"
#include "bench/serve/serve_files.h"

namespace bench::serve {
namespace {

SessionOptions DefaultOptions(std::ostream* trace) {
  SessionOptions options;
  options.run.modulesDir = GAUGE_MODULE_DIR;
  options.run.script.name = "setup.bench";
  options.run.script.text = std::string(ServeFile("setup.bench")->text());
  options.layout = ParsePanelFile(ServeFile("panel.cfg")->text(), "panel.cfg").windows.front();
  options.run.traceStream = trace;
  return options;
}

// The trace `gaugebench run` gives for a script, and its status.
std::pair<int, std::string> Replay(const std::string& script) {
  BenchContext bench;
  std::ostringstream trace, messages;
  Runner runner(bench, trace, messages, RunOptions{GAUGE_MODULE_DIR, ".", "saved.bench"});
  BenchAircraft aircraft(bench);
  aircraft.AddCommandsTo(runner);
  const int status = runner.Run(script);
  EXPECT_EQ(messages.str(), "");
  return {status, trace.str()};
}

TEST(Session, TheSavedScriptReplaysToTheLiveTrace) {
  std::ostringstream live;
  std::string script;
  {
    Session session(DefaultOptions(&live));
    for (int i = 0; i < 5; ++i) session.Frame();
    session.Click("guidepanel", 73, 64);  // HDG
    session.Frame();
    session.Command("heading-bug 330");
    session.Click("levelset", 103, 25);  // the thousands wheel
    for (int i = 0; i < 40; ++i) session.Frame();
    EXPECT_THROW(session.Click("radalt", 5000, 5), SessionError);  // refused: not kept
    session.Click("dimmer", 49, 12);
    // A long run of frames is written down a minute (1,080 frames) at a time.
    for (int i = 0; i < 1200; ++i) session.Frame();
    script = session.Script();
    session.Frame();  // after the save: not in the script
  }
  EXPECT_NE(script.find("click guidepanel 73 64\nframe 1\nheading-bug 330\n"), std::string::npos)
      << script;
  EXPECT_NE(script.find("click dimmer 49 12\nframe 1080\nframe 120\n"), std::string::npos)
      << script;
  const auto [status, replayed] = Replay(script);
  EXPECT_EQ(status, Runner::kPassed);
  // The live trace goes on with the frame after the save.
  ASSERT_EQ(live.str().substr(0, replayed.size()), replayed);
  EXPECT_EQ(live.str().substr(replayed.size(), 10), "> frame 1\n");
  EXPECT_NE(replayed.find("key guidepanel 0x1010f 0"), std::string::npos);  // HDG sent
}

// A command the session must refuse, and what its refusal must say.
struct Refused {
  const char* line;
  const char* says;
};

void ExpectRefused(Session& session, std::span<const Refused> cases) {
  for (const Refused& c : cases) {
    try {
      session.Command(c.line);
      ADD_FAILURE() << c.line << " was taken";
    } catch (const SessionError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
          << c.line << ": " << error.what();
    }
  }
}

TEST(Session, RefusesWhatALiveSessionCannotTakeAndKeepsNothingOfIt) {
  Session session(DefaultOptions(nullptr));
  const std::string before = session.Script();
  const Refused cases[] = {
      {"frame 3", "not \"frame 3\""},
      {"panel radalt", "not \"panel radalt\""},
      {"expect key radalt 0x1 0", "expect"},
      {"click nosuch 1 1", "nosuch"},
      {"throttle 7", "throttle"},
      {"fly 10\nframe", "line break"},
      {"warp 9", "warp"},
      {"", "no command"},
  };
  ExpectRefused(session, cases);
  EXPECT_THROW(session.Click("nosuch", 1, 1), SessionError);
  EXPECT_THROW(session.Click("levelset", -1, 0), SessionError);
  EXPECT_EQ(session.Script(), before);
}

// `terrain profile` over `points` points, the ground 0 m high: a line of
// about 8 characters a point.
std::string TerrainLine(int points) {
  std::string line = "terrain profile";
  for (int i = 0; i < points; ++i) line += " " + std::to_string(100000 + i * 10) + " 0";
  return line;
}

// A live session is not a script: a long `fly` runs with nothing else
// served, so only a short one is taken; the flight it refuses is not flown.
TEST(Session, FliesOnlyAShortStretchACommand) {
  std::ostringstream trace;
  Session session(DefaultOptions(&trace));
  const std::string before = session.Script();
  const size_t traced = trace.str().size();
  const Refused refused[] = {
      {"fly 864000", "at most 60 s a command, not 864000"},
      {"fly 60.5", "not 60.5"},
      {"fly until altitude below 100", "add `within 60`"},
      {"fly until altitude below 100 within 3600", "not 3600"},
  };
  ExpectRefused(session, refused);
  EXPECT_EQ(session.Script(), before);
  EXPECT_EQ(trace.str().size(), traced);  // nothing flown, nothing written
  session.Command("fly 10");
  session.Command("fly until altitude below 100000 within 60");
  EXPECT_NE(session.Script().find("fly 10\nfly until altitude below 100000 within 60\n"),
            std::string::npos);
}

// What a session keeps is bounded: a line too long is refused, and once its
// script holds as much as it keeps, commands are refused as "full" while the
// frames go on and the script can still be saved.
TEST(Session, KeepsABoundedScriptAndSaysWhenItIsFull) {
  Session session(DefaultOptions(nullptr));
  const std::string longLine = TerrainLine(7000);  // 54 KB
  ASSERT_GT(longLine.size(), Session::kMaxLineLength);
  try {
    session.Command(longLine);
    ADD_FAILURE() << "a line of " << longLine.size() << " characters was taken";
  } catch (const SessionError& error) {
    EXPECT_NE(std::string(error.what()).find("at most 8192"), std::string::npos) << error.what();
  }
  const std::string line = TerrainLine(900);
  ASSERT_LE(line.size(), Session::kMaxLineLength);
  const size_t most = Session::kMaxKeptBytes / line.size() + 2;
  std::string full;
  for (size_t i = 0; i < most && full.empty(); ++i) {
    try {
      session.Command(line);
    } catch (const SessionError& error) {
      full = error.what();
    }
  }
  EXPECT_NE(full.find("the session is full"), std::string::npos) << full;
  EXPECT_THROW(session.Command(line), SessionError);
  session.Frame();  // the clock goes on
  const std::string script = session.Script();
  EXPECT_LT(script.size(), Session::kMaxKeptBytes + 4096);
  EXPECT_TRUE(script.ends_with("frame 1\n")) << script.substr(script.size() - 100);
}

TEST(Session, ASetUpThatFailsOrLoadsNoPanelGaugeSaysWhy) {
  SessionOptions failing = DefaultOptions(nullptr);
  failing.run.script.text = "panel levelset\nclick levelset\n";
  try {
    Session session(std::move(failing));
    ADD_FAILURE() << "a bad set-up was taken";
  } catch (const SessionError& error) {
    EXPECT_NE(std::string(error.what()).find("setup.bench:2"), std::string::npos) << error.what();
  }
  SessionOptions empty = DefaultOptions(nullptr);
  empty.run.script.text = "window on\n";
  EXPECT_THROW(Session{std::move(empty)}, SessionError);
}

// A session is a run like any other: an aircraft given by its description
// (here one the test placed, as a simulator reached from outside would be)
// flies the live panel, and the page is sent its state.
TEST(Session, TheAircraftOfItsRunDescriptionFliesThePanel) {
  flight::Model model;
  model.PlaceOnFinal(6000.0, 0.0, 500.0, 95.0, 0.0);
  SessionOptions options = DefaultOptions(nullptr);
  options.run.aircraft = &model;
  options.run.model = &model;
  options.run.script.text = "aircraft start\npanel guidepanel levelset radalt dimmer\nframe\n";
  Session session(std::move(options));
  EXPECT_EQ(&session.run().aircraft(), &model);
  session.Frame();
  EXPECT_NEAR(model.State().timeS, 2.0 / 18, 1e-9);
  const Snapshot snap = session.Snap();
  EXPECT_TRUE(snap.aircraft["running"].get<bool>());
  EXPECT_NEAR(snap.aircraft["altitudeFt"].get<double>(),
              flight::MetresToFeet(model.State().altitudeM), 0.05);
}

}  // namespace
}  // namespace bench::serve
