#include "bench/context/context.h"

#include <algorithm>

namespace bench {

BenchContext::BenchContext() {
  world_.SubscribeSound(
      [this](const platform::PlayedSound& sound) { host_.SoundPlayed(sound.bufferBytes); });
  host_.AddLayer(*this);
}

BenchContext::~BenchContext() { host_.RemoveLayer(*this); }

void BenchContext::RemoveFrameHook(FrameHook& hook) { std::erase(frameHooks_, &hook); }

void BenchContext::Loaded(Gauge& gauge) { world_.ModuleLoaded(gauge.library->handle()); }

void BenchContext::Frame() {
  for (FrameHook* hook : frameHooks_) hook->BeforeFrame(*this);
  // Kept from frame to frame, so that a frame allocates nothing.
  running_.clear();
  for (const auto& gauge : host_.gauges()) {
    if (gauge->state == GaugeState::kInitialized) running_.push_back(gauge.get());
  }
  for (Gauge* gauge : running_) host_.Update(*gauge);
  for (Gauge* gauge : running_) {
    host_.Generate(*gauge, 0);
    host_.Draw(*gauge);
  }
  world_.PassFrame();  // the host's clock, which sounds play against
  for (FrameHook* hook : frameHooks_) hook->AfterFrame(*this);
}

}  // namespace bench
