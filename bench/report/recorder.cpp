/*
 * Records a flight frame by frame for replay as JSON: aircraft quantities rounded to their steps,
 * the panel's element states as changes, host variables when their text changes, key events, and
 * the sounds gauges play, each distinct sound stored once. The constructor registers the recorder
 * with the bench and host and subscribes to world sounds. The destructor undoes those
 * registrations and stops sound recording, since the subscription keeps the shared Sounds alive
 * after the recorder is gone. BeforeFrame snapshots the aircraft; AfterFrame records from that
 * snapshot, then the panel and variables, and only then advances the frame count, so all of a
 * frame's records carry the same index.
 */
#include "bench/report/recorder.h"

#include <algorithm>

#include "base/base64.h"

#include "bench/flight/units.h"
#include "bench/page/flight_data.h"
#include "bench/page/panel_json.h"
#include "bench/trace/tracer.h"
#include "bench/world/mixdown.h"

namespace bench {
namespace {

// The quantities recorded every frame, each to its step.
bool Recorded(const Quantity& quantity) { return quantity.step > 0; }

}  // namespace

// The sounds the gauges played: each distinct one once, as a WAV file, and
// the frames it started in. Shared with the world's subscription, which
// outlives the recorder.
struct FlightRecorder::Sounds {
  bool recording = true;
  // Points at the recorder's frame count. It is read only while `recording` is true, and the
  // destructor clears that first.
  const int64_t* frame = nullptr;
  std::vector<std::vector<uint8_t>> files;
  nlohmann::json plays = nlohmann::json::array();  // [frame, sound index]
};

FlightRecorder::FlightRecorder(BenchContext& bench, const flight::Aircraft& aircraft,
                               std::optional<PanelLayout> layout)
    : bench_(bench), aircraft_(aircraft), layout_(std::move(layout)),
      columns_(Quantities().size()), sounds_(std::make_shared<Sounds>()) {
  sounds_->frame = &frames_;
  bench_.AddFrameHook(*this);
  bench_.host().AddKeyListener(*this);
  bench_.host().AddLayer(*this);
  // The lambda holds its own shared_ptr, so Sounds lives as long as the subscription does.
  bench_.world().SubscribeSound([sounds = sounds_](const platform::PlayedSound& played) {
    if (!sounds->recording) return;
    // Each sound is mixed alone from time 0 into WAV bytes. Identical bytes reuse the earlier
    // index, found by a linear scan.
    Mixdown alone;
    alone.Add(played, 0.0);
    std::vector<uint8_t> file = alone.WaveFile();
    size_t index = 0;
    while (index < sounds->files.size() && sounds->files[index] != file) ++index;
    if (index == sounds->files.size()) sounds->files.push_back(std::move(file));
    sounds->plays.push_back({*sounds->frame, index});
  });
}

FlightRecorder::~FlightRecorder() {
  sounds_->recording = false;
  bench_.host().RemoveLayer(*this);
  bench_.host().RemoveKeyListener(*this);
  bench_.RemoveFrameHook(*this);
}

// State is taken before the frame runs, and AfterFrame records that snapshot.
void FlightRecorder::BeforeFrame(BenchContext&) { seen_ = aircraft_.State(); }

void FlightRecorder::AfterFrame(BenchContext&) {
  for (size_t i = 0; i < Quantities().size(); ++i) {
    const Quantity& quantity = Quantities()[i];
    if (Recorded(quantity)) columns_[i].push_back(Rounded(quantity.read(seen_), quantity.step));
  }
  RecordPanel();
  RecordVariables();
  ++frames_;
}

void FlightRecorder::RecordPanel() {
  // Recording stops for good once Unloading has set the ending frame.
  if (panelEnded_ >= 0) return;
  bool first = false;
  if (!panel_) {
    // The panel is placed on the first frame with any gauge loaded, from the given layout or the
    // host's default one, and its scene is kept from then on.
    if (bench_.host().gauges().empty()) return;
    first = true;
    const PanelLayout layout = layout_ ? *layout_ : DefaultLayout(bench_.host());
    panel_ = PlacePanel(bench_.host(), renderer_, layout, true);
    scene_ = SceneJson(*panel_, renderer_);
    for (const PlacedGauge& placed : panel_->gauges) {
      states_.emplace_back(placed.gauge->elements.size());
    }
  }
  const auto now = PanelStates(*panel_, renderer_);
  for (size_t g = 0; g < now.size(); ++g) {
    for (size_t e = 0; e < now[g].size(); ++e) {
      // The panel's first frame sends every element; later ones what changed.
      if (!first && now[g][e] == states_[g][e]) continue;
      const nlohmann::json state = StateJson(now[g][e]);
      // Each change is seven numbers in one flat array: frame, gauge index, element index, then
      // the four numbers StateJson gives.
      changes_.insert(changes_.end(),
                      {static_cast<double>(frames_), static_cast<double>(g),
                       static_cast<double>(e), state[0].get<double>(), state[1].get<double>(),
                       state[2].get<double>(), state[3].get<double>()});
      states_[g][e] = now[g][e];
    }
  }
}

void FlightRecorder::RecordVariables() {
  const auto& vars = bench_.host().vars();
  for (const auto& var : vars) {
    // Variables without storage are skipped. A variable is recorded the first time it is seen, and
    // after that only when its formatted text changes.
    if (var->storage == nullptr) continue;
    const std::string text = FormatVar(*var);
    auto last = std::find_if(lastVariables_.begin(), lastVariables_.end(),
                             [&](const auto& v) { return v.first == var->name; });
    if (last == lastVariables_.end()) {
      lastVariables_.emplace_back(var->name, text);
    } else if (last->second == text) {
      continue;
    } else {
      last->second = text;
    }
    variables_.push_back({frames_, var->name, var->Read(), text});
  }
}

void FlightRecorder::KeyEvent(Gauge& gauge, uint32_t eventId, int32_t value) {
  keyEvents_.push_back({frames_, gauge.name, eventId, value});
}

void FlightRecorder::Unloading(Gauge& gauge) {
  if (!panel_ || panelEnded_ >= 0) return;
  for (const PlacedGauge& placed : panel_->gauges) {
    // Once a placed gauge unloads, the placed panel points at a gauge that is gone, so panel
    // recording ends at this frame.
    if (placed.gauge == &gauge) panelEnded_ = frames_;
  }
}

nlohmann::json FlightRecorder::Json() {
  nlohmann::json data;
  data["framesPerSecond"] = flight::kFramesPerSecond;
  data["frames"] = frames_;
  nlohmann::json& columns = data["columns"] = nlohmann::json::object();
  for (size_t i = 0; i < Quantities().size(); ++i) {
    // Only recorded quantities get a column.
    if (Recorded(Quantities()[i])) columns[Quantities()[i].name] = columns_[i];
  }
  if (panel_) {
    data["scene"] = scene_;
    data["changes"] = changes_;
    data["panelEnded"] = panelEnded_;
  }
  data["keyEvents"] = keyEvents_;
  data["keyEventNames"] = KeyEventNames();
  data["variables"] = variables_;
  const flight::ApproachGeometry a = aircraft_.Approach();
  data["approach"] = {{"thresholdEastM", a.thresholdEastM},
                      {"thresholdNorthM", a.thresholdNorthM},
                      {"thresholdElevationM", a.thresholdElevationM},
                      {"courseDeg", a.courseDeg},
                      {"glideAngleDeg", a.glideAngleDeg},
                      {"glidePathOriginM", a.glidePathOriginM},
                      {"runwayLengthM", a.runwayLengthM},
                      {"localizerAntennaM", a.localizerAntennaM},
                      {"localizerFullScaleDeg", a.localizerFullScaleDeg},
                      {"glideSlopeFullScaleDeg", a.glideSlopeFullScaleDeg}};
  data["soundPlays"] = sounds_->plays;
  nlohmann::json sounds = nlohmann::json::array();
  // Each distinct sound becomes a base64 data URL, in the order the indexes in soundPlays refer
  // to.
  for (const auto& file : sounds_->files) sounds.push_back("data:audio/wav;base64," + base::Base64(file));
  data["sounds"] = std::move(sounds);
  return data;
}

}  // namespace bench
