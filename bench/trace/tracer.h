// The trace of a run, as bench scripts define it: a layer of the host that
// writes a line for each call a gauge makes and each sound it starts, and,
// at the end of each command, the changes of state since the one before
// (elements shown and hidden, named variables, element values).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/host/host.h"

namespace bench {

// A named variable as the trace prints it: signed decimal, or 0x and eight
// hexadecimal digits for a variable registered with `extvar`.
std::string FormatVar(const NamedVar& var);

class Tracer : public HostLayer {
 public:
  // Traces what happens on `host`, once added to its layers.
  explicit Tracer(Host& host) : host_(host) {}

  // Starts a command's lines with its echo.
  void StartCommand(std::string echo);
  // Adds the changes of state since the end of the previous command.
  void AppendChanges();
  // The command's lines so far.
  const std::vector<std::string>& lines() const { return lines_; }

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

  Host& host_;
  std::vector<std::string> lines_;
  std::unordered_map<const Gauge*, Baseline> baselines_;
  std::unordered_map<std::string, int32_t> varBaselines_;
};

}  // namespace bench
