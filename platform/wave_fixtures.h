// Small RIFF "WAVE" files for tests, made in memory with the RIFF writer
// (base/riff_writer.h), and the samples of a click and a ramp.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/riff_writer.h"

namespace wavefix {

using riff::Bytes;
using riff::Chunk;
using riff::ChunkBytes;
using riff::PutLe;
using riff::Riff;

// The data of a PCM "fmt " chunk: 16 bytes, or 18 with the extra-size field.
inline Bytes PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits, bool extraSize = false,
                       uint16_t tag = 1) {
  return riff::FormatData({channels, rate, bits, extraSize, tag});
}

// A panel switch's click, 16-bit: a sharp tick and a short damped ring.
inline Bytes ClickSamples16(uint32_t frames, uint32_t rate = 22050) {
  Bytes out;
  uint32_t noise = 12345;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    noise = noise * 1103515245u + 12345u;
    const double grit = (static_cast<double>((noise >> 16) & 0x7fff) / 16384.0 - 1.0);
    const double value = 0.7 * std::exp(-t * 900.0) * grit +
                         0.5 * std::exp(-t * 180.0) * std::sin(2.0 * 3.14159265358979 * 2400.0 * t);
    const auto sample = static_cast<int16_t>(std::lround(value * 24000.0));
    PutLe(out, static_cast<uint16_t>(sample), 2);
  }
  return out;
}

// 8-bit unsigned samples of a falling ramp that never reaches silence (128).
inline Bytes RampSamples8(uint32_t frames) {
  Bytes out;
  for (uint32_t i = 0; i < frames; ++i) out.push_back(static_cast<uint8_t>(250 - i % 100));
  return out;
}

}  // namespace wavefix
