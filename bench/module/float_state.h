// The x87 unit's state as the host leaves it when it calls into a module.
//
// The simulator's graphics layer may switch the x87 unit to single
// precision and leave it so while the panel's gauges run. The bench can do
// the same: with a precision chosen, every call into a module starts with
// the unit at that precision, and the host's own setting is put back when
// the call returns. The gauges must give the same results whatever it is.
//
// The host's code runs under the host's setting: a module may compute under
// its own, but it must give the host's back whenever it calls the host (an
// operation of the host table, or a Windows service the bench stands
// behind). The bench looks at the unit inside each such call.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Whether this build can set the precision: 32-bit x86, where doubles are
// computed on the x87 unit.
bool CanSetFloatPrecision();

// 24, 53 or 64 bits of mantissa for every later call into a module; 0 leaves
// the unit as the host has it. Other values are refused (false).
bool SetModuleFloatPrecision(int bits);
int ModuleFloatPrecision();

// Around one call into a module: sets the chosen precision, if any, and
// restores the host's control word at the end.
class ModuleFloatState {
 public:
#if defined(__i386__)
  ModuleFloatState();
  ~ModuleFloatState();
#else
  // No x87 unit to set: nothing to do, around every call into a module.
  // (A constructor of its own, so that a guard is not an unused variable.)
  ModuleFloatState() {}
#endif
  ModuleFloatState(const ModuleFloatState&) = delete;
  ModuleFloatState& operator=(const ModuleFloatState&) = delete;

 private:
  [[maybe_unused]] uint16_t saved_ = 0;  // the host's control word
  [[maybe_unused]] bool changed_ = false;
  [[maybe_unused]] uint16_t outerWord_ = 0;  // the call this one is nested in
  [[maybe_unused]] bool outerActive_ = false;
};

// First thing inside a host operation: how a module called it. Empty when
// the unit is as the host left it for the module (or no module is running,
// or the build has no x87 unit); otherwise what the module left instead.
#if defined(__i386__)
std::string HostOperationFloatFault(const char* operation);
#else
inline std::string HostOperationFloatFault(const char*) { return {}; }  // no x87 unit
#endif

// Whether to keep, for HostOperationFloatReport, every control word found
// inside a host operation.
void KeepHostOperationFloatStates(bool keep);
// What was kept: a line for each operation and control word found in it,
// with the number of calls, and the precision that word sets.
std::string HostOperationFloatReport();

}  // namespace bench
