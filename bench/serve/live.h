// The live session on a clock: a thread of its own runs the session's
// frames at the simulator's rate (18 a second), or a number of frames a
// tick when sped up, or none while paused, and between frames whatever the
// page asked for. After each tick it hands a snapshot to whoever shows it.
//
// Requests come from any thread into a bounded queue: when it is full, the
// request is refused at once (the caller says so), never queued without
// end and never waited for by the flight. A click is answered after it has
// run, and the frame after it runs at once rather than at the next tick,
// so that the picture it changed goes out without waiting for the clock.
//
// Stop() is answered within a frame: a tick's frames and a batch of
// requests are given up between one and the next (a request is short: the
// session refuses a long `fly`), and what was not run is answered as ended.
// Paused time is not flight time: after a resume the clock goes on from
// where it stopped, a tick later, rather than catching up the pause.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench/serve/session.h"

namespace bench::serve {

// What the clock did, sent with each snapshot.
struct ClockState {
  bool paused = false;
  int speed = 1;           // frames a tick
  int64_t lateTicks = 0;     // ticks that came a frame or more late, and caught up
  int64_t framesBehind = 0;  // frames dropped after a wait of over a second
  std::string stopped;     // why the session ended; empty while it runs
};

struct LiveSnapshot {
  Snapshot session;
  ClockState clock;
};

struct Request {
  enum class Kind { kCommand, kClick, kPause, kResume, kStep, kSpeed, kSave };
  Kind kind = Kind::kCommand;
  std::string text;  // kCommand: the line; kClick: the gauge
  int x = 0, y = 0;  // kClick: the point; kSpeed: frames a tick in x
};

struct Reply {
  bool ok = true;
  std::string text;  // the error, or the saved script
};

class Live {
 public:
  static constexpr size_t kQueueLimit = 64;
  static constexpr int kMaxSpeed = 32;

  using Publish = std::function<void(std::shared_ptr<const LiveSnapshot>)>;
  using Done = std::function<void(Reply)>;

  // Runs `session` on a thread of its own from Start() to Stop(); `publish`
  // is called on that thread after each tick and each request.
  Live(Session& session, Publish publish, bool paused = false);
  ~Live();
  Live(const Live&) = delete;
  Live& operator=(const Live&) = delete;

  void Start();
  // Ends the session's thread: what it runs is given up within a frame,
  // and each request still waiting is answered as ended. From the session's
  // own thread (a `done`), it asks for that and returns.
  void Stop();

  // From any thread. False, and `done` never called, when the queue is
  // full; otherwise `done` is called on the session's thread once the
  // request has run.
  bool Submit(Request request, Done done);

 private:
  void Loop();
  Reply Handle(const Request& request, bool& frameNow);
  void Tick(int frames);

  Session& session_;
  Publish publish_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<Request, Done>> queue_;
  std::atomic<bool> stopping_ = false;  // written under mutex_, read between frames without
  ClockState clock_;  // the session thread's
  std::thread thread_;
};

}  // namespace bench::serve
