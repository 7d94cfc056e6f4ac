/*
 * Runs every call into a gauge's code and every call back from it. Each call into a module goes
 * through CallModule, which marks the host, gauge and routine in a CallScope, tells the layers
 * with Enter and Leave, and runs the module under ModuleFloatState. The table's operations, called
 * by the module during such a call, find their host through `calling`, build a HostCall and send
 * it through Dispatch to the layers and the state. With no layers, element-list operations and
 * variable lookups skip the HostCall and go straight to the state. Slots that no module may call
 * hold traps that end the process.
 */
#include "bench/host/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/format.h"
#include "bench/host/permissions.h"
#include "bench/module/acceptance.h"
#include "bench/module/float_state.h"

namespace bench {

namespace {

// The host whose call into a module is in progress: the table's operations
// find their host here. Set for the length of each call, nested calls
// restoring what was there before.
Host* calling = nullptr;

}  // namespace

// Marks the gauge whose code is running, and where, so that the table's
// operations know who called them; calls nest (update -> ElementListUpdate
// -> callback).
class Host::CallScope {
 public:
  // Saves the previous host, gauge and routine and puts them back on destruction, so a callback
  // nested inside update leaves the outer call's markers as they were when it returns.
  CallScope(Host& host, Gauge& gauge, Routine routine)
      : host_(host), savedHost_(calling), savedGauge_(host.current_), savedRoutine_(host.routine_) {
    calling = &host;
    host.current_ = &gauge;
    host.routine_ = routine;
  }
  ~CallScope() {
    host_.current_ = savedGauge_;
    host_.routine_ = savedRoutine_;
    calling = savedHost_;
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  Host& host_;
  Host* savedHost_;
  Gauge* savedGauge_;
  Routine savedRoutine_;
};

template <class Run>
[[gnu::always_inline]] inline uint32_t Host::CallModule(Gauge& gauge, Routine routine, uint32_t value, Run run) {
  CallScope scope(*this, gauge, routine);
  // With no layers there is nobody to send Enter or Leave to, so the module is called directly.
  if (layers_.empty()) {
    ModuleFloatState floatState;
    return run();
  }
  for (HostLayer* layer : layers_) layer->Enter(gauge, routine, value);
  uint32_t result = 0;
  {
    // The module is entered with the x87 unit as the host chose to leave it.
    ModuleFloatState floatState;
    result = run();
  }
  // Leave goes in reverse order, so the first layer to hear of the call is the last to hear it
  // end; it runs after the float scope has closed.
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) (*it)->Leave(gauge, routine, result);
  return result;
}

[[gnu::always_inline]] inline void Host::CallRoutine(Gauge& gauge, Routine routine,
                                                     void(GAUGE_CALL* run)()) {
  // A routine gives no result, so 0 stands as the result the layers see.
  CallModule(gauge, routine, 0, [&] {
    run();
    return 0u;
  });
}

// The operations of the host table: each describes the call and sends it
// down the host's layers.
struct HostCalls {
  // The host's code runs under the host's x87 setting, not the module's:
  // the first thing in every operation looks.
  static void CheckFloat(Host& host, HostOp op) {
    if (host.current_ == nullptr) return;
    const std::string fault = HostOperationFloatFault(OperationName(op));
    if (!fault.empty()) host.Fault(*host.current_, fault);
  }
  static HostCall Call(Host& host, HostOp op) {
    // The float check comes before the call is described, so a fault is reported even if a layer
    // later stops the call.
    CheckFloat(host, op);
    HostCall call(op);
    call.gauge = host.current_;
    call.routine = host.routine_;
    return call;
  }
  static void ReadName(HostCall& call, const char* name) {
    call.name = name;
    // With no gauge whose code is running, a default-made reader reads the name.
    call.nameText = call.gauge != nullptr ? call.gauge->reader.Name(name) : ModuleReader().Name(name);
  }

  // The element-list operations: called in every frame, so without a layer
  // they go straight to the state.
  static uint32_t RootCall(HostOp op, StaticElement* root, uint32_t value) {
    Host* host = calling;
    // An operation called while no host is calling into a module does nothing and answers 0.
    if (host == nullptr) return 0;
    if (host->layers_.empty()) {
      CheckFloat(*host, op);
      // The fast path returns the state's answer directly, with no HostCall built.
      return host->state_.OnRoot(op, host->current_, root, value);
    }
    HostCall call = Call(*host, op);
    call.root = root;
    call.value = value;
    host->Dispatch(call);
    // The answer is whatever the state or a layer left in the call; a call that a layer stopped
    // keeps its initial answer.
    return call.answer;
  }
  static uint32_t GAUGE_CALL ElementListQuery(StaticElement* root) {
    return RootCall(HostOp::kElementListQuery, root, 0);
  }
  template <HostOp Op>
  static void GAUGE_CALL OnRoot(StaticElement* root) {
    RootCall(Op, root, 0);
  }
  template <HostOp Op>
  static void GAUGE_CALL OnRootValue(StaticElement* root, uint32_t value) {
    RootCall(Op, root, value);
  }
  static void GAUGE_CALL MouseListInstall(MouseRect* list, GaugeHeader* header, void* placement) {
    if (calling == nullptr) return;
    HostCall call = Call(*calling, HostOp::kMouseListInstall);
    call.list = list;
    call.header = header;
    call.address = placement;
    calling->Dispatch(call);
  }
  template <HostOp Op>
  static void GAUGE_CALL OnMouseList(MouseRect* list, GaugeHeader* header) {
    if (calling == nullptr) return;
    HostCall call = Call(*calling, Op);
    call.list = list;
    call.header = header;
    calling->Dispatch(call);
  }
  static void GAUGE_CALL SendKeyEvent(uint32_t eventId, int32_t value) {
    if (calling == nullptr) return;
    HostCall call = Call(*calling, HostOp::kSendKeyEvent);
    call.value = eventId;
    call.number = value;
    calling->Dispatch(call);
  }
  static void GAUGE_CALL RegisterNamedVar(void* storage, int32_t typeCode, const char* name) {
    if (calling == nullptr) return;
    HostCall call = Call(*calling, HostOp::kRegisterNamedVar);
    call.address = storage;
    call.number = typeCode;
    ReadName(call, name);
    calling->Dispatch(call);
  }
  static void GAUGE_CALL BindNamedVar(ModuleVar* variable, const char* name) {
    if (calling == nullptr) return;
    HostCall call = Call(*calling, HostOp::kBindNamedVar);
    call.variable = variable;
    ReadName(call, name);
    calling->Dispatch(call);
  }
  static void GAUGE_CALL LookUpVar(ModuleVar* variable) {
    Host* host = calling;
    if (host == nullptr) return;
    if (host->layers_.empty()) {
      CheckFloat(*host, HostOp::kLookUpVar);
      return host->state_.LookUpVar(host->current_, variable);
    }
    HostCall call = Call(*host, HostOp::kLookUpVar);
    call.variable = variable;
    calling->Dispatch(call);
  }
  // The slots that no module calls.
  template <size_t Offset>
  static void GAUGE_CALL Trap() {
    Host* host = calling;
    // With no call in progress there is no gauge to name, so the process ends with status 2 at
    // once.
    if (host == nullptr || host->current_ == nullptr) std::_Exit(2);
    Gauge& gauge = *host->current_;
    const std::string what = std::string(RoutineName(host->routine_)) +
                             " called the host table's slot at offset " + base::Hex(Offset) +
                             ", which no module may call";
    host->Fault(gauge, what);
    host->trapHandler_(gauge, what);
    // If the trap handler returns, the process still ends, since the slot cannot return to its
    // caller.
    std::_Exit(2);
  }
  template <size_t... I>
  static void FillLowTraps(HostTable& table, std::index_sequence<I...>) {
    ((table.neverCalled00[I] = reinterpret_cast<void*>(&Trap<I * 4>)), ...);
  }

  static void GAUGE_CALL UnregisterNamedVar(const char* name) {
    if (calling == nullptr) return;
    HostCall call = Call(*calling, HostOp::kUnregisterNamedVar);
    ReadName(call, name);
    calling->Dispatch(call);
  }
};

Host::Host()
    : trapHandler_([](Gauge& gauge, const std::string& what) {
        std::fprintf(stderr, "gaugebench: module %s: %s\n", gauge.name.c_str(), what.c_str());
      }) {
  HostCalls::FillLowTraps(table_, std::make_index_sequence<24>());
  table_.neverCalled78 = reinterpret_cast<void*>(&HostCalls::Trap<0x78>);
  table_.neverCalled8c = reinterpret_cast<void*>(&HostCalls::Trap<0x8c>);
  table_.neverCalled98 = reinterpret_cast<void*>(&HostCalls::Trap<0x98>);
  table_.ElementListQuery = &HostCalls::ElementListQuery;
  table_.ElementListInstall = &HostCalls::OnRootValue<HostOp::kElementListInstall>;
  table_.ElementListInitialize = &HostCalls::OnRoot<HostOp::kElementListInitialize>;
  table_.ElementListUpdate = &HostCalls::OnRoot<HostOp::kElementListUpdate>;
  table_.ElementListGenerate = &HostCalls::OnRootValue<HostOp::kElementListGenerate>;
  table_.ElementListDraw = &HostCalls::OnRoot<HostOp::kElementListDraw>;
  table_.ElementListKill = &HostCalls::OnRoot<HostOp::kElementListKill>;
  table_.MouseListInstall = &HostCalls::MouseListInstall;
  table_.MouseListRegister = &HostCalls::OnMouseList<HostOp::kMouseListRegister>;
  table_.MouseListUnregister = &HostCalls::OnMouseList<HostOp::kMouseListUnregister>;
  table_.SendKeyEvent = &HostCalls::SendKeyEvent;
  table_.RegisterNamedVar = &HostCalls::RegisterNamedVar;
  table_.BindNamedVar = &HostCalls::BindNamedVar;
  table_.LookUpVar = &HostCalls::LookUpVar;
  table_.UnregisterNamedVar = &HostCalls::UnregisterNamedVar;
}

Host::~Host() {
  // The layers are dropped first, so the kills and unloads below reach no layer.
  layers_.clear();
  // Kill what is still installed, then unload, in reverse load order, as a
  // host closing its panel would: a gauge gives back what it holds at kill.
  for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
    // Only gauges that are installed or initialized are killed; a gauge in kLoaded is only
    // unloaded.
    if ((*it)->state != GaugeState::kLoaded) Kill(**it);
  }
  while (!gauges_.empty()) Unload(*gauges_.back());
}

void Host::AddLayer(HostLayer& layer) { layers_.push_back(&layer); }

void Host::RemoveLayer(HostLayer& layer) { std::erase(layers_, &layer); }

void Host::Dispatch(HostCall& call) {
  for (HostLayer* layer : layers_) {
    // A layer whose Before answers false ends the call there: later layers do not see it, the
    // state does not act, and no After runs.
    if (!layer->Before(call)) return;
  }
  state_.Act(call);
  // After goes in reverse order, as Leave does in CallModule.
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) (*it)->After(call);
}

double Host::CallCallbackSeen(Gauge& gauge, ElementCallback callback, ModuleVar& source) {
  double value = 0.0;
  // CallModule gives a uint32_t, so the callback's double is carried out through `value`.
  CallModule(gauge, Routine::kCallback, 0, [&] {
    value = callback(&source);
    return 0u;
  });
  return value;
}

Gauge& Host::Load(const std::string& name, const std::filesystem::path& file) {
  auto gauge = std::make_unique<Gauge>();
  gauge->name = name;
  const std::string what = "module " + name + " (" + file.string() + ")";
  std::string why;
  gauge->library = ModuleLibrary::Open(file, why);
  // Each throw here comes before the gauge is stored, so the unique_ptr frees the gauge and its
  // library.
  if (gauge->library == nullptr) throw ModuleError(what + " cannot be loaded: " + why);

  // Every address the module gives is checked against where it lies before
  // the host follows it: a broken module is an error, not a crash.
  gauge->reader = ModuleReader(ModuleImage::Of(*gauge->library));
  const ModuleReader& reader = gauge->reader;
  ModuleRecords records = reader.Open(*gauge->library, ModuleReader::Depth::kTree);
  if (!records.error.empty()) throw ModuleError(what + ": " + records.error);
  const std::vector<std::string> faults = AcceptanceFaults(reader, records);
  if (!faults.empty()) throw ModuleError(what + ": " + faults.front());
  gauge->hostSlot = reader.HostSlot(records.imports);
  gauge->linkage = records.linkage;
  gauge->imports = records.imports;
  gauge->header = records.header;
  gauge->root = records.root;
  gauge->elements = std::move(records.elements);
  gauge->values.assign(gauge->elements.size(), ElementValue{});

  // The table's address goes into the module's host slot before module init runs, so the module's
  // code can reach the table from its first routine.
  gauge->hostSlot->address = &table_;
  gauges_.push_back(std::move(gauge));
  Gauge& loaded = *gauges_.back();
  ModuleInit(loaded);
  // Layers hear of the load only after module init has run.
  for (HostLayer* layer : layers_) layer->Loaded(loaded);
  return loaded;
}

void Host::Unload(Gauge& gauge) {
  // Module deinit runs while the gauge is still whole; then the layers hear of it, then the state
  // forgets it, and only then is the Gauge destroyed, after which `gauge` must not be used.
  ModuleDeinit(gauge);
  for (HostLayer* layer : layers_) layer->Unloading(gauge);
  // The module's data goes with it: forget what it bound, and every name
  // whose storage it held, so that nobody writes into it afterwards.
  state_.ForgetGauge(gauge);
  std::erase_if(gauges_, [&](const std::unique_ptr<Gauge>& g) { return g.get() == &gauge; });
}

void Host::ModuleInit(Gauge& gauge) {
  if (gauge.linkage->moduleInit != nullptr) {
    CallRoutine(gauge, Routine::kModuleInit, gauge.linkage->moduleInit);
  }
}

void Host::ModuleDeinit(Gauge& gauge) {
  if (gauge.linkage->moduleDeinit != nullptr) {
    CallRoutine(gauge, Routine::kModuleDeinit, gauge.linkage->moduleDeinit);
  }
}

void Host::Install(Gauge& gauge, uint32_t value) {
  // The state is set before the routine runs, so any operation the module calls during install
  // sees the gauge as installed.
  gauge.state = GaugeState::kInstalled;
  CallModule(gauge, Routine::kInstall, value, [&] {
    gauge.header->install(value);
    return 0u;
  });
}


void Host::Initialize(Gauge& gauge) {
  gauge.state = GaugeState::kInitialized;
  CallRoutine(gauge, Routine::kInitialize, gauge.header->initialize);
}

void Host::Update(Gauge& gauge) { CallRoutine(gauge, Routine::kUpdate, gauge.header->update); }

void Host::Generate(Gauge& gauge, uint32_t value) {
  CallModule(gauge, Routine::kGenerate, value, [&] {
    gauge.header->generate(value);
    return 0u;
  });
}

void Host::Draw(Gauge& gauge) { CallRoutine(gauge, Routine::kDraw, gauge.header->draw); }

void Host::Kill(Gauge& gauge) {
  CallRoutine(gauge, Routine::kKill, gauge.header->kill);
  // The state is reset only after kill returns, and the mouse list counts as unregistered again
  // whatever the module did during kill.
  gauge.state = GaugeState::kLoaded;
  gauge.mouseRegistered = false;
}

uint32_t Host::Query(Gauge& gauge) {
  return CallModule(gauge, Routine::kQuery, 0, [&] { return gauge.header->query(); });
}

bool Host::Click(Gauge& gauge, int32_t x, int32_t y) {
  if (!gauge.mouseRegistered) return false;
  for (size_t i = 0; i < gauge.areas.size(); ++i) {
    const MouseRect& area = *gauge.areas[i];
    // The edges are widened to 64 bits so that x plus width cannot overflow; an area at x 10 with
    // width 20 holds x 10 to 29 but not 30.
    const int64_t left = area.x, top = area.y;
    if (left <= x && x < left + area.width && top <= y && y < top + area.height) {
      // Areas are numbered from 1 in CallArea, so index i is area i + 1; the first area in list
      // order that holds the point wins.
      CallArea(gauge, i + 1);
      return true;
    }
  }
  return false;
}

void Host::CallArea(Gauge& gauge, size_t n) {
  // An unregistered list, or an n of 0 or past the last area, is ignored without a fault.
  if (!gauge.mouseRegistered || n == 0 || n > gauge.areas.size()) return;
  const MouseRect& area = *gauge.areas[n - 1];
  struct {
    int32_t x, y;
  } point = {area.x, area.y};
  // `area_` is set before the handler runs and is not reset after it, so it still names this area
  // once the call is over.
  area_ = n;
  const auto result = static_cast<int32_t>(CallModule(gauge, Routine::kHandler, 0, [&] {
    return static_cast<uint32_t>(area.handler(&point, area.mouseFlags));
  }));
  // Any handler result other than kHandlerResult is reported to the layers as a fault; the click
  // itself still counts.
  if (result != kHandlerResult) Fault(gauge, HandlerResultFault(n, result));
}

Gauge* Host::Find(const std::string& name) {
  for (auto& gauge : gauges_) {
    if (gauge->name == name) return gauge.get();
  }
  return nullptr;
}

bool Host::RegisterExternal(const std::string& name) {
  if (!state_.RegisterExternal(name)) return false;
  // A successful registration leaves the new variable last in the state's list.
  const NamedVar& var = *state_.vars().back();
  for (HostLayer* layer : layers_) layer->Registered(var);
  return true;
}

void Host::UnregisterExternal(const std::string& name) {
  const NamedVar* var = state_.FindVar(name);
  // Only a variable with no owner gauge is removed; a name that a panel gauge registered stays.
  if (var != nullptr && var->owner == nullptr) state_.UnregisterName(name);
}

void Host::SoundPlayed(uint32_t bytes) {
  // A sound played outside any gauge's code is not reported to any layer.
  if (current_ == nullptr) return;
  for (HostLayer* layer : layers_) layer->Played(*current_, bytes);
}

void Host::Fault(Gauge& gauge, const std::string& what) {
  for (HostLayer* layer : layers_) layer->Fault(gauge, what);
}

}  // namespace bench
