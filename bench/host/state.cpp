/*
 * Carries out a module's call once it has passed every layer. Act hands each HostCall to the part
 * of the host's state it touches, filling in the call's answer or the gauge, and reports bad
 * arguments as faults of the calling gauge. The state keeps the named variables and every binding
 * made to them, so that unregistering a name nulls each bound pointer before its storage goes. It
 * also keeps the tokens set by hand (an array for low numbers, a map for the rest), the token
 * sources, and the key-event listeners. EvaluateTree walks a gauge's elements, reading tokens and
 * calling callbacks through the host.
 */
#include "bench/host/state.h"

#include <algorithm>

#include "base/format.h"
#include "bench/host/host.h"

namespace bench {

namespace {

// Fault text for a name pointer that could not be read as a zero-terminated string within the
// module; only its address is shown.
std::string NotAName(const char* operation, const char* name) {
  return std::string(operation) + " was given a name at " + base::Address(name) +
         " that is not a zero-terminated string in the module";
}

}  // namespace

// A fault is reported against a gauge, so a call made outside any gauge's code (caller null)
// reports nothing.
void HostState::Fault(Gauge* caller, const std::string& what) {
  if (caller != nullptr) host_.Fault(*caller, what);
}

// Returns the first loaded gauge, of any, whose root element is root; when none matches it reports
// a fault and returns null.
Gauge* HostState::OtherGaugeOfRoot(HostOp op, Gauge* caller, StaticElement* root) {
  for (auto& gauge : host_.gauges_) {
    if (gauge->root == root) return gauge.get();
  }
  Fault(caller, std::string(OperationName(op)) + " was given " + base::Address(root) +
                    ", which is not the gauge's root element");
  return nullptr;
}

// Copies the token's current value into the module's variable; a null variable is a fault, and
// nothing is written.
void HostState::LookUpVar(Gauge* caller, ModuleVar* variable) {
  if (variable == nullptr) {
    Fault(caller, "LookUpVar was given no variable");
  } else {
    variable->value = Token(variable->token);
  }
}

void HostState::Act(HostCall& call) {
  switch (call.op) {
    case HostOp::kElementListQuery:
    case HostOp::kElementListInstall:
    case HostOp::kElementListUpdate:
    case HostOp::kElementListGenerate:
    case HostOp::kElementListInitialize:
    case HostOp::kElementListDraw:
    case HostOp::kElementListKill:
      call.answer = OnRoot(call.op, call.gauge, call.root, call.value);
      break;
    case HostOp::kMouseListInstall:
      MouseListInstall(call);
      break;
    case HostOp::kMouseListRegister:
      if (Gauge* gauge = call.gauge) {
        // Registering succeeds only for the exact list the gauge last installed; the null check
        // keeps a null list from matching when no list is installed.
        if (call.list != nullptr && call.list == gauge->mouseList) {
          gauge->mouseRegistered = true;
        } else {
          Fault(call.gauge, "MouseListRegister was given a list that was not installed");
        }
      }
      break;
    case HostOp::kMouseListUnregister:
      if (Gauge* gauge = call.gauge) {
        if (call.list == gauge->mouseList) gauge->mouseRegistered = false;
      }
      break;
    case HostOp::kSendKeyEvent:
      if (call.gauge != nullptr) {
        // Listeners hear each event in list order, and only for calls made from a gauge's code.
        for (KeyEventListener* listener : keyListeners_) {
          listener->KeyEvent(*call.gauge, call.value, call.number);
        }
      }
      break;
    case HostOp::kRegisterNamedVar:
      RegisterNamedVar(call);
      break;
    case HostOp::kBindNamedVar:
      BindNamedVar(call);
      break;
    case HostOp::kLookUpVar:
      LookUpVar(call.gauge, call.variable);
      break;
    case HostOp::kUnregisterNamedVar:
      // Unregistering goes by the name's text, so it needs a readable name, not just a pointer.
      if (call.name == nullptr) {
        Fault(call.gauge, "UnregisterNamedVar was given no name");
      } else if (!call.nameText) {
        Fault(call.gauge, NotAName("UnregisterNamedVar", call.name));
      } else {
        UnregisterName(*call.nameText);
      }
      break;
  }
}

void HostState::MouseListInstall(HostCall& call) {
  Gauge* gauge = call.gauge;
  if (gauge == nullptr) return;
  // The header and placement checks only report faults, and the install goes on; the failures
  // further down leave the gauge with no list.
  if (call.header != gauge->header) {
    Fault(call.gauge, "MouseListInstall was given a header that is not the gauge's");
  }
  // The placement must be exactly 4 bytes past the gauge's imageRecord field; for example,
  // imageRecord at 0x1000 means an address of 0x1004.
  if (call.address != static_cast<void*>(reinterpret_cast<char*>(&gauge->imageRecord) + 4)) {
    Fault(call.gauge, "MouseListInstall was not given the root's image-record address plus 4");
  }
  // The old list, areas and registration are dropped before the new list is checked, so a failed
  // install leaves the gauge with no click areas rather than the previous ones.
  gauge->mouseList = nullptr;
  gauge->areas.clear();
  gauge->mouseRegistered = false;
  if (call.list == nullptr) {
    Fault(call.gauge, "MouseListInstall was given no mouse list");
    return;
  }
  MouseList list = gauge->reader.ReadMouseList(call.list);
  if (!list.error.empty()) {
    Fault(call.gauge, list.error);
    return;
  }
  // Faults number the areas from 1, as CallArea does; the first area without a handler rejects the
  // whole list.
  for (size_t n = 1; n <= list.areas.size(); ++n) {
    if (list.areas[n - 1]->handler == nullptr) {
      Fault(call.gauge, "click area " + std::to_string(n) + " has no handler");
      return;
    }
  }
  // Only a fully valid list is kept; otherwise mouseList stays null, and a later MouseListRegister
  // faults.
  gauge->mouseList = call.list;
  gauge->areas.assign(list.areas.begin(), list.areas.end());
}

void HostState::RegisterNamedVar(HostCall& call) {
  Gauge* gauge = call.gauge;
  if (gauge == nullptr) return;
  if (call.name == nullptr || call.address == nullptr) {
    Fault(call.gauge, "RegisterNamedVar was given no name or no storage");
    return;
  }
  if (!call.nameText) {
    Fault(call.gauge, NotAName("RegisterNamedVar", call.name));
    return;
  }
  const std::string name(*call.nameText);
  // A name is registered once across the whole host, by a gauge or by RegisterExternal; a second
  // registration faults and the first stays.
  if (FindVar(name) != nullptr) {
    Fault(call.gauge, "registers \"" + name + "\", which is already registered");
    return;
  }
  auto var = std::make_unique<NamedVar>();
  var->name = name;
  var->storage = call.address;
  var->typeCode = call.number;
  // The owner lets ForgetGauge remove this name when the gauge is forgotten.
  var->owner = gauge;
  vars_.push_back(std::move(var));
  // Layers hear of the variable only once it is already in vars_ and can be found.
  for (HostLayer* layer : host_.layers_) layer->Registered(*vars_.back());
}

void HostState::BindNamedVar(HostCall& call) {
  if (call.gauge == nullptr) return;
  if (call.variable == nullptr || call.name == nullptr) {
    Fault(call.gauge, "BindNamedVar was given no variable or no name");
    return;
  }
  if (!call.nameText) {
    Fault(call.gauge, NotAName("BindNamedVar", call.name));
    return;
  }
  NamedVar* var = FindVar(*call.nameText);
  // When the name is not registered yet, the module's pointer is left as it was and no binding is
  // kept, so a later registration reaches it only after the gauge binds again.
  call.found = var != nullptr;
  if (var != nullptr) {
    call.variable->pointer = var->storage;
    // The binding keeps the name, so that UnregisterName can null this pointer before the storage
    // is freed.
    bindings_.push_back({call.variable, call.gauge, var->name});
  }
}

void HostState::SetToken(int32_t token, double value) {
  // Tokens 0 to kLowTokens-1 go to the array and set their bit; negative and larger ones go to the
  // map. For example, token -7 lands in highTokens_.
  if (token >= 0 && static_cast<size_t>(token) < kLowTokens) {
    lowTokens_[static_cast<size_t>(token)] = value;
    lowSet_.set(static_cast<size_t>(token));
  } else {
    highTokens_[token] = value;
  }
}

// For a token outside the low range, the map is checked first; then the sources are asked in order
// and the first to answer wins. The result is 0.0 when none answers.
double HostState::OtherToken(int32_t token) const {
  const bool low = token >= 0 && static_cast<size_t>(token) < kLowTokens;
  if (!low) {
    if (auto it = highTokens_.find(token); it != highTokens_.end()) return it->second;
  }
  double value = 0.0;
  for (TokenSource* source : sources_) {
    if (source->ReadToken(token, value)) return value;
  }
  return 0.0;
}

void HostState::RemoveTokenSource(TokenSource& source) { std::erase(sources_, &source); }

void HostState::RemoveKeyListener(KeyEventListener& listener) {
  std::erase(keyListeners_, &listener);
}

// A linear search for the exact name; null when it is not registered.
NamedVar* HostState::FindVar(std::string_view name) {
  for (auto& var : vars_) {
    if (var->name == name) return var.get();
  }
  return nullptr;
}

bool HostState::RegisterExternal(const std::string& name) {
  if (FindVar(name) != nullptr) return false;
  auto var = std::make_unique<NamedVar>();
  var->name = name;
  var->typeCode = kNamedVarInt32;
  // The external variable owns its int32 cell, which starts at 0x55555555. No owner is set, so the
  // variable outlasts a gauge's unload.
  var->externalCell = std::make_unique<int32_t>(0x55555555);
  var->storage = var->externalCell.get();
  vars_.push_back(std::move(var));
  return true;
}

void HostState::UnregisterName(std::string_view name) {
  // Pointers are nulled before vars_ drops the variable (freeing any external cell), so no bound
  // module variable is left pointing into freed storage.
  for (const Binding& binding : bindings_) {
    if (binding.name == name) binding.variable->pointer = nullptr;
  }
  std::erase_if(bindings_, [&](const Binding& b) { return b.name == name; });
  std::erase_if(vars_, [&](const std::unique_ptr<NamedVar>& v) { return v->name == name; });
}

void HostState::ForgetGauge(Gauge& gauge) {
  // The gauge's own bindings are dropped without nulling. The names it owns are copied out first
  // because UnregisterName erases from vars_; unregistering them also nulls other gauges' pointers
  // into its storage.
  std::erase_if(bindings_, [&](const Binding& b) { return b.binder == &gauge; });
  std::vector<std::string> owned;
  for (const auto& var : vars_) {
    if (var->owner == &gauge) owned.push_back(var->name);
  }
  for (const std::string& name : owned) UnregisterName(name);
}

void HostState::EvaluateTree(Gauge& gauge) {
  // The root first, then the children in list order, one element completely
  // before the next.
  for (size_t i = 0; i < gauge.elements.size(); ++i) {
    // values runs parallel to elements: slot i holds element i's results.
    ElementValue& slot = gauge.values[i];
    size_t k = 0;  // a static element has no source, and no value
    // Each source fills the next value slot, in the order ForEachSource visits them.
    ForEachSource(*gauge.elements[i], [&](ModuleVar& source, ElementCallback callback) {
      slot.value[k++] = Evaluate(gauge, source, callback);
    });
    // A static element leaves its evaluated flag as it was.
    if (k != 0) slot.evaluated = true;
  }
}

// One source: the token's variable first (token 0 reads none), then the
// callback, whose result is the element's value; without one, the source's.
double HostState::Evaluate(Gauge& gauge, ModuleVar& source, ElementCallback callback) {
  // Token 0 leaves the value the module put there.
  if (source.token != 0) source.value = Token(source.token);
  // The callback sees the source already refreshed from its token.
  if (callback != nullptr) return host_.CallCallback(gauge, callback, source);
  return source.value;
}

}  // namespace bench
