// One module under validation, inside a check's child process.
//
// A harness is a bench (a host and its world) with the contract checker
// among the host's layers: every operation the module calls is checked
// where it is called, and every routine, handler and callback once it
// returns (bench/contract/contract.h). The harness drives the module as a
// check asks, names each step, and ends its work at the first fault, which
// it reports with the step.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench/context/context.h"
#include "bench/contract/contract.h"
#include "bench/validate/check.h"
#include "bench/validate/values.h"

namespace bench::validate {

class Harness : private HostLayer {
 public:
  explicit Harness(CheckEnv& env);
  ~Harness() override;
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  CheckEnv& env() { return env_; }
  Random& random() { return random_; }
  Host& host() { return bench_.host(); }
  World& world() { return bench_.world(); }
  Gauge* gauge() { return gauge_; }
  const ModuleImage& image() const;

  // Names what the check does next, for messages and crash reports.
  void Step(std::string text);
  // Reports a fault of the module at the current step; the harness stops.
  void Fail(const std::string& what);
  bool failed() const { return failed_; }

  // Calls into the module, each checked once it returns. Each does nothing
  // once the harness has failed. Load reports a module the host refuses.
  bool Load();
  void Unload();
  void ModuleInit();
  void ModuleDeinit();
  void Install(uint32_t value);
  void Initialize();
  void Update();
  void Generate(uint32_t value);
  void Draw();
  void Frame();  // update, generate with a random value, draw
  void Kill();
  void Query();
  // A click at a face pixel; whether an area took it.
  bool Click(int32_t x, int32_t y);
  void CallArea(size_t n);

  bool loaded() const { return gauge_ != nullptr; }
  GaugeState state() const { return gauge_ != nullptr ? gauge_->state : GaugeState::kLoaded; }

  // What the module made known through its calls.
  MouseRect* mouseList() const;
  const std::vector<std::string>& boundNames() const;
  const std::set<std::string>& registeredNames() const;
  const std::set<int32_t>& tokens() const;

  // Another gauge registers (or withdraws) the names the module binds.
  void ProvideBoundNames();
  void WithdrawBoundName(const std::string& name);
  // Random host token values for every token the module reads, and random
  // values in the named variables it registered (as their binders would write).
  void RandomizeTokens();
  void RandomizeVariables();

 private:
  // Every host call as the module makes it, for --trace.
  class CallTrace : public HostLayer {
   public:
    CallTrace(Host& host, CheckLog& report) : host_(host), report_(report) {}
    bool Before(HostCall& call) override;
    void Played(Gauge& gauge, uint32_t bytes) override;

   private:
    Host& host_;
    CheckLog& report_;
  };

  // HostLayer: a fault of the module, from the contract checker or the host.
  void Fault(Gauge& gauge, const std::string& what) override;

  // Runs a call into the module, unless the harness has failed.
  void Run(const std::function<void()>& call);
  const GaugeContract& Learned() const;

  CheckEnv& env_;
  Random random_;
  BenchContext bench_;
  ContractChecker contract_;
  CallTrace trace_;
  Gauge* gauge_ = nullptr;
  std::string step_;
  bool failed_ = false;
};

}  // namespace bench::validate
