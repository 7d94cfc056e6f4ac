// A flight, recorded frame by frame for its report: what the aircraft did
// as the gauges saw it, the panel's elements as they changed, the named
// variables, the key events and the sounds. Any `flight::Aircraft` will do.
//
// Frame n of the recording is the n-th frame of the panel (from 0): the
// aircraft's state that the gauges read in it, and the panel as they left
// it. A key event belongs to the frame it was sent in, or, sent by a click
// between frames, to the next.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/context/context.h"
#include "bench/flight/aircraft.h"
#include "bench/render/panel.h"
#include "bench/render/renderer.h"

namespace bench {

class FlightRecorder final : public FrameHook, public KeyEventListener, public HostLayer {
 public:
  // Records from now on. `layout` places the panel (null: every gauge side
  // by side), once its gauges are loaded.
  FlightRecorder(BenchContext& bench, const flight::Aircraft& aircraft,
                 std::optional<PanelLayout> layout);
  ~FlightRecorder() override;
  FlightRecorder(const FlightRecorder&) = delete;
  FlightRecorder& operator=(const FlightRecorder&) = delete;

  int64_t frames() const { return frames_; }

  // Everything recorded, for the report page (report.js reads it).
  nlohmann::json Json();

  // FrameHook, KeyEventListener, HostLayer.
  void BeforeFrame(BenchContext& bench) override;
  void AfterFrame(BenchContext& bench) override;
  void KeyEvent(Gauge& gauge, uint32_t eventId, int32_t value) override;
  void Unloading(Gauge& gauge) override;

 private:
  struct Sounds;
  void RecordPanel();
  void RecordVariables();

  BenchContext& bench_;
  const flight::Aircraft& aircraft_;
  std::optional<PanelLayout> layout_;
  Renderer renderer_;
  int64_t frames_ = 0;
  flight::FlightState seen_;  // what the gauges of this frame read

  // One column a quantity, one row a frame.
  std::vector<std::vector<double>> columns_;
  // The panel, placed at its first frame; its states as they changed:
  // [frame, gauge, element, hidden, image, a, b] in a row.
  std::optional<PanelPlacement> panel_;
  nlohmann::json scene_;
  int64_t panelEnded_ = -1;
  std::vector<std::vector<ElementState>> states_;
  std::vector<double> changes_;
  // [frame, gauge name, event, value].
  nlohmann::json keyEvents_ = nlohmann::json::array();
  // [frame, variable, value as the trace prints it].
  nlohmann::json variables_ = nlohmann::json::array();
  std::vector<std::pair<std::string, std::string>> lastVariables_;
  std::shared_ptr<Sounds> sounds_;
};

}  // namespace bench
