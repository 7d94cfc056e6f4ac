#include "bench/host/permissions.h"

namespace bench {

std::optional<std::string> HandlerResultFault(size_t area, int32_t result) {
  if (result == 0) return std::nullopt;
  return "the handler of click area " + std::to_string(area) + " returned " + std::to_string(result) +
         ", not 0";
}

}  // namespace bench
