// The flightgear_approach tool against a fake FlightGear that cannot fly
// where the flight is handed to the panel: it must end with the error that
// says what was found, exit status 2, not fly an approach that drifts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "bench/flightgear/fake_flightgear.h"

namespace flightgear {
namespace {

struct Ran {
  int status = -1;
  std::string output;
};

Ran RunTool(const std::string& arguments) {
  const std::string command = std::string(FLIGHTGEAR_APPROACH) + " " + arguments + " 2>&1";
  Ran ran;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return ran;
  std::array<char, 4096> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) ran.output += buffer.data();
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

TEST(FlightGearApproachTest, AnAircraftThatCannotBeSteadiedEndsTheFlightWithExitStatusTwo) {
  const std::filesystem::path data = std::filesystem::path(testing::TempDir()) / "fg-approach";
  WriteKsfoNavData(data);
  struct Case {
    const char* what;
    const char* path;
    const char* value;
    const char* found;
  };
  // Started far too slow, or far too low, as a FlightGear given other
  // --vc or --altitude options would be.
  const Case cases[] = {
      {"too slow", "/instrumentation/airspeed-indicator/indicated-speed-kt", "52",
       "it flies at 2013 ft, 52.0 kt, +0 ft/min, engine running"},
      {"too low", "/position/altitude-ft", "604.4",
       "it flies at 600 ft, 90.0 kt, +0 ft/min, engine running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFlightGear fg;
    LoadCessnaOnFinal(fg);
    fg.SetFrame(0.25);  // long frames: the settling's limit comes in fewer requests
    fg.Set(c.path, c.value);
    const Ran ran = RunTool("--connect 127.0.0.1:" + std::to_string(fg.port()) + " --fg-root " +
                            data.string());
    EXPECT_EQ(ran.status, 2) << ran.output;
    EXPECT_NE(ran.output.find("flightgear_approach: FlightGear's aircraft is not steady at 2013 ft "
                              "and 90 kt within 120 s of its time after its start-up: " +
                              std::string(c.found)),
              std::string::npos)
        << ran.output;
    EXPECT_EQ(ran.output.find("handed over"), std::string::npos) << ran.output;
  }
}

}  // namespace
}  // namespace flightgear
