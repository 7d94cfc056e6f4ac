// The trace of a run, as bench scripts define it: a layer of the host that
// writes a line for each call a gauge makes and each sound it starts, and,
// at the end of each command, the changes of state since the one before
// (elements shown and hidden, named variables, element values).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/host/host.h"

namespace bench {

// A named variable as the trace prints it: signed decimal, or 0x and eight
// hexadecimal digits for a variable registered with `extvar`.
std::string FormatVar(const NamedVar& var);

class Tracer : public HostLayer {
 public:
  // Each line of the trace as it is made, without its line end. A line may
  // be made inside a gauge's call into the host: the output must not throw.
  using Output = std::function<void(std::string_view line)>;

  // Traces what happens on `host`, once added to its layers. Nothing is
  // held: each line goes to `output` as it is made, so that a run of any
  // length holds no more than one line.
  Tracer(Host& host, Output output) : host_(host), output_(std::move(output)) {}

  // Starts a command's lines with its echo. The echo goes out with the
  // command's first line, or at its changes: a command that stops as an
  // error before the gauges did anything prints nothing.
  void StartCommand(std::string_view echo);
  // Forgets an echo not yet written: its command ended as an error before
  // it printed anything, and what runs next is not a command of its own.
  void DropEcho() { echoPending_ = false; }
  // Adds the changes of state since the end of the previous command.
  void AppendChanges();

  // HostLayer
  void After(const HostCall& call) override;
  void Loaded(Gauge& gauge) override;
  void Unloading(Gauge& gauge) override;
  void Registered(const NamedVar& var) override;
  void Played(Gauge& gauge, uint32_t bytes) override;

 private:
  // What the trace printed last, per loaded gauge.
  struct Baseline {
    std::vector<bool> hidden;
    std::vector<ElementValue> printed;  // evaluated: printed at least once
  };

  void Line(const std::string& line) {
    if (echoPending_) WriteEcho();
    output_(line);
  }
  void WriteEcho();

  Host& host_;
  Output output_;
  std::string echo_;
  bool echoPending_ = false;
  std::unordered_map<const Gauge*, Baseline> baselines_;
  std::unordered_map<std::string, int32_t> varBaselines_;
};

}  // namespace bench
