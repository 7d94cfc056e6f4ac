// The aircraft's bench-script commands (docs/bench-scripts.md, "The
// aircraft"): start and stop it, the pilot's hands, and time passing with
// the aircraft flying; for the bench's own model also the runway and its
// ILS, the terrain, the wind and where the aircraft is placed.
//
// Units are the cockpit's where the pilot speaks (feet for the aircraft's
// altitude and height, knots, feet per minute, degrees, nautical miles on
// final) and the runway's metres for the ground (the runway, the terrain,
// positions in the frame).
#pragma once

#include <memory>
#include <vector>

#include "bench/aircraft/adapter.h"
#include "bench/flight/model.h"
#include "bench/script/runner.h"

namespace bench {

class AircraftCommands {
 public:
  // The commands for the aircraft behind `adapter`. `model`, when the
  // aircraft is the bench's own, adds the commands that set its world and
  // place it (runway, terrain, wind, place).
  AircraftCommands(AircraftAdapter& adapter, flight::Model* model);
  ~AircraftCommands();

  // Makes them known to the scripts the runner reads.
  void AddTo(Runner& runner) const;
  // For reading a script without a runner (ParseScript).
  ScriptCommands list() const;

 private:
  std::vector<std::unique_ptr<ScriptCommand>> commands_;
};

}  // namespace bench

namespace bench {

// The bench's own aircraft, ready for a run: the model, plugged in by an
// adapter once a script says `aircraft start`, and every aircraft command.
class BenchAircraft {
 public:
  explicit BenchAircraft(BenchContext& bench)
      : adapter_(bench, model_), commands_(adapter_, &model_) {}
  void AddCommandsTo(Runner& runner) const { commands_.AddTo(runner); }
  ScriptCommands commands() const { return commands_.list(); }
  flight::Model& model() { return model_; }
  AircraftAdapter& adapter() { return adapter_; }

 private:
  flight::Model model_;
  AircraftAdapter adapter_;
  AircraftCommands commands_;
};

}  // namespace bench
