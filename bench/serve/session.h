// A live session: a run (bench/run) whose aircraft (the bench's own, or the
// one its description gives) flies the panel, run a frame at a time by
// whoever holds it (the live loop, a test), and every command sent to it
// kept as a bench script. The set-up script runs first;
// then clicks, the aircraft's commands and frames, each written down in
// its turn with `frame N` for the frames between, so that the script the
// session saves, run by `gaugebench run`, gives the trace this session
// wrote.
//
// One thread at a time: the session knows nothing of clocks or servers.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/aircraft/commands.h"
#include "bench/context/context.h"
#include "bench/render/panel.h"
#include "bench/render/renderer.h"
#include "bench/run/run.h"
#include "bench/script/runner.h"

namespace bench::serve {

// A session that cannot start, or a command it refuses, and why.
class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SessionOptions {
  // The run the session is: its script is the set-up; its modules, trace,
  // guard, aircraft (the bench's own unless given) and what it writes at
  // the end (Run::Finish) as for any run. Its messages are the session's.
  RunDescription run;
  PanelLayout layout;  // where the gauges go on the panel
};

// A key event as the page lists it.
struct SentKeyEvent {
  int64_t number = 0;  // counts every key event of the session, from 1
  int64_t frame = 0;
  std::string gauge;
  uint32_t event = 0;
  int32_t value = 0;
};

// What the page is sent after a frame: the elements' states and the rest.
struct Snapshot {
  int64_t frame = 0;
  std::vector<std::vector<ElementState>> states;  // per placed gauge
  nlohmann::json aircraft;                        // the aircraft's state, cockpit units
  nlohmann::json variables;                       // {name: value as the trace prints it}
  std::vector<SentKeyEvent> keyEvents;            // the latest ones, oldest first
};

class Session final : private KeyEventListener {
 public:
  // What a live session takes and keeps: a line at most this long (a
  // `terrain profile` of some hundreds of points), the commands of its script
  // up to this many bytes (after that it says it is full, and a saved script
  // and a new session go on), and a `fly` of at most this many seconds, which
  // runs at once with nothing served meanwhile (the clock flies the rest).
  static constexpr size_t kMaxLineLength = 8 * 1024;
  static constexpr size_t kMaxKeptBytes = 4 * 1024 * 1024;
  static constexpr double kLongestFlySeconds = 60.0;

  // Runs the set-up and places the panel. Throws SessionError with the
  // run's message for a set-up that fails or loads no gauge of the layout.
  explicit Session(SessionOptions options);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  BenchContext& bench() { return *bench_; }
  // The run the session is built as; its Finish() writes what the run
  // writes at its end and closes the trace.
  bench::Run& run() { return *run_; }

  // One frame of the panel, the aircraft flying. Throws SessionError when a
  // gauge fault ends the session.
  void Frame();
  int64_t frame() const { return frame_; }

  // Runs one line of a bench script: a click, a `token` or `poke`, or one
  // of the aircraft's commands. Throws SessionError for any other line, a
  // bad one, or one that fails as it runs; only what ran is kept. A line
  // over kMaxLineLength, a `fly` over kLongestFlySeconds and any command
  // once the session keeps kMaxKeptBytes are refused with the reason.
  void Command(const std::string& line);

  // A click as the simulator's mouse sends it: at (x, y) in the gauge's own
  // pixels. Throws SessionError for a gauge not on the panel or a point
  // outside its face.
  void Click(const std::string& gauge, int x, int y);

  // Closes the frames so far: their `frame N` goes into the trace.
  void EndFrames() { Record({}); }

  // The set-up and every command since, `frame N` between them, as a bench
  // script. The frames so far are closed: the trace has them too.
  std::string Script();

  // The panel's scene (bitmaps once), the gauges' legends and the names of
  // the key events: what the page needs before any state.
  const nlohmann::json& Scene() const { return scene_; }
  Snapshot Snap();

 private:
  void KeyEvent(Gauge& gauge, uint32_t eventId, int32_t value) override;
  void Record(const std::string& line);

  SessionOptions options_;
  std::ostringstream messages_;
  std::unique_ptr<bench::Run> run_;
  BenchContext* bench_ = nullptr;  // the run's
  Runner* runner_ = nullptr;       // the run's
  Renderer renderer_;
  std::optional<PanelPlacement> panel_;
  nlohmann::json scene_;
  int64_t frame_ = 0;
  int openFrames_ = 0;              // frames not yet written down
  std::vector<std::string> lines_;  // the live part of the script
  size_t keptBytes_ = 0;            // lines_'s characters, line ends counted
  std::deque<SentKeyEvent> keyEvents_;
  int64_t keyEventCount_ = 0;
};

// The live part of a saved script starts after this line.
inline constexpr const char* kLiveMarker = "# ---- the live session ----";

}  // namespace bench::serve
