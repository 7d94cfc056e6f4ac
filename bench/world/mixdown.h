// What a user would have heard: every sound the gauges played, laid on the
// host's clock and mixed into one WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bench/io/files.h"
#include "platform/host_world.h"

namespace bench {

class Mixdown {
 public:
  // A mix held whole in memory (WaveFile gives its bytes).
  Mixdown() = default;
  // A mix streamed into `out` as the clock passes (Pass): only the sounds
  // still playing are held, so a run of any length takes the memory of its
  // longest sound. Finish writes the rest and the header.
  explicit Mixdown(io::OutputFile& out) : out_(&out) {}

  // The mix takes the format of the first sound (PCM, 8 or 16 bits, one or
  // two channels); later sounds of another format are converted to it.
  // Overlapping sounds add up and clip at the format's limits.
  void Add(const platform::PlayedSound& sound, double startSeconds);

  // The host's clock has passed `seconds`: no sound starts before it any
  // more. A streamed mix writes out what lies before it. Never throws (a
  // sound may start inside a gauge's call); a failed write stays the
  // output's error.
  void Pass(double seconds);
  // A streamed mix: writes the rest and the header. Throws io::FileError.
  void Finish();

  // The mix as the bytes of a RIFF "WAVE" file; with nothing played, an empty
  // 22050 Hz mono 16-bit one. For a mix held in memory.
  std::vector<uint8_t> WaveFile() const;
  // Writes it; throws std::runtime_error naming the file on failure.
  void Write(const std::filesystem::path& file) const;

  uint16_t channels() const { return channels_; }
  uint32_t samplesPerSecond() const { return samplesPerSecond_; }
  uint16_t bitsPerSample() const { return bitsPerSample_; }
  // Sample frames in the mix, written out or held.
  size_t frames() const { return static_cast<size_t>(written_) + mix_.size() / channels_; }

 private:
  bool formatTaken_ = false;
  uint16_t channels_ = 1;
  uint32_t samplesPerSecond_ = 22050;
  uint16_t bitsPerSample_ = 16;
  // Writes the first `frames` frames held and drops them.
  void WriteOut(size_t frames);

  io::OutputFile* out_ = nullptr;
  uint64_t written_ = 0;      // frames written out; mix_ starts after them
  bool headerWritten_ = false;
  std::vector<int32_t> mix_;  // interleaved, on a 16-bit scale, unclipped
};

}  // namespace bench
