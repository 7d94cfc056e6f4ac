/*
 * Builds the inputs a validated module meets and changes them between checks. SoundFileNames scans
 * the module's read-only data for bare ".wav" names. MakeGoodWaveFile and MakeWaveFile build RIFF
 * sound files, either well formed or broken in one chosen way, each with a line saying what it is.
 * SetUpWorld opens the host's window, sets the PlayerName and path registry values and writes a
 * good file for each name. After that, each ChangeWorld call makes one random change and returns
 * its description.
 */
#include "bench/validate/world_inputs.h"

#include <algorithm>

#include "base/no_case.h"
#include "base/riff_writer.h"
#include "bench/io/files.h"

namespace bench::validate {

namespace {

// The bytes of a read-only segment. Under AddressSanitizer a module's
// constant objects are fenced by poisoned bytes; the scan reads past them
// on purpose and so is not instrumented.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
std::vector<char> SegmentBytes(uintptr_t begin, uintptr_t end) {
  // The copy goes one byte at a time through a volatile pointer, so each read is a real load of
  // the segment rather than a library copy.
  std::vector<char> bytes(end - begin);
  const volatile char* from = reinterpret_cast<const volatile char*>(begin);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = from[i];
  return bytes;
}

using riff::Bytes;
using riff::PcmFormat;

// Each byte takes one draw of random(), cut to its low 8 bits.
std::vector<uint8_t> Samples(Random& random, size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  return data;
}

// Example: 16 bits, 2 channels, 800 bytes and 44100 Hz give "a 16-bit stereo PCM sound of 800
// bytes at 44100 Hz". Any channel count other than 2 is called mono.
std::string Text(const PcmFormat& f, size_t bytes) {
  return "a " + std::to_string(f.bitsPerSample) + "-bit " + (f.channels == 2 ? "stereo" : "mono") +
         " PCM sound of " + std::to_string(bytes) + " bytes at " + std::to_string(f.samplesPerSecond) + " Hz" +
         (f.extraSize ? " with an 18-byte format chunk" : "");
}

}  // namespace

// Only segments that are neither writable nor executable are scanned.
std::vector<std::string> SoundFileNames(const ModuleImage& image) {
  std::vector<std::string> names;
  for (const ModuleSegment& segment : image.segments()) {
    if (segment.writable || segment.executable) continue;
    const std::vector<char> bytes = SegmentBytes(segment.begin, segment.end);
    std::string run;
    for (char c : bytes) {
      // A NUL ends the run. It is kept only if it has 5 to 64 characters, ends in ".wav" in any
      // case, has no backslash, slash or colon, and is not yet listed. So "click.wav" is kept,
      // while ".wav" and "snd\click.wav" are not.
      if (c == '\0') {
        if (run.size() > 4 && base::EndsWithNoCase(run, ".wav") && run.size() <= 64 &&
            run.find_first_of("\\/:") == std::string::npos &&
            std::find(names.begin(), names.end(), run) == names.end()) {
          names.push_back(run);
        }
        run.clear();
      } else if (c >= 0x20 && c < 0x7f) {
        run += c;
      } else {
        run.clear();
      }
    }
  }
  // Names appear in order of first appearance, segment by segment, each once.
  return names;
}

// Between is inclusive here: 1 to 2 channels, and 0 to 3 indexes the four rates.
WaveFile MakeGoodWaveFile(Random& random) {
  PcmFormat f;
  f.channels = static_cast<uint16_t>(Between(random, 1, 2));
  f.bitsPerSample = Chance(random, 0.5) ? 8 : 16;
  const uint32_t rates[] = {8000, 11025, 22050, 44100};
  f.samplesPerSecond = rates[Between(random, 0, 3)];
  f.extraSize = Chance(random, 0.3);
  // Bytes are whole frames. For example, stereo at 16 bits gives align 4, so 1 to 600 frames is 4
  // to 2400 bytes.
  const size_t align = f.channels * f.bitsPerSample / 8u;
  const size_t bytes = align * static_cast<size_t>(Between(random, 1, 600));
  return {riff::Riff("WAVE", {{"fmt ", riff::FormatData(f)}, {"data", Samples(random, bytes)}}),
          Text(f, bytes)};
}

// Between(0, 13) picks one of 14 cases. Cases 0 to 2 give a good file (3 in 14), and the default
// branch takes 13.
WaveFile MakeWaveFile(Random& random) {
  const PcmFormat f;
  const Bytes format = riff::FormatData(f);
  switch (Between(random, 0, 13)) {
    case 0:
    case 1:
    case 2:
      return MakeGoodWaveFile(random);
    case 3:
      return {riff::Riff("WAVE", {{"data", Samples(random, 200)}, {"fmt ", format}}),
              "a file whose data chunk comes before its format chunk"};
    case 4:
      return {riff::Riff("WAVE", {{"fmt ", format}}), "a file without a data chunk"};
    case 5:
      return {riff::Riff("WAVE", {{"data", Samples(random, 100)}}), "a file without a format chunk"};
    case 6:
      return {riff::Riff("WAVE", {{"fmt ", format}, {"data", {}}}),
              "a file whose data chunk is empty"};
    case 7: {
      // The data chunk claims more than the file holds.
      const uint32_t claims[] = {0x1000, 0x10000000u, 0x7fffffffu, 0xffffffffu};
      // The third field of the data chunk is the size its header states, so the header here states
      // more bytes than the 64 that follow.
      const uint32_t claim = claims[Between(random, 0, 3)];
      return {riff::Riff("WAVE", {{"fmt ", format}, {"data", Samples(random, 64), claim}}),
              "a file whose data chunk claims " + std::to_string(claim) + " bytes and holds 64"};
    }
    case 8: {
      // An odd-sized chunk, with its pad byte, before the sound's chunks.
      Bytes list = Samples(random, 7);
      return {riff::Riff("WAVE", {{"LIST", std::move(list)}, {"fmt ", format},
                                  {"data", Samples(random, 301)}}),
              "a file with odd-sized chunks and their pad bytes"};
    }
    case 9: {
      WaveFile good = MakeGoodWaveFile(random);
      // The new length is 0 to size minus 1, so at least one byte is lost, and 0 leaves an empty
      // file.
      good.bytes.resize(static_cast<size_t>(Between(random, 0, static_cast<int64_t>(good.bytes.size()) - 1)));
      return {good.bytes, "a file cut off after " + std::to_string(good.bytes.size()) + " bytes"};
    }
    case 10:
      // From 0 to 300 bytes, so the file may be empty.
      return {Samples(random, static_cast<size_t>(Between(random, 0, 300))), "a file of random bytes"};
    case 11:
      // The chunks are those of a sound, but the form type is not WAVE.
      return {riff::Riff("AVI ", {{"fmt ", format}, {"data", Samples(random, 100)}}),
              "a RIFF file of form AVI"};
    case 12: {
      // The ranges go past the valid values: tags 0 to 3, up to 9 channels, rates up to 400000 and
      // 0 to 33 bits, zero included.
      PcmFormat odd;
      odd.tag = static_cast<uint16_t>(Between(random, 0, 3));
      odd.channels = static_cast<uint16_t>(Between(random, 0, 9));
      odd.samplesPerSecond = static_cast<uint32_t>(Between(random, 0, 400000));
      odd.bitsPerSample = static_cast<uint16_t>(Between(random, 0, 33));
      return {riff::Riff("WAVE", {{"fmt ", riff::FormatData(odd)}, {"data", Samples(random, 100)}}),
              "a file of format tag " + std::to_string(odd.tag) + ", " +
                  std::to_string(odd.channels) + " channels, " +
                  std::to_string(odd.samplesPerSecond) + " Hz, " +
                  std::to_string(odd.bitsPerSample) + " bits"};
    }
    default: {
      // A good file with some of its bytes changed.
      WaveFile good = MakeGoodWaveFile(random);
      // Positions may repeat and a new byte may equal the old one, so the count is of writes, not
      // of differing bytes.
      const int64_t flips = Between(random, 1, 8);
      for (int64_t i = 0; i < flips; ++i) {
        good.bytes[static_cast<size_t>(Between(random, 0, static_cast<int64_t>(good.bytes.size()) - 1))] =
            static_cast<uint8_t>(random());
      }
      return {good.bytes, good.what + ", " + std::to_string(flips) + " of its bytes changed"};
    }
  }
}

namespace {

// Throws io::FileError with the system's reason when it cannot.
void WriteSound(World& world, const std::string& name, const std::vector<uint8_t>& bytes) {
  // The name comes from SoundFileNames, which rejects separators, so the file lands directly in
  // the sound folder.
  io::WriteFile(world.soundDir() / name,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// If a write throws, the files written before it stay in place.
void SetUpWorld(World& world, const std::vector<std::string>& soundNames, Random& random) {
  world.set_window(true);
  world.SetRegistryValue("PlayerName", "Validator");
  world.SetRegistryValue("path", world.HostDirText());
  for (const std::string& name : soundNames) WriteSound(world, name, MakeGoodWaveFile(random).bytes);
}

std::string ChangeWorld(World& world, const std::vector<std::string>& soundNames, Random& random) {
  // pick runs from 0 to 99. Values 0 to 19 toggle the window, 20 to 29 set or delete PlayerName
  // and 30 to 49 change path. Values 50 to 99 change a sound file, or change path when there are
  // no names.
  const int64_t pick = Between(random, 0, 99);
  if (pick < 20) {
    world.set_window(!world.window());
    return world.window() ? "the host's main window opens" : "the host's main window closes";
  }
  if (pick < 30) {
    if (world.RegistryValue("PlayerName")) {
      world.DeleteRegistryValue("PlayerName");
      return "the registry value PlayerName goes away";
    }
    world.SetRegistryValue("PlayerName", "Validator");
    return "the registry value PlayerName is set";
  }
  if (pick < 50 || soundNames.empty()) {
    const std::string folder = world.HostDirText();
    // The choices are the host folder, the folder with a trailing backslash, empty, 240 to 262
    // x's, 300 p's, and a fixed unrelated folder.
    const std::string paths[] = {folder,
                                 folder + "\\",
                                 "",
                                 // around the 260 bytes of the folder block
                                 std::string(static_cast<size_t>(Between(random, 240, 262)), 'x'),
                                 std::string(300, 'p'),
                                 "C:\\nowhere\\at\\all"};
    // Index 6 has no path and deletes the value instead, so each of the 7 outcomes has one chance
    // in 7.
    const size_t which = static_cast<size_t>(Between(random, 0, 6));
    if (which == 6) {
      world.DeleteRegistryValue("path");
      return "the registry value path goes away";
    }
    world.SetRegistryValue("path", paths[which]);
    // Example: index 2 gives "becomes 0 characters long". Only indexes 0 and 1 are marked as the
    // host's folder.
    return "the registry value path becomes " + std::to_string(paths[which].size()) +
           " characters long" + (which <= 1 ? " (the host's folder)" : "");
  }
  // Every listed name is equally likely.
  const std::string& name = soundNames[static_cast<size_t>(Between(random, 0, static_cast<int64_t>(soundNames.size()) - 1))];
  if (Chance(random, 0.1)) {
    // A failed remove is ignored, so removing a file that is already gone still returns this line.
    std::error_code ignored;
    std::filesystem::remove(world.soundDir() / name, ignored);
    return "the sound file " + name + " goes away";
  }
  // MakeWaveFile may also yield a good file, so an overwrite does not always break the sound.
  const WaveFile file = MakeWaveFile(random);
  WriteSound(world, name, file.bytes);
  return "the sound file " + name + " becomes " + file.what;
}

}  // namespace bench::validate
