#include "bench/serve/live.h"

#include <algorithm>

namespace bench::serve {
namespace {

constexpr auto kFrame = std::chrono::nanoseconds(1'000'000'000 / 18);
// Ticks caught up at most, at once: a second's.
constexpr int64_t kCatchUpTicks = 18;

}  // namespace

Live::Live(Session& session, Publish publish, bool paused)
    : session_(session), publish_(std::move(publish)) {
  clock_.paused = paused;
}

Live::~Live() { Stop(); }

void Live::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Loop(); });
}

void Live::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // From the session's own thread (a request's answer) it only asks: the
  // thread ends once that answer is given.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool Live::Submit(Request request, Done done) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= kQueueLimit) return false;
    queue_.emplace_back(std::move(request), std::move(done));
  }
  wake_.notify_all();
  return true;
}

Reply Live::Handle(const Request& request, bool& frameNow) {
  if (!clock_.stopped.empty()) return {false, "the session has ended: " + clock_.stopped};
  try {
    switch (request.kind) {
      case Request::Kind::kCommand:
        session_.Command(request.text);
        frameNow = true;
        return {};
      case Request::Kind::kClick:
        session_.Click(request.text, request.x, request.y);
        frameNow = true;
        return {};
      case Request::Kind::kPause:
        clock_.paused = true;
        return {};
      case Request::Kind::kResume:
        clock_.paused = false;
        return {};
      case Request::Kind::kStep:
        clock_.paused = true;
        Tick(1);
        return {};
      case Request::Kind::kSpeed:
        if (request.x < 1 || request.x > kMaxSpeed) {
          return {false, "the speed is 1 to " + std::to_string(kMaxSpeed) + " frames a tick, not " +
                             std::to_string(request.x)};
        }
        clock_.speed = request.x;
        return {};
      case Request::Kind::kSave:
        return {true, session_.Script()};
    }
  } catch (const SessionError& error) {
    return {false, error.what()};
  }
  return {false, "unknown request"};
}

void Live::Tick(int frames) {
  try {
    for (int i = 0; i < frames && !stopping_; ++i) session_.Frame();
  } catch (const SessionError& error) {
    clock_.stopped = error.what();
  }
}

void Live::Loop() {
  auto publish = [&] {
    auto snap = std::make_shared<LiveSnapshot>();
    snap->session = session_.Snap();
    snap->clock = clock_;
    publish_(std::move(snap));
  };
  publish();
  auto next = std::chrono::steady_clock::now() + kFrame;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const bool running = !clock_.paused && clock_.stopped.empty();
    if (queue_.empty()) {
      if (running) {
        wake_.wait_until(lock, next, [&] { return stopping_ || !queue_.empty(); });
      } else {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      }
      if (stopping_) break;
    }
    std::deque<std::pair<Request, Done>> requests;
    requests.swap(queue_);
    lock.unlock();

    bool frameNow = false, changed = !requests.empty();
    const bool wasPaused = clock_.paused;
    for (auto& [request, done] : requests) {
      done(stopping_ ? Reply{false, "the session has ended: the bench is stopping"}
                     : Handle(request, frameNow));
    }
    if (stopping_) break;
    const auto now = std::chrono::steady_clock::now();
    // The pause's time is not caught up: the first tick after a resume
    // comes a tick later, or at once for a click.
    if (wasPaused && !clock_.paused) next = now + kFrame;
    if (!clock_.paused && clock_.stopped.empty() && (frameNow || now >= next)) {
      // Ticks the machine let pass (it was busy) are caught up, so that the
      // flight keeps to the clock; after more than a second of them the rest
      // are dropped and counted rather than rushed.
      int64_t missed = now >= next ? (now - next) / kFrame : 0;
      if (missed > 0) ++clock_.lateTicks;
      const bool dropped = missed > kCatchUpTicks;
      if (dropped) {
        clock_.framesBehind += (missed - kCatchUpTicks) * clock_.speed;
        missed = kCatchUpTicks;
      }
      Tick(clock_.speed * static_cast<int>(1 + missed));
      // A click's frame comes at once, and the clock counts on from it, as
      // it does after a wait too long to catch up.
      next = frameNow || dropped ? now + kFrame : next + (1 + missed) * kFrame;
      changed = true;
    } else if (clock_.paused) {
      next = now + kFrame;
    }
    if (changed) publish();
    lock.lock();
  }
  // What still waits is answered, not left hanging.
  std::deque<std::pair<Request, Done>> left;
  if (!lock.owns_lock()) lock.lock();
  left.swap(queue_);
  lock.unlock();
  for (auto& [request, done] : left) done({false, "the session has ended: the bench is stopping"});
}

}  // namespace bench::serve
