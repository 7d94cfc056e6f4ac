// The bench's host: plays the simulator's part of the gauge interface.
//
// One host table. The host loads modules, hands each the table, and calls
// the gauge routines, handlers and callbacks. Every operation a module calls
// through the table goes down the host's layers (layer.h), in the order
// they were added, to the host's state (state.h), which acts on it; without
// a layer the calls do no formatting, lookup by name or allocation.
//
// All calls run on one thread, one at a time, as in the simulator. A module
// calls the table's operations only while the host is calling into it, so
// they find their host as the one whose call is in progress.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/module/float_state.h"
#include "bench/host/gauge.h"
#include "bench/host/layer.h"
#include "bench/host/state.h"
#include "frame/host_table.h"

namespace bench {

// A module that cannot be used, with what is wrong; names the gauge.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Layers see the calls in the order they were added; the host does not own them.
  void AddLayer(HostLayer& layer);
  void RemoveLayer(HostLayer& layer);
  void AddTokenSource(TokenSource& source) { state_.AddTokenSource(source); }
  void RemoveTokenSource(TokenSource& source) { state_.RemoveTokenSource(source); }
  void AddKeyListener(KeyEventListener& listener) { state_.AddKeyListener(listener); }
  void RemoveKeyListener(KeyEventListener& listener) { state_.RemoveKeyListener(listener); }

  // Module lifecycle. Load finds the records and stores the host table; it
  // throws ModuleError when the module cannot be used.
  Gauge& Load(const std::string& name, const std::filesystem::path& file);
  void Unload(Gauge& gauge);
  void ModuleInit(Gauge& gauge);
  void ModuleDeinit(Gauge& gauge);
  void Install(Gauge& gauge, uint32_t value);
  void Initialize(Gauge& gauge);
  void Update(Gauge& gauge);
  void Generate(Gauge& gauge, uint32_t value);
  void Draw(Gauge& gauge);
  void Kill(Gauge& gauge);
  uint32_t Query(Gauge& gauge);

  // Calls the handler of the first click area holding face pixel (x, y);
  // false when no area holds it or the list is not registered.
  bool Click(Gauge& gauge, int32_t x, int32_t y);
  // Calls the handler of the n-th click area (1 is the first).
  void CallArea(Gauge& gauge, size_t n);

  Gauge* Find(const std::string& name);
  // Loaded gauges, in load order.
  const std::vector<std::unique_ptr<Gauge>>& gauges() const { return gauges_; }

  // Host token variables; every token reads 0.0 until set, or until a
  // token source has it.
  void SetToken(int32_t token, double value) { state_.SetToken(token, value); }
  double Token(int32_t token) const { return state_.Token(token); }

  // Named variables.
  NamedVar* FindVar(std::string_view name) { return state_.FindVar(name); }
  const std::vector<std::unique_ptr<NamedVar>>& vars() const { return state_.vars(); }
  // A variable of a gauge outside the panel, with a cell of 0x55555555.
  // False when the name is taken.
  bool RegisterExternal(const std::string& name);
  // That gauge leaves the panel: its name goes, and every binder loses it.
  void UnregisterExternal(const std::string& name);

  // What ElementListQuery answers (0 unless set).
  uint32_t queryAnswer() const { return state_.queryAnswer(); }
  void set_queryAnswer(uint32_t answer) { state_.set_queryAnswer(answer); }

  // A sound buffer started playing: for the gauge whose code is running.
  void SoundPlayed(uint32_t bytes);

  // A module broke the contract; every layer hears of it.
  void Fault(Gauge& gauge, const std::string& what);

  // A module called a slot of the table that no module may call. Such a
  // call cannot return (the slot does not say what it takes): after the
  // layers hear of the fault the handler ends the process. By default it
  // says what happened on standard error and exits with status 2.
  using TrapHandler = std::function<void(Gauge& gauge, const std::string& what)>;
  void set_trapHandler(TrapHandler handler) { trapHandler_ = std::move(handler); }

  // The gauge whose routine, handler or callback is running, or null, and where.
  Gauge* current() const { return current_; }
  Routine routine() const { return routine_; }
  // The click area whose handler runs or ran last (1 is the first).
  size_t area() const { return area_; }
  const HostTable& table() const { return table_; }

 private:
  class CallScope;
  friend class HostState;
  friend struct HostCalls;

  void Dispatch(HostCall& call);
  // A call into the gauge's code; `run` makes it and gives its result.
  template <class Run>
  uint32_t CallModule(Gauge& gauge, Routine routine, uint32_t value, Run run);
  // A routine of no arguments and no result.
  void CallRoutine(Gauge& gauge, Routine routine, void(GAUGE_CALL* run)());
  double CallCallback(Gauge& gauge, ElementCallback callback, ModuleVar& source) {
    if (!layers_.empty()) return CallCallbackSeen(gauge, callback, source);
    // The hot path of every frame: nobody to tell, or to ask where a call
    // into the table came from.
    ModuleFloatState floatState;
    return callback(&source);
  }
  double CallCallbackSeen(Gauge& gauge, ElementCallback callback, ModuleVar& source);

  HostTable table_{};
  HostState state_{*this};
  std::vector<HostLayer*> layers_;
  TrapHandler trapHandler_;
  Gauge* current_ = nullptr;
  Routine routine_ = Routine::kNone;
  size_t area_ = 0;
  std::vector<std::unique_ptr<Gauge>> gauges_;
};

}  // namespace bench
