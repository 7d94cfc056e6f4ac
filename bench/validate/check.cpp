/*
 * Keeps one list of all checks for the whole process, sorted by rank; a check with the same rank
 * as others lands after them.
 */
#include "bench/validate/check.h"

#include <algorithm>

namespace bench::validate {

namespace {

std::vector<Check>& Registry() {
  // A function-local static, so checks that register from static objects in other files find the
  // list already built.
  static std::vector<Check> checks;
  return checks;
}

}  // namespace

CheckRegistration::CheckRegistration(const Check& check) {
  std::vector<Check>& checks = Registry();
  checks.insert(std::upper_bound(checks.begin(), checks.end(), check,
                                 [](const Check& a, const Check& b) { return a.rank < b.rank; }),
                check);
}

const std::vector<Check>& Checks() { return Registry(); }

const Check* FindCheck(std::string_view name) {
  for (const Check& check : Checks()) {
    if (name == check.name) return &check;
  }
  return nullptr;
}

}  // namespace bench::validate
