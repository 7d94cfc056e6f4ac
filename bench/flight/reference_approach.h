// The reference approach: the flight the tests, the trace tool and the
// benchmark fly. The aircraft starts level, well out to one side of the
// final approach; the autopilot is engaged on an intercept heading with
// altitude and speed hold, and the approach is armed. A stand-in for the
// flight-director panel sends what the panel sends from the same tokens:
// the approach on (and HDG and NAV off) once the course deviation is inside
// the approach window, altitude and vertical-speed hold off once the glide
// slope comes within its capture bound. No gauge takes part.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "bench/flight/model.h"

namespace flight {

struct ApproachSetup {
  RunwaySpec runway;
  std::optional<Terrain> terrain;
  Wind wind;
  double distanceM = 10.0 * 1852.0;  // before the threshold
  double offsetM = -2000.0;          // right of the centreline (negative: left)
  double altitudeAboveThresholdFt = 2000.0;
  double airspeedKt = 100.0;
  double interceptDeg = 30.0;     // the heading bug, off the course
  double approachSpeedKt = 80.0;  // the speed hold's target once on the localizer
};

// What the stand-in saw, in frames since placement (-1: never).
struct ApproachLog {
  int64_t localizerCapture = -1;
  int64_t glideSlopeCapture = -1;  // the panel's (token 41 within its bound)
  int64_t glideSlopeTracked = -1;  // the autopilot's (token 44 at 1)
  int64_t decisionHeight = -1;     // first frame at or below `decisionHeightFt`
};

// The panel's side of the approach, one frame at a time.
class PanelStandIn {
 public:
  // Sends the opening events: engage, altitude hold where it is, speed hold
  // at the present speed, HDG on the intercept heading, approach armed.
  PanelStandIn(Aircraft& aircraft, double interceptHeadingDeg, double approachSpeedKt);
  // Looks at the tokens as the panel would at its update and sends its events.
  void Frame();
  const ApproachLog& log() const { return log_; }

 private:
  void Send(uint32_t id, int32_t value = 0);

  Aircraft& aircraft_;
  double approachSpeedKt_;
  int stage_ = 0;  // 0 armed, 1 localizer captured, 2 glide slope captured
  ApproachLog log_;
};

// Sets up the model, then flies until the wheels are `decisionHeightFt`
// above the runway's threshold elevation or `maxSeconds` have passed,
// calling `eachFrame` after every step. Returns what the stand-in saw.
ApproachLog FlyReferenceApproach(Model& model, const ApproachSetup& setup, double decisionHeightFt,
                                 double maxSeconds,
                                 const std::function<void(const Model&)>& eachFrame = {});

}  // namespace flight
