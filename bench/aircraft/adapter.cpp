/*
 * Connects a flight::Aircraft to the bench. Start registers the adapter with the host as token
 * source and key listener, and with the bench as frame hook. Stop removes all three in reverse
 * order. running_ makes repeated Start or Stop calls do nothing, and the destructor stops the
 * adapter, so the host and bench keep no reference to a destroyed adapter.
 */
#include "bench/aircraft/adapter.h"

#include "bench/flight/key_events.h"
#include "bench/flight/limits.h"
#include "bench/flight/tokens.h"

namespace bench {

AircraftAdapter::AircraftAdapter(BenchContext& bench, flight::Aircraft& aircraft)
    : bench_(bench), aircraft_(aircraft) {}

AircraftAdapter::~AircraftAdapter() { Stop(); }

void AircraftAdapter::Start() {
  if (running_) return;
  bench_.host().AddTokenSource(*this);
  bench_.host().AddKeyListener(*this);
  bench_.AddFrameHook(*this);
  running_ = true;
}

void AircraftAdapter::Stop() {
  if (!running_) return;
  bench_.RemoveFrameHook(*this);
  bench_.host().RemoveKeyListener(*this);
  bench_.host().RemoveTokenSource(*this);
  running_ = false;
}

std::optional<int> AircraftAdapter::DimmerPosition() {
  const NamedVar* var = bench_.host().FindVar(kDimmerVariable);
  if (var == nullptr || var->storage == nullptr) return std::nullopt;
  // The dimmer writes one unsigned byte, the first of the cell.
  const int position = *static_cast<const uint8_t*>(var->storage);
  // Any byte above kDimmerHighest is not a knob position, so nothing is reported for it.
  if (position > flight::kDimmerHighest) return std::nullopt;
  return position;
}

bool AircraftAdapter::ReadToken(int32_t token, double& value) {
  const std::optional<double> read = flight::TokenValue(aircraft_.State(), token);
  if (!read) return false;
  value = *read;
  return true;
}

void AircraftAdapter::KeyEvent(Gauge& /*gauge*/, uint32_t eventId, int32_t value) {
  // Before the aircraft handles the event, it gets the dimmer's current position from the byte.
  if (eventId == flight::event::kPanelLightsOn || eventId == flight::event::kPanelLightsSet) {
    // The dimmer wrote its position into ligar before it sent the event.
    if (const std::optional<int> position = DimmerPosition()) {
      aircraft_.SetDimmerPosition(*position);
    }
  }
  // Every event reaches the aircraft, including the panel-lights ones after their position is set.
  aircraft_.KeyEvent(eventId, value);
}

void AircraftAdapter::AfterFrame(BenchContext& /*bench*/) {
  // Runs after the gauges' frame, so the next frame's gauges read the result of this step.
  aircraft_.Step();
}

}  // namespace bench
