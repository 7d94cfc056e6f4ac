// The host's layers. Every call that a module makes through the host table
// passes down an ordered list of layers to the host's state, which acts on
// it, and back up again; every call the host makes into a module, and every
// event of the host, is seen by the layers too. A layer has one job: the
// contract checker holds a module to what it may and may not do, the tracer
// writes the trace, a listener (an aircraft, a panel server) follows what
// the gauges do. The host knows none of them.
//
// Besides layers, the host's state asks token sources for the host
// variables that no `token` line has set, and tells key-event listeners of
// every key event: the seams through which a model of the aircraft reads
// the panel and answers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bench/host/gauge.h"
#include "frame/host_table.h"

namespace bench {

// Where a gauge's code is running: the routine, handler or callback the
// host called.
enum class Routine : uint8_t {
  kNone,
  kModuleInit,
  kModuleDeinit,
  kQuery,
  kInstall,
  kInitialize,
  kUpdate,
  kGenerate,
  kDraw,
  kKill,
  kHandler,
  kCallback,
};
// "install", "a click area's handler"; "the module" for kNone.
const char* RoutineName(Routine routine);

// One call of a module into the host table.
struct HostCall {
  explicit HostCall(HostOp operation) : op(operation) {}

  HostOp op;
  Gauge* gauge = nullptr;           // whose code made the call; null outside any
  Routine routine = Routine::kNone;  // where in that code

  // The arguments as the module gave them; each operation uses its own.
  StaticElement* root = nullptr;
  uint32_t value = 0;             // install or generate value; key event id
  int32_t number = 0;             // key event value; type code
  MouseRect* list = nullptr;
  GaugeHeader* header = nullptr;
  void* address = nullptr;        // MouseListInstall's placement; RegisterNamedVar's storage
  ModuleVar* variable = nullptr;  // BindNamedVar, LookUpVar
  const char* name = nullptr;     // RegisterNamedVar, BindNamedVar, UnregisterNamedVar
  // The name, read from the calling module: nothing when it is not a
  // zero-terminated string inside it.
  std::optional<std::string_view> nameText;

  // What the host made of it.
  bool found = false;   // BindNamedVar: the name was registered
  uint32_t answer = 0;  // ElementListQuery
};

// "MouseListInstall(0x5555..., header, 0x5555...)": the call as the module made it.
std::string DescribeCall(const HostCall& call);

class HostLayer {
 public:
  virtual ~HostLayer() = default;

  // A module's call, on its way down to the host's state. False stops it:
  // the layers below and the state never see it, and After is not called.
  virtual bool Before(HostCall& /*call*/) { return true; }
  // The same call on its way back up, once the state has acted on it.
  virtual void After(const HostCall& /*call*/) {}

  // The host calls into a gauge's code (`value`: the install or generate
  // value) and is back (`result`: the query's or a handler's result).
  virtual void Enter(Gauge& /*gauge*/, Routine /*routine*/, uint32_t /*value*/) {}
  virtual void Leave(Gauge& /*gauge*/, Routine /*routine*/, uint32_t /*result*/) {}

  // A module was loaded (its records found, its module init run), or is
  // about to be unloaded.
  virtual void Loaded(Gauge& /*gauge*/) {}
  virtual void Unloading(Gauge& /*gauge*/) {}
  // A named variable was registered, by a gauge or for one outside the panel.
  virtual void Registered(const NamedVar& /*var*/) {}
  // A sound buffer started playing for the gauge whose code is running.
  virtual void Played(Gauge& /*gauge*/, uint32_t /*bytes*/) {}
  // A module broke the host's contract in a way the host or a layer could tell.
  virtual void Fault(Gauge& /*gauge*/, const std::string& /*what*/) {}
};

// A source of host variables: asked for a token that no `token` line has
// set; false when it has no value for it.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual bool ReadToken(int32_t token, double& value) = 0;
};

// Told of every key event a gauge sends, in order.
class KeyEventListener {
 public:
  virtual ~KeyEventListener() = default;
  virtual void KeyEvent(Gauge& gauge, uint32_t eventId, int32_t value) = 0;
};

}  // namespace bench
