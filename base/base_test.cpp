// The number forms, the case folding and the RIFF writer.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "base/base64.h"
#include "base/format.h"
#include "base/no_case.h"
#include "base/riff_writer.h"

namespace {

// The cases include negative zero, the smallest subnormal, and NaN of either sign. Real tests for
// NaN before formatting, so both signs must read "nan".
TEST(Real, PrintsLikePercent17gOnEveryPlatform) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {304.8, "304.80000000000001"}, {1.0, "1"}, {-0.0, "-0"},
      {1e300, "1.0000000000000001e+300"}, {1e-5, "1.0000000000000001e-05"}, {12340.0, "12340"},
      {5e-324, "4.9406564584124654e-324"}, {kNaN, "nan"}, {-kNaN, "nan"}, {kInf, "inf"},
      {-kInf, "-inf"},
  };
  // Each case names its expected text, so a failure shows which value printed differently.
  for (const auto& c : cases) EXPECT_EQ(base::Real(c.value), c.text);
}

// Six significant digits: 123456.7 rounds to 123457, and 1e6 switches to exponent form.
TEST(Number, PrintsLikePercentG) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {{1500.0, "1500"}, {0.25, "0.25"}, {-2000.0, "-2000"}, {1e6, "1e+06"},
               {123456.7, "123457"}, {304.8, "304.8"}, {1e-5, "1e-05"}, {-0.0, "-0"},
               {kInf, "inf"}, {-kInf, "-inf"}};
  for (const auto& c : cases) EXPECT_EQ(base::Number(c.value), c.text);
}

TEST(Base64, EncodesTheStandardsVectorsAndEveryByte) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    const std::string_view bytes = c.bytes;
    EXPECT_EQ(base::Base64({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), c.text);
  }
  // Bytes above 0x7f must reach the top digits of the alphabet, '+' and '/'.
  const uint8_t high[] = {0xff, 0xfe, 0x00, 0xfb, 0xef};
  EXPECT_EQ(base::Base64(high), "//4A++8=");
}

TEST(Hex, HasNoLeadingZerosUnlessAWidthIsAsked) {
  EXPECT_EQ(base::Hex(0), "0x0");
  EXPECT_EQ(base::Hex(0x89abcdefu), "0x89abcdef");
  EXPECT_EQ(base::Hex(0xffffffffffffffffull), "0xffffffffffffffff");
  // With a width, leading zeros fill to exactly that many digits.
  EXPECT_EQ(base::Hex(0x2a, 8), "0x0000002a");
  EXPECT_EQ(base::Hex(0xfffffffbu, 8), "0xfffffffb");
  // Read little-endian, the last byte, 1, is the highest. The long run of zero bytes below it must
  // still print as zero digits, while zeros above the highest set digit are dropped.
  const uint8_t wide[] = {0x06, 0x00, 0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(base::HexLittleEndian(wide), "0x100000000000000000040000006");
  const uint8_t zero[] = {0, 0, 0, 0};
  // When every digit is zero, the lowest nibble is still printed.
  EXPECT_EQ(base::HexLittleEndian(zero), "0x0");
}

TEST(NoCase, ComparesAndOrdersNamesTheWindowsWay) {
  EXPECT_TRUE(base::SameNoCase("FS98MAIN", "fs98Main"));
  EXPECT_FALSE(base::SameNoCase("click.wav", "click.wa"));
  EXPECT_FALSE(base::SameNoCase("a\xc4", "A\xe4"));  // only ASCII letters fold
  EXPECT_TRUE(base::EndsWithNoCase("CLICK.WAV", ".wav"));
  EXPECT_FALSE(base::EndsWithNoCase("wav", ".wav"));
  // LessNoCase treats keys that differ only in case as equal. The second assignment therefore
  // overwrites the first, leaving two keys, and a lookup in another case finds value 2.
  std::map<std::string, int, base::LessNoCase> values;
  values["PlayerName"] = 1;
  values["PLAYERNAME"] = 2;
  values["path"] = 3;
  EXPECT_EQ(values.size(), 2u);
  EXPECT_EQ(values.at("playername"), 2);
}

TEST(Riff, PadsOddChunksAndKeepsAClaimedSize) {
  const riff::Bytes odd = riff::ChunkBytes({"LIST", {1, 2, 3}});
  // Three data bytes are an odd size, so a zero pad follows, while the size field still says 3.
  EXPECT_EQ(odd, (riff::Bytes{'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0}));
  // The claimed size goes into the size field little-endian. The two data bytes are even, so no
  // pad is added.
  const riff::Bytes claimed = riff::ChunkBytes({"data", {9, 9}, 0x10000000u});
  EXPECT_EQ(claimed, (riff::Bytes{'d', 'a', 't', 'a', 0, 0, 0, 0x10, 9, 9}));
  const riff::Bytes wave = riff::WaveFile({.channels = 2, .samplesPerSecond = 11025,
                                           .bitsPerSample = 8},
                                          {1, 2, 3});
  // 12 bytes of RIFF header and form type, 24 for the fmt chunk, 8 for the data header, then 3
  // samples and the pad.
  ASSERT_EQ(wave.size(), 44u + 4u);  // 3 samples and a pad byte
  EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
  EXPECT_EQ(wave[4] | wave[5] << 8, 40);  // everything after the size field
  EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(wave[22], 2);                   // channels
  EXPECT_EQ(wave[28] | wave[29] << 8, 22050 & 0xffff);  // bytes a second: 11025 x 2
  // Block align is 2 channels times 8 bits, divided by 8.
  EXPECT_EQ(wave[32], 2);                   // block align
  EXPECT_EQ(wave[40], 3);                   // data size
}

}  // namespace
