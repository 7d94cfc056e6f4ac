// Needle tables: where the needles point, in order.
#include "bench/validate/checks/helpers.h"

#include <cmath>

#include "base/format.h"

namespace bench::validate {

namespace {

// For each needle element, checks that the table count and the table pointer agree, then the
// table's bounds, then each entry's value and reserved field.
void Run(CheckLog& report, Opened& m) {

  for (size_t i = 0; i < m.elements.size(); ++i) {
    if (m.elements[i]->kind != kNeedleElement) continue;
    const auto& needle = reinterpret_cast<const NeedleElement&>(*m.elements[i]);
    const std::string what = DescribeElement(*m.elements[i], i);
    // A negative count leaves the table without meaning, so that element's other checks are
    // skipped.
    if (needle.tableCount < 0) {
      report.Fail(what + " has a table count of " + std::to_string(needle.tableCount));
      continue;
    }
    // The table pointer must be set exactly when the count is not zero.
    if ((needle.table == nullptr) != (needle.tableCount == 0)) {
      report.Fail(what + (needle.table == nullptr
                              ? " has no table but a table count of " +
                                    std::to_string(needle.tableCount)
                              : " has a table but a table count of 0"));
      continue;
    }
    if (needle.table == nullptr) continue;
    // NeedleTableFault is checked before NeedleTable reads the entries, so the span is formed only
    // over a table that passed.
    if (const std::optional<std::string> fault = m.reader.NeedleTableFault(needle)) {
      report.Fail(what + ": " + *fault);
      continue;
    }
    const std::span<const NeedlePoint> table = m.reader.NeedleTable(needle);
    // Entries are numbered from 1 in the messages.
    for (size_t k = 0; k < table.size(); ++k) {
      const NeedlePoint& point = table[k];
      if (!std::isfinite(point.value)) {
        report.Fail("entry " + std::to_string(k + 1) + " of the needle table of " + what +
                    " has the value " + base::Real(point.value));
      } else if (k > 0 && std::isfinite(table[k - 1].value) &&
                 !(table[k - 1].value < point.value)) {
        report.Fail("the needle table of " + what + " is not in ascending order: entry " +
                    std::to_string(k + 1) + " (value " + base::Real(point.value) +
                    ") follows entry " + std::to_string(k) + " (value " +
                    base::Real(table[k - 1].value) + ")");
      }
      if (!AllZero(point.reserved16)) {
        report.Fail("entry " + std::to_string(k + 1) + " of the needle table of " + what +
                    ": its reserved field is not 0");
      }
    }
  }
}

const CheckRegistration registration{{"records.needles", kLevelContract,
       "needle tables: a table exactly when the count is not 0, every entry inside the "
       "module's data, finite values in strictly ascending order, reserved fields 0",
       &OnRecords<ModuleReader::Depth::kTree, Run>, 50}};

}  // namespace

}  // namespace bench::validate
