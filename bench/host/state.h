// The host's state: the lowest layer, the one that acts on a module's calls.
// It keeps the host variables (tokens), the table of named variables and
// what each binder was given, the mouse lists, and evaluates element trees
// in ElementListUpdate. What a module gets wrong in a way that keeps the
// host from acting is reported as a fault; holding a module to the whole
// contract is the contract checker's job, not the state's.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/host/layer.h"

namespace bench {

class Host;

class HostState {
 public:
  explicit HostState(Host& host) : host_(host) {}

  // Acts on a module's call.
  void Act(HostCall& call);
  // The same for the calls of every frame, made by `caller` while nobody
  // else is there to see them: no call is described.
  uint32_t OnRoot(HostOp op, Gauge* caller, StaticElement* root, uint32_t value) {
    Gauge* gauge = GaugeOfRoot(op, caller, root);
    switch (op) {
      case HostOp::kElementListQuery:
        return queryAnswer_;
      case HostOp::kElementListInstall:
        if (gauge != nullptr) {
          gauge->root->imageRecord = &gauge->imageRecord;
          gauge->installValue = value;
        }
        break;
      case HostOp::kElementListUpdate:
        if (gauge != nullptr) EvaluateTree(*gauge);
        break;
      case HostOp::kElementListGenerate:
        if (gauge != nullptr) gauge->generateValue = value;
        break;
      default:  // initialize, draw, kill: the host keeps nothing of them
        break;
    }
    return 0;
  }
  void LookUpVar(Gauge* caller, ModuleVar* variable);

  // Host variables: a token set here (a script's `token` line) reads what
  // was set; any other is asked of the token sources in turn, and reads 0.0
  // when none has it.
  void SetToken(int32_t token, double value);
  double Token(int32_t token) const {
    // The hot path: a token a script set, or any with no source to ask.
    if (token >= 0 && static_cast<size_t>(token) < kLowTokens) {
      const auto slot = static_cast<size_t>(token);
      if (sources_.empty() || lowSet_.test(slot)) return lowTokens_[slot];
    }
    return OtherToken(token);
  }
  void AddTokenSource(TokenSource& source) { sources_.push_back(&source); }
  void RemoveTokenSource(TokenSource& source);
  void AddKeyListener(KeyEventListener& listener) { keyListeners_.push_back(&listener); }
  void RemoveKeyListener(KeyEventListener& listener);

  NamedVar* FindVar(std::string_view name);
  const std::vector<std::unique_ptr<NamedVar>>& vars() const { return vars_; }
  bool RegisterExternal(const std::string& name);
  // The name goes, and every binder of it loses its address, so that none
  // writes into storage whose owner has gone.
  void UnregisterName(std::string_view name);
  // A gauge's module goes: what it bound and every name it owned go with it.
  void ForgetGauge(Gauge& gauge);

  uint32_t queryAnswer() const { return queryAnswer_; }
  void set_queryAnswer(uint32_t answer) { queryAnswer_ = answer; }

 private:
  struct Binding {
    ModuleVar* variable;
    Gauge* binder;
    std::string name;
  };

  double OtherToken(int32_t token) const;
  // The gauge whose root element a call names: nearly always the caller's.
  Gauge* GaugeOfRoot(HostOp op, Gauge* caller, StaticElement* root) {
    if (caller != nullptr && caller->root == root) return caller;
    return OtherGaugeOfRoot(op, caller, root);
  }
  Gauge* OtherGaugeOfRoot(HostOp op, Gauge* caller, StaticElement* root);
  void MouseListInstall(HostCall& call);
  void RegisterNamedVar(HostCall& call);
  void BindNamedVar(HostCall& call);
  void EvaluateTree(Gauge& gauge);
  double Evaluate(Gauge& gauge, ModuleVar& source, ElementCallback callback);
  void Fault(Gauge* caller, const std::string& what);

  static constexpr size_t kLowTokens = 1024;

  Host& host_;
  std::array<double, kLowTokens> lowTokens_{};
  std::bitset<kLowTokens> lowSet_;
  std::unordered_map<int32_t, double> highTokens_;
  std::vector<TokenSource*> sources_;
  std::vector<KeyEventListener*> keyListeners_;
  std::vector<std::unique_ptr<NamedVar>> vars_;
  std::vector<Binding> bindings_;
  uint32_t queryAnswer_ = 0;
};

}  // namespace bench
