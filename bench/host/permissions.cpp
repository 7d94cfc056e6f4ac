/*
 * Builds the fault text for a click area's handler that returned anything but kHandlerResult.
 */
#include "bench/host/permissions.h"

namespace bench {

std::string HandlerResultFault(size_t area, int32_t result) {
  return "the handler of click area " + std::to_string(area) + " returned " + std::to_string(result) +
         ", not " + std::to_string(kHandlerResult);
}

}  // namespace bench
