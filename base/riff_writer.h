// RIFF files made in memory: chunks as given, a pad byte after an odd size,
// and sizes that may claim more than a chunk holds (for broken files on
// purpose). The bench's sound mix, the validator's sound files and the
// tests' fixtures are all written here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace riff {

using Bytes = std::vector<uint8_t>;

// `bytes` little-endian bytes of `value`.
inline void PutLe(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A four-character code, padded with spaces.
inline void PutId(Bytes& out, std::string_view id) {
  for (size_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(i < id.size() ? id[i] : ' '));
}

struct Chunk {
  std::string id;
  Bytes data;
  std::optional<uint32_t> claimedSize = std::nullopt;  // the size field, when not the data's
};

// A chunk's bytes: id, size, data and a pad byte after an odd size.
inline Bytes ChunkBytes(const Chunk& chunk) {
  Bytes out;
  out.reserve(8 + chunk.data.size() + 1);
  PutId(out, chunk.id);
  PutLe(out, chunk.claimedSize.value_or(static_cast<uint32_t>(chunk.data.size())), 4);
  out.insert(out.end(), chunk.data.begin(), chunk.data.end());
  if (chunk.data.size() % 2 == 1) out.push_back(0);
  return out;
}

// A "RIFF" chunk of the form type holding the chunks.
inline Bytes Riff(std::string_view formType, const std::vector<Chunk>& chunks) {
  Bytes body;
  PutId(body, formType);
  for (const Chunk& chunk : chunks) {
    const Bytes bytes = ChunkBytes(chunk);
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  return ChunkBytes({"RIFF", std::move(body)});
}

// The format of PCM samples, as a "fmt " chunk gives it.
struct PcmFormat {
  uint16_t channels = 1;
  uint32_t samplesPerSecond = 22050;
  uint16_t bitsPerSample = 16;
  bool extraSize = false;  // the 18-byte form, with its extra-size field
  uint16_t tag = 1;        // 1: PCM
};

// The data of a "fmt " chunk: 16 bytes, or 18 with the extra-size field.
inline Bytes FormatData(const PcmFormat& f) {
  Bytes out;
  const auto align = static_cast<uint16_t>(f.channels * f.bitsPerSample / 8);
  PutLe(out, f.tag, 2);
  PutLe(out, f.channels, 2);
  PutLe(out, f.samplesPerSecond, 4);
  PutLe(out, f.samplesPerSecond * align, 4);
  PutLe(out, align, 2);
  PutLe(out, f.bitsPerSample, 2);
  if (f.extraSize) PutLe(out, 0, 2);
  return out;
}

// A RIFF "WAVE" file of the samples: a format chunk, then the data chunk.
inline Bytes WaveFile(const PcmFormat& format, Bytes samples) {
  return Riff("WAVE", {{"fmt ", FormatData(format)}, {"data", std::move(samples)}});
}

}  // namespace riff
