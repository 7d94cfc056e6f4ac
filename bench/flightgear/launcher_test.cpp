// Starting FlightGear, with stand-ins for fgfs: shell scripts that die,
// hang, or stay up beside a fake property server. Each script starts a
// `sleep` of its own and writes its process id down, so that a test can
// see that nothing the launcher started outlives it.
#include "bench/flightgear/launcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/flightgear/fake_flightgear.h"
#include "bench/flightgear/property_client.h"

namespace flightgear {
namespace {

using namespace std::chrono_literals;

// True when some element equals `one` exactly.
bool Has(const std::vector<std::string>& all, const std::string& one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

TEST(Launcher, HeadlessRunsInItsOwnSessionAndDisplay) {
  LaunchOptions o;
  // A display other than the default checks that the number reaches -n as given.
  o.firstDisplay = 151;
  const std::vector<std::string> c = FlightGearProcess::CommandLine(o, 5501);
  // At least nine elements, so that c[8] below exists.
  ASSERT_GE(c.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 8),
            (std::vector<std::string>{"dbus-run-session", "--", "xvfb-run", "-a", "-n", "151", "-s",
                                      "-screen 0 640x480x24"}));
  EXPECT_EQ(c[8], "/usr/games/fgfs");
  for (const char* option :
       {"--aircraft=c172p", "--airport=KSFO", "--runway=28L", "--offset-distance=8",
        "--altitude=2000", "--vc=90", "--in-air", "--nav1=109.55", "--fdm=jsb",
        "--telnet=socket,bi,1000,127.0.0.1,5501,tcp", "--disable-sound",
        "--prop:/sim/rendering/draw-mask/terrain=false", "--restore-defaults",
        "--disable-save-on-exit"}) {
    EXPECT_TRUE(Has(c, option)) << option;
  }
  // A position replaces the airport, runway and offset placement.
  o.position = GeoPoint{37.5484, -122.2157, 0.0};
  o.headingDeg = 327.9;
  const std::vector<std::string> placed = FlightGearProcess::CommandLine(o, 5501);
  EXPECT_TRUE(Has(placed, "--lat=37.5484000"));
  EXPECT_TRUE(Has(placed, "--lon=-122.2157000"));
  EXPECT_TRUE(Has(placed, "--heading=327.9"));
  EXPECT_FALSE(Has(placed, "--airport=KSFO"));
}

TEST(Launcher, InAWindowItDrawsOnTheUsersDisplay) {
  // With a bus address set, the window command starts with fgfs itself; once it is unset,
  // dbus-run-session comes back in front.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  LaunchOptions o;
  o.headless = false;
  const std::vector<std::string> c = FlightGearProcess::CommandLine(o, 5501);
  EXPECT_EQ(c.front(), "/usr/games/fgfs");
  EXPECT_FALSE(Has(c, "--disable-sound"));
  EXPECT_FALSE(Has(c, "--prop:/sim/rendering/draw-mask/terrain=false"));
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(FlightGearProcess::CommandLine(o, 5501).front(), "dbus-run-session");
}

class FakeFgfs : public testing::Test {
 protected:
  // Each test gets its own folder, named after it and emptied first, so a sleep.pid left by an
  // earlier run is never read.
  void SetUp() override {
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("fgfs-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The bare script, as on a desktop with a session bus.
    setenv("DISPLAY", ":0", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  }
  // A stand-in for fgfs that runs `body` after starting a sleep of its own.
  LaunchOptions Script(const std::string& body) {
    const std::filesystem::path script = dir_ / "fgfs";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "sleep 600 &\n"
                          << "echo $! > " << (dir_ / "sleep.pid").string() << "\n"
                          << body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    LaunchOptions o;
    o.fgfs = script;
    o.headless = false;
    o.log = dir_ / "fgfs.log";
    o.startLimit = 3s;
    return o;
  }
  // Whether the script's sleep is still running, waiting a little for it to go.
  bool SleepOutlived() {
    std::ifstream in(dir_ / "sleep.pid");
    pid_t pid = 0;
    // With no pid file there is nothing to outlive, so the answer is false.
    if (!(in >> pid) || pid <= 0) return false;
    // Gives the sleep up to 50 times 100 ms, about 5 s. If it is still alive after that, it is
    // killed so that it cannot linger, and the answer is true.
    for (int i = 0; i < 50; ++i) {
      if (kill(pid, 0) != 0) return false;
      std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    return true;
  }
  // Returns the error's text, or "" when FlightGear started; in that case it is ended again as the
  // try block closes.
  std::string Failure(const LaunchOptions& o) {
    try {
      FlightGearProcess fg(o);
    } catch (const FlightGearError& e) {
      return e.what();
    }
    return "";
  }
  std::filesystem::path dir_;
};

TEST_F(FakeFgfs, AFlightGearThatDiesGivesItsLastWords) {
  const std::string why =
      Failure(Script("echo 'Loading scenery'\necho 'Failed to find aircraft c172p' >&2\nexit 3"));
  EXPECT_NE(why.find("FlightGear ended before it flew (exit status 3)"), std::string::npos) << why;
  // stdout and stderr share the log, so both lines appear in the order they were written.
  EXPECT_NE(why.find("Loading scenery\nFailed to find aircraft c172p"), std::string::npos) << why;
  EXPECT_FALSE(SleepOutlived());
}

TEST_F(FakeFgfs, AFlightGearThatNeverAnswersIsGivenUpInTime) {
  const auto start = std::chrono::steady_clock::now();
  // With no server and port 0, nothing listens on the chosen port, so the message must say it
  // never answered.
  const std::string why = Failure(Script("echo 'Initializing Nasal'\nwait"));
  // The 20 s bound covers the 3 s limit plus up to 10 s for Stop.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_NE(why.find("FlightGear did not fly within 3 s"), std::string::npos) << why;
  EXPECT_NE(why.find("never answered"), std::string::npos) << why;
  EXPECT_NE(why.find("Initializing Nasal"), std::string::npos) << why;
  EXPECT_FALSE(SleepOutlived()) << "the launcher left FlightGear's processes running";
}

TEST_F(FakeFgfs, AMissingProgramIsSaidToBeMissing) {
  LaunchOptions o = Script("");
  // The error comes from errno sent back through the exec pipe, and the message names the program
  // that could not start.
  o.fgfs = dir_ / "no-such-fgfs";
  const std::string why = Failure(o);
  EXPECT_NE(why.find("no-such-fgfs"), std::string::npos) << why;
}

TEST_F(FakeFgfs, FliesOnceTheFlightModelRunsAndEndsEverythingAfter) {
  FakeFlightGear server;
  server.Set("/sim/fdm-initialized", "true");
  LaunchOptions o = Script("wait");
  o.port = server.port();
  {
    // Leaving this block runs the destructor, which must end the script and its sleep.
    FlightGearProcess fg(o);
    EXPECT_EQ(fg.port(), server.port());
    EXPECT_GE(fg.startSeconds(), 0.0);
  }
  EXPECT_FALSE(SleepOutlived()) << "ending the launcher left FlightGear's processes running";
}

TEST_F(FakeFgfs, FlightGearEndsWithTheBenchEvenWhenTheBenchIsKilled) {
  // The threadsafe death-test style runs the statement in a freshly started test process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FakeFlightGear server;
  server.Set("/sim/fdm-initialized", "true");
  LaunchOptions o = Script("wait");
  o.port = server.port();
  // The bench starts FlightGear and dies without a word.
  EXPECT_EXIT(
      {
        FlightGearProcess fg(o);
        _exit(7);
      },
      testing::ExitedWithCode(7), "");
  EXPECT_FALSE(SleepOutlived()) << "FlightGear outlived the bench";
}

}  // namespace
}  // namespace flightgear
