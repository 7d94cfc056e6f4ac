// One bench: the host, its world and what joins them. Everything a run
// holds lives here, so that a run, a validator check or a test makes its
// own and nothing of it outlives it: no host, world or listener is
// process-wide.
//
// The world tells the host of every sound that starts playing (a
// subscription: the world knows no host), and learns of every module the
// host loads. What plugs into a run plugs in here: layers, token sources and
// key-event listeners go to the host, frame hooks to the bench.
#pragma once

#include <vector>

#include "bench/host/host.h"
#include "bench/world/world.h"

namespace bench {

class BenchContext;

// Runs around every frame of the panel: before the gauges' updates (an
// aircraft takes its time step) and after their draws (a panel server takes
// the picture and the clicks waiting for it).
class FrameHook {
 public:
  virtual ~FrameHook() = default;
  virtual void BeforeFrame(BenchContext& /*bench*/) {}
  virtual void AfterFrame(BenchContext& /*bench*/) {}
};

class BenchContext : private HostLayer {
 public:
  // Makes a fresh world (host folder) and a host with no gauge loaded.
  BenchContext();
  ~BenchContext() override;
  BenchContext(const BenchContext&) = delete;
  BenchContext& operator=(const BenchContext&) = delete;

  Host& host() { return host_; }
  World& world() { return world_; }

  // Frame hooks run in the order they were added; the bench does not own them.
  void AddFrameHook(FrameHook& hook) { frameHooks_.push_back(&hook); }
  void RemoveFrameHook(FrameHook& hook);

  // One frame of the panel: the hooks' BeforeFrame; the update routine of
  // every initialized gauge in load order; then for each of them the
  // generate routine (value 0) and the draw routine; the host's clock moves
  // on one frame; the hooks' AfterFrame.
  void Frame();

 private:
  void Loaded(Gauge& gauge) override;

  World world_;  // made first, ended last: the host's gauges give their sounds back into it
  Host host_;
  std::vector<FrameHook*> frameHooks_;
  std::vector<Gauge*> running_;  // the gauges a frame runs
};

}  // namespace bench
