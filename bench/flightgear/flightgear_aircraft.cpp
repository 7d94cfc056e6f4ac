#include "bench/flightgear/flightgear_aircraft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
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
  flight::RequireRange("height to hand over at", o.holdHeightFt, 100.0, 20000.0, "ft");
  flight::RequireRange("airspeed to hand over at", o.holdAirspeedKt,
                       o.profile.stallKt * flight::kAutopilotSlowestOverStall, 200.0, "kt");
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

  BoundFrameTime();
  Settle();
}

void FlightGearAircraft::BoundFrameTime() {
  // FlightGear moves its flight model in whole steps of 1/model-hz of real
  // time, times the speed-up; what a frame leaves over is carried to the
  // next. Cut to this many steps, no frame of FlightGear moves its clock by
  // more than one bench frame, however long it waited for the processor:
  // on a busy machine FlightGear's clock slows instead of leaping, and the
  // autopilot flies every bench frame as it flies the bench's own aircraft.
  const std::vector<std::string> paths = {property::kModelHz, property::kSpeedUp};
  const std::vector<std::string> values = fg_.Get(paths);
  const double modelHz = ReadNumber(values[0], property::kModelHz);
  const double speedUp = ReadNumber(values[1], property::kSpeedUp);
  if (modelHz < 1.0 || speedUp <= 0.0) {
    throw FlightGearError("FlightGear at " + fg_.address() + " runs its flight model at " +
                          values[0] + " steps a second and speed-up " + values[1]);
  }
  const double steps = std::max(1.0, std::floor(modelHz / (flight::kFramesPerSecond * speedUp)));
  fg_.Set(property::kMaxFrameTime, steps / modelHz);
}

void FlightGearAircraft::Settle() {
  const AircraftProfile& profile = options_.profile;
  const double holdAltitudeM =
      approach_.Geometry().thresholdElevationM + flight::FeetToMetres(options_.holdHeightFt);
  // What tells that FlightGear's start-up is over, read every frame until then.
  std::vector<std::string> startUpPaths = {property::kFlightModelSignal, profile.engineRunning};
  for (const Setting& setting : profile.startUpOver) startUpPaths.emplace_back(setting.path);

  startWall_ = std::chrono::steady_clock::now();
  lastAdvance_ = startWall_;
  Read();
  Refresh();
  // The autopilot holds the stated height and speed, and the heading
  // FlightGear started with, from the first frame on.
  HandToPilot(state_.headingDeg, options_.cleanCruise ? profile.levelThrottle : sample_.throttle);
  for (const auto& [id, value] :
       {std::pair{flight::event::kAutopilotEngage, 0},
        {flight::event::kHeadingOn, 0},
        {flight::event::kSetAltitude,
         static_cast<int32_t>(std::lround(flight::MetresToFeet(holdAltitudeM)))},
        {flight::event::kAltitudeHoldOn, 0},
        {flight::event::kSetSpeed, static_cast<int32_t>(std::lround(options_.holdAirspeedKt))},
        {flight::event::kSpeedHoldOn, 0}}) {
    KeyEvent(id, value);
  }

  std::optional<double> initialisedS;  // FlightGear's time the flight model was first seen initialised
  std::optional<double> startUpOverS;
  // FlightGear's time, and the height, since the aircraft has flown inside
  // the bands; -1: it does not.
  double steadySinceS = -1.0;
  double steadySinceAltitudeM = 0.0;
  bool engineRuns = false;
  auto whatItFlies = [&] {
    char text[160];
    std::snprintf(text, sizeof text, "%.0f ft, %.1f kt, %+.0f ft/min, engine %s",
                  flight::MetresToFeet(state_.altitudeM), state_.indicatedAirspeedKt,
                  flight::MpsToFpm(state_.verticalSpeedMps), engineRuns ? "running" : "stopped");
    return std::string(text);
  };
  while (true) {
    const std::vector<std::string> startUp = fg_.Get(startUpPaths);
    const double now = sample_.simTimeS;
    engineRuns = ReadFlag(startUp[1], profile.engineRunning);
    if (!initialisedS && ReadFlag(startUp[0], property::kFlightModelSignal)) initialisedS = now;
    if (!startUpOverS && initialisedS && now >= *initialisedS + profile.startUpS &&
        sample_.navIdent == approach_.ils().ident) {
      bool over = true;
      for (std::size_t i = 0; i < profile.startUpOver.size(); ++i) {
        const char* path = profile.startUpOver[i].path;
        over = over && ReadFlag(startUp[2 + i], path) == ReadFlag(profile.startUpOver[i].value, path);
      }
      if (over) startUpOverS = now;
    }
    if (startUpOverS && !engineRuns) {
      // The start-up left the engine stopped: the flight model starts it.
      fg_.Set(profile.engineStart, "1");
      handOver_.engineStarted = true;
    }
    // Steady: the height and speed inside their bands all through a
    // window, and the height no more than the climb band's worth apart at
    // its ends. The vertical speed itself is not held to the band: light
    // turbulence swings it by 200 ft/min while the altitude hold keeps the
    // height within a few feet.
    const bool inBands =
        engineRuns && startUpOverS &&
        std::fabs(state_.altitudeM - holdAltitudeM) <= flight::FeetToMetres(options_.steadyHeightFt) &&
        std::fabs(state_.indicatedAirspeedKt - options_.holdAirspeedKt) <= options_.steadySpeedKt;
    if (!inBands) {
      steadySinceS = -1.0;
    } else if (steadySinceS < 0.0) {
      steadySinceS = now;
      steadySinceAltitudeM = state_.altitudeM;
    } else if (now - steadySinceS >= options_.steadyForS) {
      const double meanClimbFpm =
          flight::MpsToFpm((state_.altitudeM - steadySinceAltitudeM) / (now - steadySinceS));
      if (std::fabs(meanClimbFpm) <= options_.steadyClimbFpm) break;
      steadySinceS = now;  // climbing or sinking: a new window
      steadySinceAltitudeM = state_.altitudeM;
    }
    if (sample_.navIdent != approach_.ils().ident &&
        std::chrono::steady_clock::now() - startWall_ > options_.standstillLimit) {
      throw FlightGearError("NAV1 of FlightGear at " + fg_.address() + " tuned to " +
                            std::to_string(options_.nav1FrequencyMhz) + " MHz receives \"" +
                            sample_.navIdent + "\", not " + approach_.ils().ident);
    }
    if (startUpOverS && now - *startUpOverS > options_.settleLimitS) {
      char wanted[120];
      std::snprintf(wanted, sizeof wanted, "%.0f ft and %.0f kt", flight::MetresToFeet(holdAltitudeM),
                    options_.holdAirspeedKt);
      throw FlightGearError("FlightGear's aircraft is not steady at " + std::string(wanted) +
                            " within " + std::to_string(static_cast<int>(options_.settleLimitS)) +
                            " s of its time after its start-up: it flies at " + whatItFlies());
    }
    if (options_.cleanCruise) {
      for (const Setting& setting : profile.cleanCruise) fg_.Set(setting.path, setting.value);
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
  handOver_.startUpOverS = *startUpOverS;
  handOver_.handedOverS = startS_;
  handOver_.state = state_;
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
