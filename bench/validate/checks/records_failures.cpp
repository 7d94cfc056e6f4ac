// Failure lists: ended, inside the module, one a gauge.
#include "bench/validate/checks/helpers.h"

#include "base/format.h"

namespace bench::validate {

namespace {

// The first element that names a failure list fixes the shared list, and that list is checked for
// its end once. Every later element that names a different list is reported against that first
// element.
void Run(CheckLog& report, Opened& m) {

  const FailureRecord* shared = nullptr;
  size_t sharedBy = 0;
  for (size_t i = 0; i < m.elements.size(); ++i) {
    const FailureRecord* list = m.elements[i]->failures;
    // Elements that name no list are neither checked nor counted as sharing.
    if (list == nullptr) continue;
    const std::string what = DescribeElement(*m.elements[i], i);
    if (shared != nullptr && list != shared) {
      report.Fail(what + " names the failure list at " + base::Address(list) + ", but " +
                  DescribeElement(*m.elements[sharedBy], sharedBy) + " names the one at " +
                  base::Address(shared) + "; a gauge has one list, shared by the elements that name it");
      continue;
    }
    // A later element naming the same list needs no second read of it.
    if (shared != nullptr) continue;
    shared = list;
    sharedBy = i;
    if (!m.reader.Failures(list).ended) {
      report.Fail("the failure list of " + what +
                  " is not ended by a (0, 0) record inside the module's data");
    }
  }
}

const CheckRegistration registration{{"records.failures", kLevelContract,
       "failure lists: inside the module's data, ended by a (0, 0) record, and one list "
       "shared by every element that names one",
       &OnRecords<ModuleReader::Depth::kTree, Run>, 40}};

}  // namespace

}  // namespace bench::validate
