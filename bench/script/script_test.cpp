/*
 * Tests the script reader in script.h: splitting lines into words, the integer, cell and real
 * number forms, parsing whole scripts into commands, the lines that syntax errors name, and
 * finding the files of soundfile lines. Each test feeds literal text to one function and compares
 * what comes back; the tables stream the case's word or script into a failed check so the failing
 * case is named.
 */
#include "bench/script/script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace bench {
namespace {

TEST(ScriptWords, StringsKeepTheirRawFormAndCommentsEndTheLine) {
  auto words = SplitWords(R"(registry path "C:\FS\" \"q\\" # note "x")", 1);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[2].raw, R"("C:\FS\" \"q\\")");
  EXPECT_EQ(words[2].text, R"(C:\FS" "q\)");
  EXPECT_TRUE(words[2].quoted);

  // Inside a string, `#` is text and starts no comment.
  words = SplitWords(R"(registry x "a # b")", 1);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[2].text, "a # b");
  // Tabs separate words like spaces, and `#` ends the line even with no space before it, leaving
  // "frame" and "3".
  EXPECT_EQ(SplitWords("\tframe\t 3#comment", 1).size(), 2u);
  // An empty string is still a word, with empty text.
  EXPECT_EQ(SplitWords(R"(registry x "")", 1)[2].text, "");
}

// A sign may precede hex, but the value must fit a signed 32-bit integer: 0xffffffff is refused
// here though ParseCell32 takes it.
TEST(ScriptNumbers, IntegersAreDecimalOrHexAndFit32Bits) {
  struct Case {
    const char* word;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},          {"-5", true, -5},          {"+7", true, 7},
      {"0x10", true, 16},      {"-0x10", true, -16},      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN}, {"0x7fffffff", true, INT32_MAX},
      {"2147483648", false, 0}, {"0xffffffff", false, 0}, {"1.0", false, 0},
      {"", false, 0},          {"0x", false, 0},          {"12a", false, 0},
      {"--1", false, 0},       {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(ParseInt32(c.word, value), c.ok) << c.word;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.word;
    }
  }
}

// Lowercase "inf" with or without a sign is taken, but "infinity", "NaN" and "-nan" are refused,
// and 1e999 fails because it overflows a double.
TEST(ScriptNumbers, RealsTakeTheCFormsAndTheThreeWords) {
  struct Case {
    const char* word;
    bool ok;
    double value;
  } cases[] = {
      {"304.8", true, 304.8}, {"-5", true, -5.0},   {"1e300", true, 1e300},
      {".5", true, 0.5},      {"+2", true, 2.0},    {"0x1.8p1", true, 3.0},
      {"-0x10", true, -16.0}, {"inf", true, INFINITY}, {"+inf", true, INFINITY},
      {"-inf", true, -INFINITY}, {"infinity", false, 0}, {"NaN", false, 0},
      {"-nan", false, 0},     {"1e999", false, 0},  {"abc", false, 0},
      {"1.0.0", false, 0},    {"", false, 0},       {"+-1", false, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(ParseReal(c.word, value), c.ok) << c.word;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.word;
    }
  }
  // NaN is checked apart from the table because it never compares equal to itself, so EXPECT_EQ
  // could not match it.
  double value = 0;
  ASSERT_TRUE(ParseReal("nan", value));
  EXPECT_TRUE(std::isnan(value));
}

TEST(ScriptParse, CommandsCarryTheirArgumentsAndEcho) {
  auto commands = ParseScript(
      "panel guidepanel levelset  # the panel\n"
      "\n"
      "token 73 304.8\n"
      "click levelset 61 4\n"
      "expect   key guidepanel 0x1 0\n"
      "registry path \"$HOSTDIR\"\n"
      "registry PlayerName -\n"
      "frame\n");
  ASSERT_EQ(commands.size(), 7u);
  // The echo drops the comment and joins the words with single spaces.
  EXPECT_EQ(commands[0].echo, "> panel guidepanel levelset");
  EXPECT_EQ(commands[0].gauges.size(), 2u);
  EXPECT_EQ(commands[1].numbers[0], 73);
  EXPECT_EQ(commands[1].real, 304.8);
  EXPECT_EQ(commands[1].line, 3);
  // For expect, the text is the rest of the line after the verb, its runs of spaces collapsed to
  // one.
  EXPECT_EQ(commands[3].text, "key guidepanel 0x1 0");
  // The echo keeps a string as written, quotes included and $HOSTDIR not expanded.
  EXPECT_EQ(commands[4].echo, "> registry path \"$HOSTDIR\"");
  // A registry value of `-` sets the delete flag.
  EXPECT_TRUE(commands[5].flag);
  // A bare `frame` counts one frame.
  EXPECT_EQ(commands[6].numbers[0], 1);
}

// A check needs a command before it that is not itself a check. The case where `check shown` comes
// first fails on the expect after it.
TEST(ScriptParse, SyntaxErrorsNameTheirLine) {
  struct Case {
    const char* script;
    int line;
    const char* says;
  } cases[] = {
      {"frame\nfly levelset\n", 2, "unknown command"},
      {"load nosuchgauge\n", 1, "unknown gauge"},
      {"frame\n\nclick levelset 1\n", 3, "takes 3 arguments"},
      {"token 73 abc\n", 1, "not a real number"},
      {"area levelset 0\n", 1, "numbered from 1"},
      {"registry path \"open\n", 1, "unterminated string"},
      {"registry path x\"y\"\n", 1, "whole word"},
      {"expect key levelset 0x1 0\n", 1, "no command before it"},
      {"check shown levelset 1\nexpect > frame\n", 2, "no command before it"},
      {"panel levelset levelset\n", 1, "twice"},
      {"frame -1\n", 1, "negative"},
      {"window maybe\n", 1, "on or off"},
      {"poke \"Alt_Sel\" 3\n", 1, "bare word"},
      {"soundfile ../x.wav x.wav\n", 1, "plain file name"},
      {"check var Alt_Sel\n", 1, "check var takes"},
  };
  for (const Case& c : cases) {
    try {
      ParseScript(c.script);
      ADD_FAILURE() << "no error for: " << c.script;
    } catch (const ScriptError& error) {
      EXPECT_EQ(error.line(), c.line) << c.script;
      // Only part of the message is matched, so the wording around it may change.
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
          << c.script << " said: " << error.what();
    }
  }
}

// The files a run reads besides the script: every soundfile line's, also
// when another line is bad (the run must still not write over them before
// the runner reports that line).
TEST(ScriptSoundFiles, EverySoundfileLineIsFoundWhateverElseTheScriptHolds) {
  // A byte order mark and a trailing CR are ignored. An unterminated string spoils only its own
  // line. A soundfile line that is commented out, or has too few or too many words, yields no
  // file.
  struct Case {
    const char* script;
    std::vector<std::string> files;
  } cases[] = {
      {"", {}},
      {"soundfile a.wav sounds/click.wav\nframe\nsoundfile b.wav \"with space.wav\"\n",
       {"sounds/click.wav", "with space.wav"}},
      {"\xEF\xBB\xBFsoundfile a.wav first.wav\n", {"first.wav"}},
      {"frame nonsense \"open\nsoundfile a.wav kept.wav  # after a bad line\n", {"kept.wav"}},
      {"# soundfile a.wav commented.wav\nsoundfile a.wav\nsoundfile a.wav x.wav extra\n", {}},
      {"soundfile a.wav $HOSTDIR/host.wav\r\n", {"$HOSTDIR/host.wav"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SoundFiles(c.script), c.files) << c.script;
}

// A negative decimal down to -2^31 gives its two's-complement bits, so -5 reads as 0xfffffffb, the
// same as 4294967291. A minus sign before hex is refused.
TEST(ScriptNumbers, ACellOf32BitsReadsInEveryFormTheTracePrintsOrAUserWrites) {
  struct Case {
    const char* word;
    bool ok;
    uint32_t bits;
  } cases[] = {
      {"12000", true, 12000},           {"0x2ee0", true, 12000},       {"0x00002ee0", true, 12000},
      {"-5", true, 0xfffffffbu},        {"0xfffffffb", true, 0xfffffffbu}, {"4294967291", true, 0xfffffffbu},
      {"0x55555555", true, 0x55555555u}, {"-2147483648", true, 0x80000000u}, {"+0x10", true, 16},
      {"4294967296", false, 0},         {"0x100000000", false, 0},     {"-2147483649", false, 0},
      {"12k", false, 0},                {"", false, 0},                {"-0xfffffffb", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t bits = 0;
    EXPECT_EQ(ParseCell32(c.word, bits), c.ok) << c.word;
    if (c.ok) {
      EXPECT_EQ(bits, c.bits) << c.word;
    }
  }
}

TEST(ScriptParse, CheckVarTakesANumberAndAByteOrderMarkIsNoPartOfTheFirstLine) {
  // 0x2ee0 is 12000; the echo keeps the hex as written.
  const auto commands = ParseScript("\xEF\xBB\xBF" "extvar Alt_Sel\r\ncheck var Alt_Sel 0x2ee0\r\n");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].echo, "> extvar Alt_Sel");
  EXPECT_EQ(commands[1].numbers[0], 12000);
  EXPECT_EQ(commands[1].echo, "> check var Alt_Sel 0x2ee0");
  try {
    ParseScript("extvar A\ncheck var A twelve\n");
    ADD_FAILURE() << "check var took a word";
  } catch (const ScriptError& error) {
    EXPECT_EQ(error.line(), 2);
    // Here the whole message is compared, not a part of it.
    EXPECT_STREQ(error.what(), "the value 'twelve' is not an integer of 32 bits");
  }
}

}  // namespace
}  // namespace bench
