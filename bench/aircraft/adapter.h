// An aircraft flying the panel: the host's token source, the listener of
// the gauges' key events and a frame hook, around any `flight::Aircraft`
// (the bench's own model, or a simulator reached from outside).
//
// While it runs:
// - every token the gauges read comes from the aircraft's state
//   (`flight::TokenValue`), unless a script's `token` line has set it;
// - every key event a gauge sends goes to the aircraft at once; before a
//   panel-lights event the knob's position is read from `ligar`, the byte
//   the dimmer writes, so that the lights take it;
// - after each frame of the gauges the aircraft moves one step on, so that
//   the gauges of the next frame read what it did.
// Stopped, it is none of these, and the host is as it was without it.
#pragma once

#include <cstdint>
#include <optional>

#include "bench/context/context.h"
#include "bench/flight/aircraft.h"

namespace bench {

class AircraftAdapter final : public TokenSource, public KeyEventListener, public FrameHook {
 public:
  // The name of the byte the dimmer publishes its knob's position in.
  static constexpr const char* kDimmerVariable = "ligar";

  AircraftAdapter(BenchContext& bench, flight::Aircraft& aircraft);
  ~AircraftAdapter() override;
  AircraftAdapter(const AircraftAdapter&) = delete;
  AircraftAdapter& operator=(const AircraftAdapter&) = delete;

  // Plugs the aircraft into the bench's host and frames / unplugs it.
  void Start();
  void Stop();
  bool running() const { return running_; }

  flight::Aircraft& aircraft() { return aircraft_; }
  const flight::Aircraft& aircraft() const { return aircraft_; }

  // The knob's position as `ligar` holds it now: nothing when no gauge has
  // registered the name, or the byte is not a position (0 to 6) yet.
  std::optional<int> DimmerPosition();

  // TokenSource, KeyEventListener, FrameHook.
  bool ReadToken(int32_t token, double& value) override;
  void KeyEvent(Gauge& gauge, uint32_t eventId, int32_t value) override;
  void AfterFrame(BenchContext& bench) override;

 private:
  BenchContext& bench_;
  flight::Aircraft& aircraft_;
  bool running_ = false;
};

}  // namespace bench
