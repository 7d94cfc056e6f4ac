// Which operation of the host table each routine of a gauge may call: one
// row an operation, in the table's order, with the routines that may call
// it and, for every other one, why it may not. The contract checker
// (bench/contract) holds every call to it, in `validate` and `run --strict`.
//
// Also the one rule on what a routine hands back that the host itself holds
// in every run: a click area's handler returns 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/host/layer.h"
#include "frame/host_table.h"

namespace bench {

// Every place in a gauge's code, kNone (outside any) included.
inline constexpr size_t kRoutineCount = static_cast<size_t>(Routine::kCallback) + 1;

// A set of routines, one bit each.
using RoutineSet = uint16_t;
template <class... R>
constexpr RoutineSet Only(R... routines) {
  return RoutineSet(((1u << static_cast<unsigned>(routines)) | ...));
}

struct Permission {
  HostOp op;
  RoutineSet mayCall;  // the routines that may call it
  const char* whyNot;  // what every other routine is told
};

inline constexpr Permission kPermissions[kHostOpCount] = {
    {HostOp::kElementListQuery, Only(Routine::kQuery), "only the query routine asks the host"},
    {HostOp::kElementListInstall, Only(Routine::kInstall), "only install hands the host its lists"},
    {HostOp::kElementListInitialize, Only(Routine::kInitialize), "only initialize makes that call"},
    {HostOp::kElementListUpdate, Only(Routine::kUpdate),
     "only update evaluates the elements (callbacks never do)"},
    {HostOp::kElementListGenerate, Only(Routine::kGenerate), "only generate makes that call"},
    {HostOp::kElementListDraw, Only(Routine::kDraw), "only draw makes that call"},
    {HostOp::kElementListKill, Only(Routine::kKill), "only kill takes the lists back"},
    {HostOp::kMouseListInstall, Only(Routine::kInstall), "only install hands the host its lists"},
    {HostOp::kMouseListRegister, Only(Routine::kInstall), "only install hands the host its lists"},
    {HostOp::kMouseListUnregister, Only(Routine::kKill), "only kill takes the lists back"},
    {HostOp::kSendKeyEvent, Only(Routine::kUpdate, Routine::kHandler),
     "key events are sent only from updates and click handlers"},
    {HostOp::kRegisterNamedVar, Only(Routine::kInstall), "names are registered only at install"},
    {HostOp::kBindNamedVar, Only(Routine::kInitialize), "names are bound only at initialize"},
    {HostOp::kLookUpVar,
     Only(Routine::kInitialize, Routine::kUpdate, Routine::kHandler, Routine::kCallback),
     "host variables are read only at initialize, in updates, handlers and callbacks"},
    {HostOp::kUnregisterNamedVar, Only(Routine::kKill), "names are unregistered only at kill"},
};

// One row an operation, in the host table's order.
constexpr bool PermissionsInOrder() {
  for (size_t i = 0; i < kHostOpCount; ++i) {
    if (static_cast<size_t>(kPermissions[i].op) != i) return false;
  }
  return true;
}
static_assert(PermissionsInOrder());

// Null when code running in `routine` may call `op`; otherwise why not.
constexpr const char* Forbidden(Routine routine, HostOp op) {
  const Permission& permission = kPermissions[static_cast<size_t>(op)];
  return (permission.mayCall & Only(routine)) != 0 ? nullptr : permission.whyNot;
}

// What a click area's handler returns; anything else is a fault of the module.
inline constexpr int32_t kHandlerResult = 0;
// "the handler of click area 3 returned 1, not 0" (1 is the first area).
std::string HandlerResultFault(size_t area, int32_t result);

}  // namespace bench
