// The validator's parts: the child process that turns a crash or a hang
// into a result, the checks' registry, and the values and files the stress
// checks feed.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <thread>

#include "bench/module/module_library.h"
#include "bench/validate/child.h"
#include "bench/validate/values.h"
#include "bench/validate/world_inputs.h"

namespace bench::validate {
namespace {

// The folder of built test modules, fixed when the test is compiled.
const std::filesystem::path kModules = GAUGE_MODULE_DIR;

// Checks that misbehave on purpose, for the child process.
void Crashes(CheckEnv& env) {
  env.report->Step("step 7: the crash");
  // Raising SIGSEGV kills the child as a real crash would, after its step record has already gone
  // out.
  std::raise(SIGSEGV);
}
void Hangs(CheckEnv& env) {
  env.report->Step("step 3: the hang");
  // Sleeps far past the one-second timeout the hang test gives, so the parent has to kill it.
  std::this_thread::sleep_for(std::chrono::seconds(30));
}
void Fails(CheckEnv& env) {
  env.report->Step("step 1");
  env.report->Fail("first fault");
  env.report->Fail("second fault");
}

// Wraps a function in a one-off load-level check. It runs in a child with an empty module file,
// gauge "test", seed 1, one step, no trace and a trace callback that drops everything.
Outcome RunTestCheck(void (*run)(CheckEnv&), int timeoutSeconds = 20) {
  const Check check{"test.check", kLevelLoad, "a test", run, 0};
  return RunInChild({&check, "", "test", 1, 1, false, timeoutSeconds}, [](std::string_view) {});
}

TEST(Child, ACrashIsAResultWithItsLastStep) {
  const Outcome outcome = RunTestCheck(&Crashes);
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(outcome.lastStep, "step 7: the crash");
  // Killed by the signal, or ended by a sanitizer that caught it first.
  EXPECT_TRUE(outcome.ending.starts_with("crashed (signal 11") ||
              outcome.ending.starts_with("ended with exit status"))
      << outcome.ending;
}

TEST(Child, AHangIsEndedAfterTheTimeout) {
  const Outcome outcome = RunTestCheck(&Hangs, 1);
  // The ending names the job's timeout in whole seconds.
  EXPECT_EQ(outcome.ending, "did not finish within 1 s");
  EXPECT_EQ(outcome.lastStep, "step 3: the hang");
}

TEST(Child, FailuresComeBackInOrder) {
  const Outcome outcome = RunTestCheck(&Fails);
  // Both failures and the D record arrive, because LineLog keeps writing after a failure; the
  // harness's first-fault rule plays no part here.
  EXPECT_TRUE(outcome.done);
  EXPECT_TRUE(outcome.ending.empty()) << outcome.ending;
  EXPECT_EQ(outcome.failures, (std::vector<std::string>{"first fault", "second fault"}));
}

TEST(Checks, RunInTheOrderOfTheirRanksAndAreFoundByName) {
  const std::vector<Check>& checks = Checks();
  ASSERT_FALSE(checks.empty());
  // Ranks must strictly increase through the registry, so no two checks share one.
  for (size_t i = 1; i < checks.size(); ++i) {
    EXPECT_LT(checks[i - 1].rank, checks[i].rank) << checks[i].name;
  }
  EXPECT_STREQ(checks.front().name, "records.exports");
  ASSERT_NE(FindCheck("stress.lifecycle"), nullptr);
  EXPECT_EQ(FindCheck("stress.lifecycle")->level, kLevelStress);
  // A group name alone is not a check: FindCheck needs the full name.
  EXPECT_EQ(FindCheck("stress"), nullptr);
}

TEST(Values, TokenValuesReachEveryKindOfAwkwardNumber) {
  Random random(42);
  bool nan = false, infinite = false, negativeZero = false, subnormal = false, huge = false;
  for (int i = 0; i < 20000; ++i) {
    const double v = TokenValue(random);
    nan |= std::isnan(v);
    infinite |= std::isinf(v);
    negativeZero |= v == 0.0 && std::signbit(v);
    subnormal |= std::fpclassify(v) == FP_SUBNORMAL;
    // Huge means finite and larger than 2^32 in magnitude.
    huge |= std::isfinite(v) && std::fabs(v) > 4294967296.0;
  }
  EXPECT_TRUE(nan && infinite && negativeZero && subnormal && huge);
}

TEST(World, TheDimmerCarriesTheNameOfItsSoundFile) {
  std::string why;
  auto library = ModuleLibrary::Open(kModules / ModuleLibrary::FileName("dimmer"), why);
  ASSERT_NE(library, nullptr) << why;
  EXPECT_EQ(SoundFileNames(ModuleImage::Of(*library)), std::vector<std::string>{"click.wav"});
  library = ModuleLibrary::Open(kModules / ModuleLibrary::FileName("levelset"), why);
  ASSERT_NE(library, nullptr) << why;
  EXPECT_TRUE(SoundFileNames(ModuleImage::Of(*library)).empty());
}

TEST(World, GoodWaveFilesAreRiffWave) {
  Random random(7);
  for (int i = 0; i < 50; ++i) {
    const WaveFile file = MakeGoodWaveFile(random);
    ASSERT_GE(file.bytes.size(), 44u);
    EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(file.bytes.begin() + 8, file.bytes.begin() + 16), "WAVEfmt ");
    // The RIFF size is a little-endian 32-bit field at bytes 4 to 7 that counts every byte after
    // the first 8.
    const uint32_t riffSize = file.bytes[4] | file.bytes[5] << 8 | file.bytes[6] << 16 |
                              static_cast<uint32_t>(file.bytes[7]) << 24;
    EXPECT_EQ(riffSize + 8, file.bytes.size());
  }
}

}  // namespace
}  // namespace bench::validate
