#include "bench/flightgear/flightgear_aircraft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "bench/flight/checks.h"
#include "bench/flight/key_events.h"
#include "bench/flight/limits.h"
#include "bench/flight/portable_math.h"
#include "bench/flight/units.h"

namespace flightgear {
namespace {

using flight::pm::kDegree;
// FlightGear's time given to it to settle after the bench's settings: a
// new speed-up takes a few long frames, the c172p's flaps come up in about
// 5 s and the inner loop finds its trim. Then until it flies steadily:
// within this of its speed, this near level, at most this much longer.
constexpr double kSettleS = 10.0;
constexpr double kSteadySpeedKt = 3.0;
constexpr double kSteadyClimbFpm = 150.0;
constexpr double kSettleLongestS = 60.0;
// The speed held while settling: the speed FlightGear started with, within these.
constexpr double kSettleSlowestKt = 70.0;
constexpr double kSettleFastestKt = 120.0;
// Two frames of FlightGear closer than this in its time are the same frame.
constexpr double kSameTimeS = 1e-6;

flightgear::Approach FindApproach(PropertyClient& fg, const AircraftOptions& o) {
  const Sample where = ParseSample(fg.Get(FramePaths()));
  const IlsRecord ils = FindIls(o.dataFolder / "Navaids" / "nav.dat.gz", o.nav1FrequencyMhz,
                                where.latitudeDeg, where.longitudeDeg);
  const RunwayRecord runway =
      FindRunway(o.dataFolder / "Airports" / "apt.dat.gz", ils.airport, ils.runway);
  return flightgear::Approach(ils, runway);
}

const AircraftOptions& Checked(const AircraftOptions& o) {
  flight::RequireRange("NAV1 frequency", o.nav1FrequencyMhz, 108.0, 117.95, "MHz");
  flight::RequireRange("speed-up", o.speedUp, 0.0, 32.0, "");
  return o;
}

}  // namespace

FlightGearAircraft::FlightGearAircraft(PropertyClient& flightgear, const AircraftOptions& options)
    : Cockpit(flight::AirframeSpeeds{options.profile.stallKt, options.profile.rotateKt}),
      fg_(flightgear),
      options_(Checked(options)),
      approach_(FindApproach(flightgear, options)) {
  // The course knob is set in magnetic degrees.
  const std::string variation = fg_.Get(property::kMagneticVariation);
  fg_.Set(property::kNav1Frequency, options.nav1FrequencyMhz);
  const double east = ReadNumber(variation, property::kMagneticVariation);
  fg_.Set(property::kNav1Course,
          std::round(flight::pm::WrapDegrees360(approach_.ils().courseDeg - east)));
  if (options.speedUp > 0.0) fg_.Set(property::kSpeedUp, options.speedUp);

  // The receiver takes the new frequency at FlightGear's next frame, and
  // the aircraft settles into the settings: the autopilot holds the speed,
  // altitude and heading FlightGear started it with until it flies them
  // steadily, as the bench's own aircraft is placed, trimmed. The
  // aircraft's own start-up may still set its flaps and throttle: the clean
  // settings are sent every frame until it is over.
  startWall_ = std::chrono::steady_clock::now();
  lastAdvance_ = startWall_;
  Read();
  Refresh();
  HandToPilot(state_.headingDeg,
              options.cleanCruise ? options.profile.levelThrottle : sample_.throttle);
  const double speedKt =
      std::clamp(std::round(state_.indicatedAirspeedKt), kSettleSlowestKt, kSettleFastestKt);
  for (const auto& [id, value] :
       {std::pair{flight::event::kAutopilotEngage, 0},
        {flight::event::kHeadingOn, 0},
        {flight::event::kSetAltitude, static_cast<int32_t>(flight::MetresToFeet(state_.altitudeM))},
        {flight::event::kAltitudeHoldOn, 0},
        {flight::event::kSetSpeed, static_cast<int32_t>(speedKt)},
        {flight::event::kSpeedHoldOn, 0}}) {
    KeyEvent(id, value);
  }
  const double earliest = std::max(sample_.simTimeS + kSettleS, options.profile.startUpS);
  const double latest = earliest + kSettleLongestS;
  auto steady = [&] {
    return std::fabs(state_.indicatedAirspeedKt - speedKt) < kSteadySpeedKt &&
           std::fabs(flight::MpsToFpm(state_.verticalSpeedMps)) < kSteadyClimbFpm;
  };
  while (sample_.navIdent != approach_.ils().ident || sample_.simTimeS < earliest ||
         (!steady() && sample_.simTimeS < latest)) {
    if (options.cleanCruise) {
      for (const Setting& setting : options.profile.cleanCruise) {
        fg_.Set(setting.path, setting.value);
      }
    }
    if (sample_.navIdent != approach_.ils().ident &&
        std::chrono::steady_clock::now() - startWall_ > options_.standstillLimit) {
      throw FlightGearError("NAV1 of FlightGear at " + fg_.address() + " tuned to " +
                            std::to_string(options.nav1FrequencyMhz) + " MHz receives \"" +
                            sample_.navIdent + "\", not " + approach_.ils().ident);
    }
    Control();
    Read();
    Refresh();
  }
  // Handed over disengaged, the throttle where the speed hold left it, the
  // pilot holding the heading, level.
  HandToPilot(state_.headingDeg, lever());
  pace_ = Pace{};
  startS_ = sample_.simTimeS;
  startWall_ = std::chrono::steady_clock::now();
  Refresh();
}

void FlightGearAircraft::Read() {
  const Sample next = ParseSample(fg_.Get(FramePaths()));
  const auto now = std::chrono::steady_clock::now();
  ++pace_.polls;
  pace_.frameRateSum += next.frameRate;
  if (pace_.polls > 1 && next.simTimeS > sample_.simTimeS + kSameTimeS) {
    const double gap = next.simTimeS - sample_.simTimeS;
    if (gap > pace_.longestGapS) pace_.longestGapS = gap;
  }
  if (pace_.polls == 1 || next.simTimeS > sample_.simTimeS + kSameTimeS) {
    lastAdvance_ = now;
  } else if (now - lastAdvance_ > options_.standstillLimit) {
    const auto stood = std::chrono::duration_cast<std::chrono::seconds>(now - lastAdvance_);
    throw FlightGearError("FlightGear's clock at " + fg_.address() + " has stood at " +
                          std::to_string(next.simTimeS) + " s for " +
                          std::to_string(stood.count()) + " s" +
                          (next.frozen ? ": it is paused (/sim/freeze/master)" : ""));
  }
  sample_ = next;
}

void FlightGearAircraft::Step() {
  const bool wasOnGround = state_.onGround;
  Control();
  ++frame_;
  ++pace_.frames;
  const double due = startS_ + static_cast<double>(frame_) / flight::kFramesPerSecond;
  if (sample_.simTimeS + kSameTimeS < due) {
    Read();
    while (sample_.simTimeS + kSameTimeS < due) {
      ++pace_.waits;
      Read();
    }
  } else {
    // FlightGear is already past this frame: step on what it gave last.
    ++pace_.sharedFrames;
    fg_.Flush();
  }
  pace_.simSeconds = sample_.simTimeS - startS_;
  pace_.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall_).count();
  Refresh();
  if (!wasOnGround && state_.onGround) TouchedDown(state_.headingDeg);
}

void FlightGearAircraft::Control() {
  // Once for every new frame of FlightGear.
  if (controlled_ && sample_.simTimeS <= lastControlS_ + kSameTimeS) return;
  const double dt = controlled_ ? sample_.simTimeS - lastControlS_ : flight::kFrameSeconds;
  lastControlS_ = sample_.simTimeS;
  controlled_ = true;

  const flight::Instruments now = ReadInstruments(state_, approach_);
  const flight::Controls c = TakeControls(now, dt);
  if (now.onGround) {
    surfaces_ = Surfaces{};
    inner_.Reset();
  } else {
    Attitude attitude;
    attitude.bankDeg = sample_.rollDeg;
    attitude.pitchDeg = sample_.pitchDeg;
    attitude.rollRateDegps = sample_.rollRateDegps;
    attitude.pitchRateDegps = sample_.pitchRateDegps;
    attitude.flightPathDeg = state_.flightPathDeg;
    surfaces_ = inner_.Fly(c.bankRad / kDegree, c.pathRad / kDegree, attitude, dt);
  }
  fg_.Set(property::kAileron, surfaces_.aileron);
  fg_.Set(property::kElevator, surfaces_.elevator);
  fg_.Set(options_.profile.throttle, c.throttle);
}

void FlightGearAircraft::Refresh() {
  FillState(sample_, approach_, options_.profile, state_);
  state_.frame = frame_;
  state_.timeS = static_cast<double>(frame_) / flight::kFramesPerSecond;
  ShowCockpit();  // the lever is the cockpit's, whatever FlightGear shows
  if (lightsSet_ && pace_.polls <= lightsSetBeforePoll_) {
    state_.panelLights = lightLevel_ > 0;
    state_.panelLightLevel = lightLevel_;
  }
}

void FlightGearAircraft::ShowPanelLights(int level) {
  fg_.Set(property::kPanelLights, level / static_cast<double>(flight::kDimmerHighest));
  // Shown as set until a frame read after the setting went out.
  lightLevel_ = level;
  lightsSet_ = true;
  lightsSetBeforePoll_ = pace_.polls;
}

}  // namespace flightgear
