// sound_heard: was a sound really played out of the sound device?
//
//   sound_heard CAPTURE.wav SOUND.wav
//
// CAPTURE is what a sound device wrote (under Wine: ALSA's file sink behind
// DirectSound), SOUND the file the gauge played. The device converts what it
// plays to its own rate, sample format and channels, and its rate converter
// colours the top of the band, so both are mixed down to one channel, brought
// to the capture's rate and held to the band below 4 kHz that every
// converter passes intact (a round trip through 8 kHz). Then the sound is
// looked for in the capture at every offset. It was heard when
//   - one stretch of the capture matches it closely (correlation of at least
//     0.95: the same samples, not merely "something loud"),
//   - at about its own level (a gain between 0.25 and 2: a device may mix a
//     one-channel sound into two at half power),
//   - and the rest of the capture, 10 ms either side of that stretch aside
//     (where the converters' filters ring), is silent (under 2% of the
//     sound's energy: it played once, whole, and nothing else played).
// Exit status: 0 heard, 1 not heard, 2 a file could not be read.
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Sound {
  std::vector<float> samples;  // one channel
  int rate = 0;
};

bool Read(const char* path, Sound& sound) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "sound_heard: %s: %s\n", path, sf_strerror(nullptr));
    return false;
  }
  std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  sound.rate = info.samplerate;
  sound.samples.assign(static_cast<size_t>(read), 0.0f);
  for (size_t i = 0; i < sound.samples.size(); ++i) {
    float sum = 0.0f;
    for (int c = 0; c < info.channels; ++c) sum += frames[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
    sound.samples[i] = sum / static_cast<float>(info.channels);
  }
  return true;
}

bool Resample(Sound& sound, int rate) {
  if (sound.rate == rate) return true;
  const double ratio = static_cast<double>(rate) / sound.rate;
  std::vector<float> out(static_cast<size_t>(std::ceil(static_cast<double>(sound.samples.size()) * ratio)) + 16);
  SRC_DATA data{};
  data.data_in = sound.samples.data();
  data.input_frames = static_cast<long>(sound.samples.size());
  data.data_out = out.data();
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = ratio;
  const int error = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
  if (error != 0) {
    std::fprintf(stderr, "sound_heard: resampling: %s\n", src_strerror(error));
    return false;
  }
  out.resize(static_cast<size_t>(data.output_frames_gen));
  sound.samples = std::move(out);
  sound.rate = rate;
  return true;
}

double Energy(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return sum;
}

// Keeps the band below half of `rate`, at the sound's own rate.
bool BandLimit(Sound& sound, int rate) {
  const int own = sound.rate;
  return Resample(sound, rate) && Resample(sound, own);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sound_heard CAPTURE.wav SOUND.wav\n");
    return 2;
  }
  Sound capture, sound;
  if (!Read(argv[1], capture) || !Read(argv[2], sound)) return 2;
  constexpr int kBandRate = 8000;
  if (!Resample(sound, capture.rate) || !BandLimit(sound, kBandRate) ||
      !BandLimit(capture, kBandRate)) {
    return 2;
  }
  const std::vector<float>& c = capture.samples;
  const std::vector<float>& s = sound.samples;
  const size_t m = s.size();
  const double soundEnergy = Energy(s, 0, m);
  if (m == 0 || soundEnergy == 0.0) {
    std::fprintf(stderr, "sound_heard: %s holds no sound\n", argv[2]);
    return 2;
  }
  if (c.size() < m) {
    std::printf("not heard: %s is shorter than the sound (%zu of %zu samples at %d Hz)\n", argv[1],
                c.size(), m, capture.rate);
    return 1;
  }

  // The offset where the capture is most like the sound (normalised
  // correlation); silent stretches are skipped.
  double best = -2.0, bestDot = 0.0;
  size_t at = 0;
  double window = Energy(c, 0, m);
  for (size_t lag = 0; lag + m <= c.size(); ++lag) {
    if (lag > 0) {
      window += static_cast<double>(c[lag + m - 1]) * c[lag + m - 1] -
                static_cast<double>(c[lag - 1]) * c[lag - 1];
    }
    if (window <= 1e-12 * soundEnergy) continue;
    double dot = 0.0;
    for (size_t i = 0; i < m; ++i) dot += static_cast<double>(c[lag + i]) * s[i];
    const double correlation = dot / std::sqrt(window * soundEnergy);
    if (correlation > best) {
      best = correlation;
      bestDot = dot;
      at = lag;
    }
  }
  if (best < -1.0) {
    std::printf("not heard: %s is silent\n", argv[1]);
    return 1;
  }
  const double gain = bestDot / soundEnergy;
  const size_t guard = static_cast<size_t>(capture.rate / 100);
  const size_t restEnds = at > guard ? at - guard : 0;
  const size_t restStarts = std::min(c.size(), at + m + guard);
  const double rest = Energy(c, 0, restEnds) + Energy(c, restStarts, c.size());
  const double restShare = rest / (gain * gain * soundEnergy);
  std::printf("%s at %.3f s of %s: correlation %.4f, gain %.3f, the rest %.4f%% of its energy\n",
              argv[2], static_cast<double>(at) / capture.rate, argv[1], best, gain, 100.0 * restShare);
  const bool heard = best >= 0.95 && gain >= 0.25 && gain <= 2.0 && restShare < 0.02;
  std::printf("%s\n", heard ? "heard: the capture holds the sound, once, and nothing else"
                            : "not heard: the capture is not the sound played once");
  return heard ? 0 : 1;
}
