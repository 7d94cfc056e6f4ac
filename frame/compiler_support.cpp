// What the compiler may call in a Windows module, which is linked without
// the C library: by the language's rules it may copy or clear memory through
// memcpy and memset even where the code names neither (an unoptimised build
// does so for every call it does not expand in place). Both are the x86
// string instructions; the direction flag is clear at every call on Windows.
// Nothing else of the C library is provided: any other routine the compiler
// would take from it, or from GCC's helper library (64-bit division, stack
// probes), fails the module's link, and the gauge code does without it.
#include <cstddef>

extern "C" {

void* memcpy(void* target, const void* source, size_t bytes) {
  void* const result = target;
  __asm__ volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(bytes) : : "memory");
  return result;
}

void* memset(void* target, int value, size_t bytes) {
  void* const result = target;
  __asm__ volatile("rep stosb" : "+D"(target), "+c"(bytes) : "a"(value) : "memory");
  return result;
}

}  // extern "C"
