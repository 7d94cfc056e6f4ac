// The run's guard: a gauge that crashes or hangs is a result of the run,
// not the silent end of the bench.
//
// While a guard is armed, a fault in the process (a segmentation fault, a
// bus error, an illegal instruction, an arithmetic exception, an abort; on
// Windows an access violation or any other exception that nobody handles)
// and a call into a gauge that has not come back within the bound given end
// the run: every complete line held for the run's outputs is written out,
// the report names the script's line, the gauge and the routine, handler or
// callback it was in, and the bench exits with kExitStatus. A fault outside
// any gauge's code is the bench's own: its outputs are written out the same
// way, and the process then ends as the fault would have ended it.
//
// The report is made in the signal handler (natively) or the unhandled-
// exception filter (Windows) from what the host already records of the call
// in progress, so the ordinary run pays nothing for the guard; with a time
// bound, it pays two counter updates a call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "bench/host/host.h"
#include "bench/io/files.h"

namespace bench {

class RunGuard : public HostLayer {
 public:
  // The exit status of a run that a gauge's crash or hang ended.
  static constexpr int kExitStatus = 3;

  // Arms the guard for this process; one guard at a time. `callSeconds`
  // bounds the time of one call into a gauge (0: no bound).
  explicit RunGuard(double callSeconds);
  ~RunGuard() override;

  // The host whose calls into its gauges are watched, from now until it
  // ends (make the guard before the bench, so that the gauges' kill and
  // unload at the bench's end are watched too). With a time bound, the
  // guard joins the host's layers to see the calls come and go.
  void Watch(Host& host);
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

  // Where the run is, for the report: "panel.bench:12".
  void SetPlace(std::string_view place);
  // An output whose complete lines are written out before the bench ends.
  void Keep(io::OutputFile& output);
  void Release(io::OutputFile& output);
  // A line added to `output` when the run ends this way (the status of a
  // script in `runs`); null for none.
  void SetEndLine(io::OutputFile* output, std::string_view line);

  // HostLayer: the calls into the gauges come and go.
  void Enter(Gauge& gauge, Routine routine, uint32_t value) override;
  void Leave(Gauge& gauge, Routine routine, uint32_t result) override;

  // What the guard does when it fires, for the platform's handlers.
  void WriteOutputs() noexcept;
  // "gaugebench: PLACE: module G crashed in update: WHAT" or the like.
  void Report(const char* what, bool hung) noexcept;
  bool InGauge() const noexcept { return host_ != nullptr && host_->current() != nullptr; }

 private:
  void Watch();

  Host* host_ = nullptr;
  double callSeconds_;
  static constexpr size_t kMostOutputs = 8;
  io::OutputFile* outputs_[kMostOutputs] = {};
  io::OutputFile* endOutput_ = nullptr;
  char endLine_[1024] = {};
  char place_[1024] = {};
  char bound_[32] = {};

  // The time bound: a counter of calls coming and going, and a watcher.
  std::atomic<uint64_t> calls_{0};
  std::atomic<int> depth_{0};
  std::thread watcher_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
};

}  // namespace bench
