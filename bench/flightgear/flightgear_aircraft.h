// FlightGear's aircraft behind the bench's aircraft seam.
//
// The aircraft, its engine, the weather and the NAV receiver with its ILS
// are FlightGear's; the cockpit (the pilot's hands, the autopilot, the
// panel lights) is the bench's own (bench/flight/cockpit.h), the same that
// flies the bench's model, so that both aircraft answer every key event
// alike and a difference between their flights is the airframe's and the
// radio's, not the autopilot's. Its laws ask for a bank, a flight path and
// a throttle; the inner loop (inner_loop.h) moves FlightGear's aileron and
// elevator to fly them, and the throttle goes to FlightGear's lever.
//
// Pace. FlightGear runs on its own clock, `speed-up` times real time. The
// bench's frame n is FlightGear's start time plus n/18 s: `Step` waits
// until FlightGear's clock has reached it, reading a frame of FlightGear
// in one round trip, and steps at once on the last frame read when
// FlightGear is already past it (FlightGear's frames were then longer
// than the bench's). The controls are worked out once for every new frame
// of FlightGear and sent with the next request.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "bench/flight/cockpit.h"
#include "bench/flightgear/inner_loop.h"
#include "bench/flightgear/mapping.h"
#include "bench/flightgear/navdata.h"
#include "bench/flightgear/property_client.h"

namespace flightgear {

struct AircraftOptions {
  // NAV1 is tuned to this ILS; the runway it serves is found in
  // FlightGear's navigation data under `dataFolder`.
  double nav1FrequencyMhz = 109.55;
  std::filesystem::path dataFolder = "/usr/share/games/flightgear";
  double speedUp = 1.0;  // FlightGear's /sim/speed-up; 0 leaves it as it is
  // Flaps up, the engine set for cruise and the throttle where it holds
  // the speed level (the profile's settings), as the bench's own aircraft
  // is placed. Otherwise the throttle stays where FlightGear has it.
  bool cleanCruise = true;
  AircraftProfile profile = kCessna172p;
  // Where the panel is handed the aircraft: held at this height above the
  // runway's threshold and this indicated airspeed (the flight's own, as the
  // bench's aircraft is placed), on the heading FlightGear started it with.
  double holdHeightFt = 2000.0;
  double holdAirspeedKt = 90.0;
  // Steady there means within these of them this long on end, and
  // climbing or sinking no more than this on average over that time.
  double steadyHeightFt = 50.0;
  double steadySpeedKt = 2.0;
  double steadyClimbFpm = 150.0;
  double steadyForS = 3.0;
  // FlightGear's time, from the end of its start-up, that the aircraft is
  // given to be steady there; then it is an error.
  double settleLimitS = 120.0;
  // FlightGear's clock standing still this long (paused, or hung) is an error.
  std::chrono::milliseconds standstillLimit{20000};
};

// How the aircraft was handed to the panel.
struct HandOver {
  double startUpOverS = 0.0;  // FlightGear's time when its start-up was over
  double handedOverS = 0.0;   // and when the aircraft was handed over, steady
  bool engineStarted = false;  // the start-up left the engine stopped; the bench started it
  flight::FlightState state;   // the aircraft as it was handed over (frame 0)
};

// How the bench's frames met FlightGear's.
struct Pace {
  int64_t frames = 0;         // bench frames stepped
  int64_t polls = 0;          // frames of FlightGear read (one round trip each)
  int64_t waits = 0;          // reads that found FlightGear not yet at the bench's frame
  int64_t sharedFrames = 0;   // bench frames stepped on a frame of FlightGear already used
  double simSeconds = 0.0;    // FlightGear's time from the first frame to the last
  double wallSeconds = 0.0;   // real time for the same
  double longestGapS = 0.0;   // FlightGear's longest time between two frames read
  double frameRateSum = 0.0;  // of FlightGear's frame rate over the frames read
  double meanFrameRate() const {
    return polls > 0 ? frameRateSum / static_cast<double>(polls) : 0.0;
  }
};

class FlightGearAircraft final : public flight::Cockpit {
 public:
  // Tunes NAV1, sets the speed-up, and bounds how far one frame of
  // FlightGear may move its clock (one bench frame). Then, as the bench's
  // own aircraft is placed, trimmed, it settles the aircraft for the hand-
  // over: the autopilot holds the stated height and airspeed and the
  // heading FlightGear started with (the clean cruise sent every frame, if
  // asked) while FlightGear's own start-up runs (the flight model
  // initialised, the aircraft's start-up scripts done, the receiver hearing
  // the ILS); an engine the start-up left stopped is started; and once the
  // aircraft flies steadily at the stated height and speed it is handed
  // over: the autopilot disengaged with no mode, the heading bug on the
  // heading, the throttle where it holds the speed, and the pilot holding
  // the heading, level. Throws FlightGearError when the receiver never
  // hears the ILS, or the aircraft is not steady within `settleLimitS`,
  // naming the height, speed and vertical speed it flies at.
  FlightGearAircraft(PropertyClient& flightgear, const AircraftOptions& options);

  // The engine behind the cockpit.
  void Step() override;
  flight::ApproachGeometry Approach() const override { return approach_.Geometry(); }

  // FlightGear's own values behind the last step, and the ILS it flies to.
  const Sample& sample() const { return sample_; }
  const flightgear::Approach& approach() const { return approach_; }
  const Pace& pace() const { return pace_; }
  const Surfaces& surfaces() const { return surfaces_; }
  const HandOver& handOver() const { return handOver_; }

 private:
  void BoundFrameTime();
  void Settle();
  void ShowPanelLights(int level) override;
  void AutopilotEngaged() override { inner_.Reset(); }
  void Read();
  void Control();
  void Refresh();

  PropertyClient& fg_;
  AircraftOptions options_;
  Sample sample_;
  flightgear::Approach approach_;
  InnerLoop inner_;
  Surfaces surfaces_;
  // The panel lights as the bench last set them, shown until a frame read
  // after the setting went out.
  bool lightsSet_ = false;
  int64_t lightsSetBeforePoll_ = 0;
  int lightLevel_ = 0;
  double startS_ = 0.0;        // FlightGear's time at frame 0
  double lastControlS_ = 0.0;  // FlightGear's time of the frame last flown
  bool controlled_ = false;    // a frame was flown
  std::chrono::steady_clock::time_point startWall_;
  std::chrono::steady_clock::time_point lastAdvance_;  // when FlightGear's clock last moved
  int64_t frame_ = 0;
  Pace pace_;
  HandOver handOver_;
};

}  // namespace flightgear
