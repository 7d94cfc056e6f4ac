#include "bench/world/mixdown.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/riff_writer.h"

namespace bench {

namespace {

bool Mixable(const platform::PlayedSound& s) {
  return s.channels >= 1 && s.channels <= 2 && (s.bitsPerSample == 8 || s.bitsPerSample == 16) &&
         s.samplesPerSecond > 0 && s.blockAlign == s.channels * s.bitsPerSample / 8;
}

// One sample of a sound on a 16-bit scale: 8-bit samples are unsigned.
int32_t Sample(const platform::PlayedSound& s, size_t frame, uint16_t channel) {
  const size_t at = frame * s.blockAlign + channel * (s.bitsPerSample / 8u);
  if (s.bitsPerSample == 8) return (static_cast<int32_t>(s.data[at]) - 128) * 256;
  return static_cast<int16_t>(static_cast<uint16_t>(s.data[at] | s.data[at + 1] << 8));
}

}  // namespace

void Mixdown::Add(const platform::PlayedSound& sound, double startSeconds) {
  if (!Mixable(sound) || sound.data == nullptr) return;
  if (!formatTaken_) {
    formatTaken_ = true;
    channels_ = sound.channels;
    samplesPerSecond_ = sound.samplesPerSecond;
    bitsPerSample_ = sound.bitsPerSample;
  }
  // A streamed mix writes out what lies before the sound, the silence
  // since the last one included, never holding it.
  if (out_ != nullptr) {
    const int64_t at = std::llround(std::max(0.0, startSeconds) * samplesPerSecond_);
    if (at > static_cast<int64_t>(written_)) WriteOut(static_cast<size_t>(at - static_cast<int64_t>(written_)));
  }
  const size_t soundFrames = sound.bytes / sound.blockAlign;
  // Each frame of the mix takes the sound's frame at the same moment.
  const size_t frames = static_cast<size_t>(uint64_t{soundFrames} * samplesPerSecond_ /
                                            sound.samplesPerSecond);
  const auto start = static_cast<size_t>(
      std::max<int64_t>(0, std::llround(std::max(0.0, startSeconds) * samplesPerSecond_) -
                               static_cast<int64_t>(written_)));
  if (mix_.size() < (start + frames) * channels_) mix_.resize((start + frames) * channels_, 0);
  for (size_t i = 0; i < frames; ++i) {
    const size_t from = static_cast<size_t>(uint64_t{i} * sound.samplesPerSecond /
                                            samplesPerSecond_);
    int32_t* out = &mix_[(start + i) * channels_];
    if (sound.channels == channels_) {
      for (uint16_t c = 0; c < channels_; ++c) out[c] += Sample(sound, from, c);
    } else if (sound.channels == 1) {
      for (uint16_t c = 0; c < channels_; ++c) out[c] += Sample(sound, from, 0);
    } else {
      out[0] += (Sample(sound, from, 0) + Sample(sound, from, 1)) / 2;
    }
  }
}

namespace {

// Samples clipped to the mix's format, as the file holds them.
riff::Bytes Clipped(const int32_t* values, size_t count, uint16_t bitsPerSample) {
  riff::Bytes samples;
  samples.reserve(count * (bitsPerSample / 8u));
  for (size_t i = 0; i < count; ++i) {
    const int32_t clipped = std::clamp(values[i], -32768, 32767);
    if (bitsPerSample == 8) {
      riff::PutLe(samples, static_cast<uint32_t>((clipped >> 8) + 128), 1);
    } else {
      riff::PutLe(samples, static_cast<uint16_t>(static_cast<int16_t>(clipped)), 2);
    }
  }
  return samples;
}

std::string_view Text(const riff::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::vector<uint8_t> Mixdown::WaveFile() const {
  return riff::WaveFile({.channels = channels_, .samplesPerSecond = samplesPerSecond_,
                         .bitsPerSample = bitsPerSample_},
                        Clipped(mix_.data(), mix_.size(), bitsPerSample_));
}

void Mixdown::WriteOut(size_t frames) {
  if (frames == 0) return;
  if (!headerWritten_) {
    // The sizes are not known yet: Finish writes the header again.
    const riff::Bytes header = riff::WaveFile(
        {.channels = channels_, .samplesPerSecond = samplesPerSecond_, .bitsPerSample = bitsPerSample_},
        {});
    out_->Write(Text(header));
    headerWritten_ = true;
  }
  // Silence before a sound is written in pieces, never held whole.
  constexpr size_t kPiece = 1 << 16;
  for (size_t done = 0; done < frames;) {
    const size_t n = std::min(kPiece, frames - done);
    const size_t held = std::min(n * channels_, mix_.size() - std::min(mix_.size(), done * channels_));
    std::vector<int32_t> piece(n * channels_, 0);
    if (held > 0) std::copy_n(mix_.begin() + static_cast<ptrdiff_t>(done * channels_), held, piece.begin());
    out_->Write(Text(Clipped(piece.data(), piece.size(), bitsPerSample_)));
    done += n;
  }
  mix_.erase(mix_.begin(), mix_.begin() + static_cast<ptrdiff_t>(std::min(mix_.size(), frames * channels_)));
  written_ += frames;
}

void Mixdown::Pass(double seconds) {
  // Until the first sound gives the mix its format, nothing can be written.
  if (out_ == nullptr || !formatTaken_) return;
  // The mix ends where its last sound ends: only sound held is written
  // here, the silence up to a later sound when that sound starts.
  const int64_t now = std::llround(std::max(0.0, seconds) * samplesPerSecond_);
  const auto held = static_cast<int64_t>(mix_.size() / channels_);
  const int64_t final = std::min(now - static_cast<int64_t>(written_), held);
  if (final > 0) WriteOut(static_cast<size_t>(final));
}

void Mixdown::Finish() {
  if (out_ == nullptr) return;
  WriteOut(mix_.size() / channels_);
  const uint64_t dataBytes = written_ * channels_ * (bitsPerSample_ / 8u);
  constexpr uint64_t kMostData = 0xFFFFFFFFull - 64;
  if (dataBytes > kMostData) {
    throw io::FileError("cannot write " + out_->name() + ": the mix of " +
                        std::to_string(dataBytes) + " bytes is larger than a WAV file can hold");
  }
  riff::Bytes header = riff::WaveFile(
      {.channels = channels_, .samplesPerSecond = samplesPerSecond_, .bitsPerSample = bitsPerSample_},
      {});
  // The data chunk's size, and the RIFF chunk's, with a pad byte after an odd size.
  const auto data = static_cast<uint32_t>(dataBytes);
  const auto pad = static_cast<uint32_t>(data % 2);
  for (int i = 0; i < 4; ++i) {
    header[4 + static_cast<size_t>(i)] = static_cast<uint8_t>((header.size() - 8 + data + pad) >> (8 * i));
    header[header.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(data >> (8 * i));
  }
  if (!headerWritten_) {
    out_->Write(Text(header));
  } else {
    if (pad != 0) out_->Write(std::string_view("\0", 1));
    out_->WriteAt(0, Text(header));
  }
  out_->Close();
}

void Mixdown::Write(const std::filesystem::path& file) const {
  const std::vector<uint8_t> bytes = WaveFile();
  io::WriteFile(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace bench
