/*
 * Sets and checks the x87 precision-control field around calls into a module on 32-bit x86.
 * SetModuleFloatPrecision chooses the bits, 0 leaving the word as found; a ModuleFloatState on the
 * stack loads that precision when built and restores the old word when destroyed, saving the outer
 * hostWord and moduleRunning so such scopes nest. HostOperationFloatFault, called inside a host
 * operation, compares the current control word with the one set up for the running module and,
 * when keeping is on, tallies each operation and word pair for HostOperationFloatReport. Elsewhere
 * only 0 is accepted.
 */
#include "bench/module/float_state.h"

#include <cstdio>
#include <map>
#include <utility>

namespace bench {

namespace {

int chosenBits = 0;

// The control word the host left for the module that is running, while one is.
[[maybe_unused]] uint16_t hostWord = 0;
[[maybe_unused]] bool moduleRunning = false;

bool keepStates = false;
// Calls by operation and the control word found inside them.
std::map<std::pair<std::string, uint16_t>, long>& KeptStates() {
  static std::map<std::pair<std::string, uint16_t>, long> states;
  return states;
}

// The precision-control field, bits 8 and 9 of the control word.
constexpr uint16_t kPrecisionMask = 0x0300;

// 24, 53 and 64 bits map to field values 00, 10 and 11 in bits 8 and 9; any other count falls to
// 64.
[[maybe_unused]] uint16_t PrecisionField(int bits) {
  switch (bits) {
    case 24: return 0x0000;
    case 53: return 0x0200;
    default: return 0x0300;  // 64
  }
}

int PrecisionBits(uint16_t word) {
  switch (word & kPrecisionMask) {
    case 0x0000: return 24;
    case 0x0200: return 53;
    case 0x0300: return 64;
    // Field 01 is reserved and is described as 0 bits.
    default: return 0;  // the reserved setting
  }
}

std::string Describe(uint16_t word) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%04x (%d bits)", word, PrecisionBits(word));
  return text;
}

#if defined(__i386__)
uint16_t ReadControlWord() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}
#endif

}  // namespace

bool CanSetFloatPrecision() {
#if defined(__i386__)
  return true;
#else
  return false;
#endif
}

bool SetModuleFloatPrecision(int bits) {
  // 0 means the module runs with whatever precision the host had; off x86 only 0 is accepted.
  if (bits != 0 && bits != 24 && bits != 53 && bits != 64) return false;
  if (bits != 0 && !CanSetFloatPrecision()) return false;
  chosenBits = bits;
  return true;
}

int ModuleFloatPrecision() { return chosenBits; }

#if defined(__i386__)
ModuleFloatState::ModuleFloatState() {
  saved_ = ReadControlWord();
  outerWord_ = hostWord;
  outerActive_ = moduleRunning;
  // Even with no precision chosen the running module is marked, so host operations still compare
  // against the word found here.
  hostWord = saved_;
  moduleRunning = true;
  if (chosenBits == 0) return;
  // Only bits 8 and 9 change: a saved 0x037f with 53 bits chosen becomes 0x027f.
  const uint16_t word = static_cast<uint16_t>((saved_ & ~kPrecisionMask) | PrecisionField(chosenBits));
  __asm__ volatile("fldcw %0" : : "m"(word));
  hostWord = word;
  changed_ = true;
}

ModuleFloatState::~ModuleFloatState() {
  // The saved word is reloaded only when this scope changed it.
  if (changed_) __asm__ volatile("fldcw %0" : : "m"(saved_));
  hostWord = outerWord_;
  moduleRunning = outerActive_;
}

std::string HostOperationFloatFault(const char* operation) {
  if (!moduleRunning) return {};
  const uint16_t found = ReadControlWord();
  // Tallied before the comparison, so calls whose word matched are counted too.
  if (keepStates) ++KeptStates()[{operation, found}];
  if (found == hostWord) return {};
  return std::string(operation) + " was called with the x87 control word at " + Describe(found) +
         ", not the host's " + Describe(hostWord);
}
#endif

void KeepHostOperationFloatStates(bool keep) { keepStates = keep; }

std::string HostOperationFloatReport() {
  std::string report;
  // The map orders the report by operation name, then by control word.
  for (const auto& [key, calls] : KeptStates()) {
    report += "x87 inside " + key.first + ": " + Describe(key.second) + ", " +
              std::to_string(calls) + (calls == 1 ? " call\n" : " calls\n");
  }
  return report;
}

}  // namespace bench
