/*
 * Keeps one x87 precision choice for module code (0 for none, or 24, 53 or 64 bits); on 32-bit x86
 * each ModuleFloatState puts it into the control word for its own lifetime and puts the saved word
 * back at its end. Other platforms take only 0, and a scope made there leaves the unit alone.
 */
#include "bench/host/float_state.h"

namespace bench {

namespace {

int chosenBits = 0;

#if defined(__i386__)
// The precision-control field, bits 8 and 9 of the control word.
constexpr uint16_t kPrecisionMask = 0x0300;

uint16_t PrecisionField(int bits) {
  switch (bits) {
    case 24: return 0x0000;
    case 53: return 0x0200;
    default: return 0x0300;  // 64
  }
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
  if (bits != 0 && bits != 24 && bits != 53 && bits != 64) return false;
  // A valid width is still refused where the control word cannot be set, so `chosenBits` stays 0
  // there.
  if (bits != 0 && !CanSetFloatPrecision()) return false;
  chosenBits = bits;
  return true;
}

int ModuleFloatPrecision() { return chosenBits; }

#if defined(__i386__)
ModuleFloatState::ModuleFloatState() {
  if (chosenBits == 0) return;
  __asm__ volatile("fnstcw %0" : "=m"(saved_));
  // Only bits 8 and 9 change: with 53 bits a saved 0x037F gives (0x037F & ~0x0300) | 0x0200 =
  // 0x027F.
  const uint16_t word = static_cast<uint16_t>((saved_ & ~kPrecisionMask) | PrecisionField(chosenBits));
  __asm__ volatile("fldcw %0" : : "m"(word));
  changed_ = true;
}

ModuleFloatState::~ModuleFloatState() {
  if (changed_) __asm__ volatile("fldcw %0" : : "m"(saved_));
}
#endif

}  // namespace bench
