// The files a run reads and writes: errors that name the file and the
// system's reason, outputs as they are made, inputs never overwritten.
#include "bench/io/files.h"

#include <gtest/gtest.h>

#include <fstream>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace bench::io {
namespace {

// Each test gets its own folder in the system's temporary directory, named by the run's random
// seed and the test's name, so tests never share files.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("io_test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears anything an earlier run left under the same name.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path Make(const std::string& name, const std::string& text) {
    // Binary mode puts the text on disk byte for byte.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  static std::string Text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path dir_;
};

TEST_F(Files, ReadErrorsNameTheFileAndTheReason) {
  struct Case {
    std::filesystem::path file;
    std::string says;
  } cases[] = {
      {dir_ / "missing.bench", "missing.bench: No such file or directory"},
      {dir_, ": it is a folder, not a file"},
  };
  for (const Case& c : cases) {
    try {
      ReadFile(c.file);
      // Reached only when ReadFile returned instead of throwing.
      ADD_FAILURE() << c.file;
    } catch (const FileError& error) {
      EXPECT_NE(std::string(error.what()).find("cannot read " + c.file.string()), std::string::npos)
          << error.what();
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
  const auto big = Make("big", std::string(2000, 'x'));
  // The limit is inclusive: 2000 bytes fail at a limit of 1000 and pass at exactly 2000, since the
  // check is size greater than limit.
  EXPECT_THROW(ReadFile(big, 1000), FileError);
  EXPECT_EQ(ReadFile(big, 2000).size(), 2000u);
}

TEST_F(Files, TheByteOrderMarkIsDroppedOnlyAtTheStart) {
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBFpanel levelset"), "panel levelset");
  EXPECT_EQ(WithoutByteOrderMark("panel \xEF\xBB\xBF"), "panel \xEF\xBB\xBF");
  // Two bytes of the mark are not the mark and are kept.
  EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
}

#if !defined(_WIN32)
TEST_F(Files, AFailedWriteIsKeptWithTheReasonAndCloseThrowsIt) {
  // On Linux /dev/full opens, but every write to it fails with ENOSPC.
  OutputFile out("/dev/full");
  // The 100001 bytes exceed half the buffer, so they are written at once and the failure is seen
  // before Close.
  out.stream() << std::string(100000, 'x') << '\n';  // more than the buffer: written at once
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.stream().good());
  EXPECT_EQ(out.error(), "cannot write /dev/full: No space left on device");
  try {
    out.Close();
    ADD_FAILURE() << "Close did not throw";
  } catch (const FileError& error) {
    EXPECT_STREQ(error.what(), "cannot write /dev/full: No space left on device");
  }
  // A small write fails when it is flushed, no later than at Close.
  OutputFile small("/dev/full");
  // Seven bytes fit in the buffer, so the failure first appears when Close flushes them.
  small.Write("a line\n");
  EXPECT_THROW(small.Close(), FileError);
}

TEST_F(Files, HeldLinesGoOutWholeForACrashReport) {
  const auto file = dir_ / "trace";
  {
    OutputFile out(file);
    // The unfinished "value lev" is held back; only the two complete lines may go out.
    out.Write("> frame\nvalue levelset 1 x 1\nvalue lev");
    out.WriteHeldLines();
    EXPECT_EQ(Text(file), "> frame\nvalue levelset 1 x 1\n");
    // What a crash report wrote is not written again.
    out.WriteHeldLines();
    EXPECT_EQ(Text(file), "> frame\nvalue levelset 1 x 1\n");
  }
}
#endif

TEST_F(Files, WritesAsMadeAndPatchesAHeaderLast) {
  const auto file = dir_ / "mix.wav";
  OutputFile out(file);
  // "HEAD" and "body" are still held; WriteAt flushes them, replaces the first four bytes, and
  // seeks back to byte 8 so "!" is appended.
  out.Write("HEAD");
  out.Write("body");
  ASSERT_TRUE(out.WriteAt(0, "head"));
  out.Write("!");
  out.Close();
  EXPECT_EQ(Text(file), "headbody!");
}

TEST_F(Files, AnOutputThatIsAnInputIsRefused) {
  const auto script = Make("x.bench", "panel levelset\n");
  const auto layout = Make("panel.cfg", "[Window00]\n");
  Inputs inputs;
  inputs.Add(script, "the script");
  inputs.Add(layout, "the panel layout");
  // Add ignores "-", so "-" as an output below is allowed.
  inputs.Add("-", "the script");  // standard input is no file to refuse
  // Refused are the script, the script under a "." spelling, the layout, and the test folder
  // itself as a folder.
  std::vector<std::filesystem::path> refused = {script, dir_ / "." / "x.bench", layout, dir_};
#if !defined(_WIN32)
  std::filesystem::create_symlink(script, dir_ / "link.bench");
  refused.push_back(dir_ / "link.bench");
#endif
  for (const auto& output : refused) {
    EXPECT_THROW(inputs.CheckOutput(output), FileError) << output;
  }
  try {
    // Checks the exact wording, including the description given to Add.
    inputs.CheckOutput(script);
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "will not write " + script.string() + ": it is the script of this run, which would be lost");
  }
  EXPECT_NO_THROW(inputs.CheckOutput(dir_ / "x.trace"));
  EXPECT_NO_THROW(inputs.CheckOutput("-"));
  // CheckOutput only looks; the script is untouched.
  EXPECT_EQ(Text(script), "panel levelset\n");
}

}  // namespace
}  // namespace bench::io
