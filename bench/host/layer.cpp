/*
 * Turns a module's calls and the places its code runs into readable text for faults and traces.
 * RoutineName names the routine, handler or callback the host is running. DescribeCall prints a
 * call to the host table with just the arguments its operation uses.
 */
#include "bench/host/layer.h"

#include "base/format.h"

namespace bench {

using base::Address;
using base::Hex;

// The return after the switch covers a value outside the listed enumerators, so every path yields
// a string.
const char* RoutineName(Routine routine) {
  switch (routine) {
    case Routine::kNone: return "the module";
    case Routine::kModuleInit: return "module init";
    case Routine::kModuleDeinit: return "module deinit";
    case Routine::kQuery: return "query";
    case Routine::kInstall: return "install";
    case Routine::kInitialize: return "initialize";
    case Routine::kUpdate: return "update";
    case Routine::kGenerate: return "generate";
    case Routine::kDraw: return "draw";
    case Routine::kKill: return "kill";
    case Routine::kHandler: return "a click area's handler";
    case Routine::kCallback: return "an element callback";
  }
  return "the module";
}

std::string DescribeCall(const HostCall& call) {
  // A name that could be read from the module is printed quoted; one that could not is shown only
  // by the address the module passed.
  const std::string name = call.nameText ? "\"" + std::string(*call.nameText) + "\""
                                         : "the name at " + Address(call.name);
  const std::string op = OperationName(call.op);
  switch (call.op) {
    case HostOp::kElementListInstall:
    case HostOp::kElementListGenerate:
      return op + "(root, " + Hex(call.value) + ")";
    case HostOp::kMouseListInstall:
      return op + "(" + Address(call.list) + ", header, " + Address(call.address) + ")";
    case HostOp::kMouseListRegister:
    case HostOp::kMouseListUnregister:
      return op + "(" + Address(call.list) + ", header)";
    case HostOp::kSendKeyEvent:
      return op + "(" + Hex(call.value) + ", " + std::to_string(call.number) + ")";
    case HostOp::kRegisterNamedVar:
      return op + "(" + Address(call.address) + ", " + std::to_string(call.number) + ", " + name + ")";
    case HostOp::kBindNamedVar:
      return op + "(" + Address(call.variable) + ", " + name + ")";
    case HostOp::kLookUpVar:
      // The token, where the variable may be read.
      if (call.gauge != nullptr && call.variable != nullptr &&
          call.gauge->reader.HoldsRecord(call.variable)) {
        return op + "(token " + std::to_string(call.variable->token) + ")";
      }
      return op + "(" + Address(call.variable) + ")";
    case HostOp::kUnregisterNamedVar:
      return op + "(" + name + ")";
    // The remaining element-list operations (query, initialize, update, draw, kill) carry no value
    // and all print as op(root).
    default:
      return op + "(root)";
  }
}

}  // namespace bench
