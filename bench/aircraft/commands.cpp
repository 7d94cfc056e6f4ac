/*
 * Defines script verbs that drive an aircraft through an AircraftAdapter and, when a flight::Model
 * is given, set up that model's runway, terrain, wind and placement. Each command reads its words
 * once in Read, which validates them and returns an Action closure. Check calls Read and discards
 * the result; Run calls Read again and executes the closure, so checking and running cannot parse
 * differently. Words wraps a line's words with its number, so every parse failure becomes a
 * ScriptError naming the verb. AircraftCommands owns the commands, which hold references to the
 * adapter, the aircraft and the model, so these must outlive it.
 */
#include "base/format.h"
#include "bench/aircraft/commands.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "bench/flight/checks.h"
#include "bench/flight/limits.h"
#include "bench/flight/units.h"

namespace bench {
namespace {

// How long `fly until` waits by default before it gives up.
constexpr double kDefaultWithinSeconds = 3600.0;
// The longest a single `fly` may last: ten days of flight.
constexpr double kLongestFlightSeconds = 864000.0;

// The words of one command line, read the way every aircraft command reads
// them: the verb, then bare words and real numbers.
class Words {
 public:
  Words(const std::vector<Word>& words, int line) : words_(words), line_(line) {}

  size_t size() const { return words_.size(); }
  [[noreturn]] void Fail(const std::string& what) const {
    // words_[0] is the verb, so every message starts with the command's name.
    throw ScriptError(line_, words_[0].text + ": " + what);
  }
  const std::string& Bare(size_t i) const {
    if (i >= words_.size()) Fail("a word is missing");
    // A quoted word is refused even when its text matches, so "start" in quotes is not the start
    // keyword.
    if (words_[i].quoted) Fail("expected a word, not the string " + words_[i].raw);
    return words_[i].text;
  }
  double Real(size_t i, const char* what) const {
    if (i >= words_.size()) Fail(std::string("expected ") + what);
    double value = 0.0;
    // Quoted words, text that ParseReal rejects, and infinities or NaN all fail with the word as
    // written.
    if (words_[i].quoted || !ParseReal(words_[i].text, value) || !std::isfinite(value)) {
      Fail(std::string(what) + " must be a finite number, not " + words_[i].raw);
    }
    return value;
  }
  double RealIn(size_t i, const char* what, double lo, double hi) const {
    const double value = Real(i, what);
    // Both bounds are inclusive.
    if (value < lo || value > hi) {
      Fail(std::string(what) + " " + words_[i].raw + " is outside " + base::Number(lo) + " to " +
           base::Number(hi));
    }
    return value;
  }
  void Count(size_t lo, size_t hi, const char* usage) const {
    // Counts the arguments after the verb: Count(1, 1, ...) means exactly one argument follows.
    if (words_.size() - 1 < lo || words_.size() - 1 > hi) Fail(std::string("usage: ") + usage);
  }

 private:
  const std::vector<Word>& words_;
  int line_;
};

// A command whose check and run share one reading of the words: `Read`
// checks them and returns what to do, so that nothing is parsed twice
// differently.
class AircraftCommand : public ScriptCommand {
 public:
  using Action = std::function<void(BenchContext&)>;

  void Check(const std::vector<Word>& words, int line) const override {
    Read(Words(words, line));
  }
  void Run(const Command& command, BenchContext& bench) const override {
    // Parse errors surface here as ScriptErrors from Read, before anything runs.
    const Action action = Read(Words(command.words, command.line));
    try {
      action(bench);
    } catch (const std::invalid_argument& error) {
      // The aircraft refused a value: say which command gave it.
      throw std::runtime_error(command.words[0].text + ": " + error.what());
    }
  }

 protected:
  virtual Action Read(const Words& words) const = 0;
};

class StartStop final : public AircraftCommand {
 public:
  explicit StartStop(AircraftAdapter& adapter) : adapter_(adapter) {}
  std::string_view verb() const override { return "aircraft"; }

 private:
  Action Read(const Words& w) const override {
    w.Count(1, 1, "aircraft start|stop");
    const std::string& what = w.Bare(1);
    // The closures capture this, so they act on the adapter given at construction.
    if (what == "start") return [this](BenchContext&) { adapter_.Start(); };
    if (what == "stop") return [this](BenchContext&) { adapter_.Stop(); };
    w.Fail("expected start or stop, not " + what);
  }
  AircraftAdapter& adapter_;
};

class Throttle final : public AircraftCommand {
 public:
  explicit Throttle(flight::Aircraft& aircraft) : aircraft_(aircraft) {}
  std::string_view verb() const override { return "throttle"; }

 private:
  Action Read(const Words& w) const override {
    w.Count(1, 1, "throttle LEVER (0 idle to 1 full)");
    // The lever must lie between kLeverIdle and kLeverFull, inclusive.
    const double lever = w.RealIn(1, "the lever", flight::kLeverIdle, flight::kLeverFull);
    return [this, lever](BenchContext&) { aircraft_.SetThrottle(lever); };
  }
  flight::Aircraft& aircraft_;
};

class HandFly final : public AircraftCommand {
 public:
  explicit HandFly(flight::Aircraft& aircraft) : aircraft_(aircraft) {}
  std::string_view verb() const override { return "handfly"; }

 private:
  Action Read(const Words& w) const override {
    w.Count(2, 2, "handfly HEADING_DEG VERTICAL_SPEED_FPM");
    // Any finite heading is accepted here. The vertical speed is bounded symmetrically by
    // kMostVerticalSpeedFpm.
    const double heading = w.Real(1, "the heading");
    const double fpm = w.RealIn(2, "the vertical speed", -flight::kMostVerticalSpeedFpm,
                                flight::kMostVerticalSpeedFpm);
    return [this, heading, fpm](BenchContext&) { aircraft_.HandFly(heading, fpm); };
  }
  flight::Aircraft& aircraft_;
};

class HeadingBug final : public AircraftCommand {
 public:
  explicit HeadingBug(flight::Aircraft& aircraft) : aircraft_(aircraft) {}
  std::string_view verb() const override { return "heading-bug"; }

 private:
  Action Read(const Words& w) const override {
    w.Count(1, 1, "heading-bug DEG");
    const double heading = w.Real(1, "the heading");
    return [this, heading](BenchContext&) { aircraft_.SetHeadingBug(heading); };
  }
  flight::Aircraft& aircraft_;
};

// What `fly until` watches, in the cockpit's units.
struct Quantity {
  const char* name;
  const char* unit;
  // Converts the flight state into the quantity in unit.
  double (*read)(const flight::FlightState&);
};

// Each reader converts the model's metres into the cockpit units named beside it.
const Quantity kQuantities[] = {
    {"altitude", "ft", [](const flight::FlightState& s) { return flight::MetresToFeet(s.altitudeM); }},
    {"height", "ft",
     [](const flight::FlightState& s) { return flight::MetresToFeet(s.heightAboveGroundM); }},
    {"speed", "kt", [](const flight::FlightState& s) { return s.indicatedAirspeedKt; }},
    {"distance", "NM",
     [](const flight::FlightState& s) { return s.distanceToThresholdM / flight::kMetresPerNauticalMile; }},
    {"offset", "NM",
     [](const flight::FlightState& s) { return s.crossTrackM / flight::kMetresPerNauticalMile; }},
};

class Fly final : public AircraftCommand {
 public:
  explicit Fly(AircraftAdapter& adapter) : adapter_(adapter) {}
  std::string_view verb() const override { return "fly"; }

 private:
  static constexpr const char* kUsage =
      "fly SECONDS, or fly until altitude|height|speed|distance|offset above|below VALUE [within SECONDS]";

  Action Read(const Words& w) const override {
    // Two words means `fly SECONDS`. "fly 0" rounds to no frames.
    if (w.size() == 2) {
      const double seconds = w.RealIn(1, "the time", 0.0, kLongestFlightSeconds);
      // Seconds become a whole number of frames, rounded to nearest.
      const auto frames = static_cast<int64_t>(std::llround(seconds * flight::kFramesPerSecond));
      return [this, frames](BenchContext& bench) {
        Require();
        for (int64_t i = 0; i < frames; ++i) bench.Frame();
      };
    }
    // Five words is `fly until Q above|below V`; seven adds `within S`.
    if (w.size() != 5 && w.size() != 7) w.Fail(std::string("usage: ") + kUsage);
    if (w.Bare(1) != "until") w.Fail(std::string("usage: ") + kUsage);
    const Quantity* quantity = nullptr;
    for (const Quantity& q : kQuantities) {
      if (w.Bare(2) == q.name) quantity = &q;
    }
    if (quantity == nullptr) w.Fail("cannot watch " + w.Bare(2) + "; " + kUsage);
    const std::string& side = w.Bare(3);
    if (side != "above" && side != "below") w.Fail("expected above or below, not " + side);
    const bool above = side == "above";
    const double value = w.Real(4, "the value");
    double within = kDefaultWithinSeconds;
    if (w.size() == 7) {
      if (w.Bare(5) != "within") w.Fail(std::string("usage: ") + kUsage);
      within = w.RealIn(6, "the time", 0.0, kLongestFlightSeconds);
    }
    const auto frames = static_cast<int64_t>(std::llround(within * flight::kFramesPerSecond));
    // quantity points into the static table, so it stays valid for as long as the closure lives.
    return [this, quantity, above, value, frames, within](BenchContext& bench) {
      Require();
      auto reached = [&] {
        const double now = quantity->read(adapter_.aircraft().State());
        return above ? now > value : now < value;
      };
      // The test runs before each frame, so a condition already met runs no frames. With `within
      // 0`, only the final test after the loop runs.
      for (int64_t i = 0; i < frames; ++i) {
        if (reached()) return;
        bench.Frame();
      }
      if (reached()) return;
      // The message gives the value the quantity has now, next to the target.
      throw std::runtime_error(
          std::string("fly: the ") + quantity->name + " did not get " + (above ? "above " : "below ") +
          base::Number(value) + " " + quantity->unit + " within " + base::Number(within) +
          " s; it is " + base::Number(quantity->read(adapter_.aircraft().State())) + " " +
          quantity->unit);
    };
  }

  // Checked when the action runs, not in Read, so a script that starts the aircraft on an earlier
  // line still passes Check.
  void Require() const {
    if (!adapter_.running()) {
      throw std::runtime_error("fly: the aircraft is not flying the panel; start it with `aircraft start`");
    }
  }
  AircraftAdapter& adapter_;
};

// ---------------------------------------------------------------------------
// The bench's own model: its world and where it is.

class Runway final : public AircraftCommand {
 public:
  explicit Runway(flight::Model& model) : model_(model) {}
  std::string_view verb() const override { return "runway"; }

 private:
  static constexpr const char* kUsage =
      "runway [east M] [north M] [elevation M] [course DEG] [glide DEG] [length M]";

  Action Read(const Words& w) const override {
    // Arguments come in key-value pairs, so the word count is odd, with at least one pair.
    if (w.size() < 3 || w.size() % 2 != 1) w.Fail(std::string("usage: ") + kUsage);
    struct Setting {
      const char* key;
      double flight::RunwaySpec::*field;
    };
    // Member pointers let one loop set whichever RunwaySpec field a key names.
    static constexpr Setting kSettings[] = {
        {"east", &flight::RunwaySpec::thresholdEastM},
        {"north", &flight::RunwaySpec::thresholdNorthM},
        {"elevation", &flight::RunwaySpec::thresholdElevationM},
        {"course", &flight::RunwaySpec::courseDeg},
        {"glide", &flight::RunwaySpec::glideAngleDeg},
        {"length", &flight::RunwaySpec::lengthM},
    };
    std::vector<std::pair<double flight::RunwaySpec::*, double>> changes;
    for (size_t i = 1; i < w.size(); i += 2) {
      const std::string& key = w.Bare(i);
      const Setting* setting = nullptr;
      for (const Setting& s : kSettings) {
        if (key == s.key) setting = &s;
      }
      if (setting == nullptr) w.Fail("no setting " + key + "; " + kUsage);
      // Changes keep their order, so a key given twice ends with its later value.
      changes.emplace_back(setting->field, w.Real(i + 1, setting->key));
    }
    return [this, changes](BenchContext&) {
      // What the line does not name stays as it was.
      flight::RunwaySpec spec = model_.ils().spec();
      for (const auto& [field, value] : changes) spec.*field = value;
      model_.SetRunway(spec);
    };
  }
  flight::Model& model_;
};

class TerrainCommand final : public AircraftCommand {
 public:
  explicit TerrainCommand(flight::Model& model) : model_(model) {}
  std::string_view verb() const override { return "terrain"; }

 private:
  static constexpr const char* kUsage =
      "terrain flat | terrain rising RISE_M FROM_M TO_M | terrain profile DISTANCE_M HEIGHT_M ...";

  Action Read(const Words& w) const override {
    if (w.size() < 2) w.Fail(std::string("usage: ") + kUsage);
    const std::string& kind = w.Bare(1);
    flight::Terrain terrain;
    try {
      if (kind == "flat") {
        // `terrain flat` takes no arguments and leaves terrain as a default flight::Terrain.
        w.Count(1, 1, kUsage);
      } else if (kind == "rising") {
        w.Count(4, 4, kUsage);
        const double rise = w.Real(2, "the rise");
        const double from = w.Real(3, "where it starts");
        const double to = w.Real(4, "where it ends");
        // A rise that starts and ends at the same place is refused too.
        if (!(from < to)) w.Fail("the ground must start rising nearer the threshold than it ends");
        terrain = flight::Terrain::RisingUnderApproach(rise, from, to);
      } else if (kind == "profile") {
        // Distance-height pairs follow the kind, so the word count is even, with at least one
        // pair.
        if (w.size() < 4 || w.size() % 2 != 0) w.Fail(std::string("usage: ") + kUsage);
        std::vector<flight::TerrainPoint> points;
        for (size_t i = 2; i < w.size(); i += 2) {
          points.push_back({w.Real(i, "a distance"), w.Real(i + 1, "a height")});
        }
        terrain = flight::Terrain(std::move(points));
      } else {
        w.Fail("expected flat, rising or profile, not " + kind);
      }
    } catch (const std::invalid_argument& error) {
      // invalid_argument from the Terrain constructors becomes a ScriptError at check time.
      w.Fail(error.what());
    }
    return [this, terrain](BenchContext&) { model_.SetTerrain(terrain); };
  }
  flight::Model& model_;
};

class WindCommand final : public AircraftCommand {
 public:
  explicit WindCommand(flight::Model& model) : model_(model) {}
  std::string_view verb() const override { return "wind"; }

 private:
  Action Read(const Words& w) const override {
    flight::Wind wind;
    // Three words set a direction and a speed. Two words must be calm, and anything else fails.
    if (w.size() == 2 && w.Bare(1) == "calm") {
      // calm: no wind
    } else if (w.size() == 3) {
      wind.fromDeg = w.Real(1, "the direction it blows from");
      // The speed runs from 0 to 100 knots, inclusive. The direction is not bounded here.
      wind.speedKt = w.RealIn(2, "the speed", 0.0, 100.0);
    } else {
      w.Fail("usage: wind calm | wind FROM_DEG SPEED_KT");
    }
    return [this, wind](BenchContext&) { model_.SetWind(wind); };
  }
  flight::Model& model_;
};

class Place final : public AircraftCommand {
 public:
  explicit Place(flight::Model& model) : model_(model) {}
  std::string_view verb() const override { return "place"; }

 private:
  static constexpr const char* kUsage =
      "place runway [PAST_THRESHOLD_M] | place final NM FT_ABOVE_THRESHOLD KT [offset M] "
      "[intercept DEG] | place at EAST_M NORTH_M ALTITUDE_FT HEADING_DEG KT | "
      "place ground EAST_M NORTH_M HEADING_DEG";

  Action Read(const Words& w) const override {
    if (w.size() < 2) w.Fail(std::string("usage: ") + kUsage);
    const std::string& where = w.Bare(1);
    if (where == "runway") {
      w.Count(1, 2, kUsage);
      // The distance past the threshold is passed to FromRunway negated, with no sideways offset.
      // The heading is the runway's course.
      const double past = w.size() == 3 ? w.Real(2, "the distance past the threshold") : 0.0;
      return [this, past](BenchContext&) {
        const flight::Ils& ils = model_.ils();
        const flight::EastNorth at = ils.FromRunway(-past, 0.0);
        flight::Placement p;
        p.eastM = at.eastM;
        p.northM = at.northM;
        p.headingDeg = ils.spec().courseDeg;
        p.onGround = true;
        model_.Place(p);
      };
    }
    if (where == "final") {
      // Up to two option pairs may follow the three numbers. A repeated option keeps its later
      // value.
      if (w.size() != 5 && w.size() != 7 && w.size() != 9) w.Fail(std::string("usage: ") + kUsage);
      const double nm = w.Real(2, "the distance");
      const double feet = w.Real(3, "the height above the threshold");
      const double knots = w.Real(4, "the airspeed");
      double offset = 0.0, intercept = 0.0;
      for (size_t i = 5; i < w.size(); i += 2) {
        if (w.Bare(i) == "offset") {
          offset = w.Real(i + 1, "the offset");
        } else if (w.Bare(i) == "intercept") {
          intercept = w.Real(i + 1, "the intercept angle");
        } else {
          w.Fail("expected offset or intercept, not " + w.Bare(i));
        }
      }
      return [this, nm, feet, knots, offset, intercept](BenchContext&) {
        // The height is added to the threshold elevation in force when the command runs.
        model_.PlaceOnFinal(nm * flight::kMetresPerNauticalMile, offset,
                            model_.ils().spec().thresholdElevationM + flight::FeetToMetres(feet),
                            knots, intercept);
      };
    }
    if (where == "at") {
      w.Count(6, 6, kUsage);
      flight::Placement p;
      p.eastM = w.Real(2, "east");
      p.northM = w.Real(3, "north");
      // The altitude is given in feet and stored in metres.
      p.altitudeM = flight::FeetToMetres(w.Real(4, "the altitude"));
      p.headingDeg = w.Real(5, "the heading");
      p.airspeedKt = w.Real(6, "the airspeed");
      return [this, p](BenchContext&) { model_.Place(p); };
    }
    if (where == "ground") {
      w.Count(4, 4, kUsage);
      flight::Placement p;
      p.eastM = w.Real(2, "east");
      p.northM = w.Real(3, "north");
      p.headingDeg = w.Real(4, "the heading");
      p.onGround = true;
      return [this, p](BenchContext&) { model_.Place(p); };
    }
    w.Fail("expected runway, final, at or ground, not " + where);
  }
  flight::Model& model_;
};

}  // namespace

// The first five commands need only the adapter. The world commands are added only when a Model is
// given, so without one those verbs are unknown to the runner.
AircraftCommands::AircraftCommands(AircraftAdapter& adapter, flight::Model* model) {
  flight::Aircraft& aircraft = adapter.aircraft();
  commands_.push_back(std::make_unique<StartStop>(adapter));
  commands_.push_back(std::make_unique<Throttle>(aircraft));
  commands_.push_back(std::make_unique<HandFly>(aircraft));
  commands_.push_back(std::make_unique<HeadingBug>(aircraft));
  commands_.push_back(std::make_unique<Fly>(adapter));
  if (model != nullptr) {
    commands_.push_back(std::make_unique<Runway>(*model));
    commands_.push_back(std::make_unique<TerrainCommand>(*model));
    commands_.push_back(std::make_unique<WindCommand>(*model));
    commands_.push_back(std::make_unique<Place>(*model));
  }
}

AircraftCommands::~AircraftCommands() = default;

// The pointers do not own their commands and are valid only while this object lives.
ScriptCommands AircraftCommands::list() const {
  ScriptCommands list;
  for (const auto& command : commands_) list.push_back(command.get());
  return list;
}

void AircraftCommands::AddTo(Runner& runner) const {
  // The runner gets references to the owned commands, so this object must outlive the runner's use
  // of them.
  for (const auto& command : commands_) runner.AddCommand(*command);
}

}  // namespace bench
