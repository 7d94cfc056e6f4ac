// Any bytes as a module file: the header check says what is wrong or lets
// the loader have it, and never reads outside the bytes. (The loader is not
// called: a file that passes is still no module to run.)
#include <cstdint>
#include <span>

#include "bench/module/module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)bench::ModuleImageProblem(std::span<const uint8_t>(data, size));
  return 0;
}
