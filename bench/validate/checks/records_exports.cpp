// Linkage and ImportTable: exported, in the module's writable data, and as
// the host needs them.
#include "bench/validate/checks/helpers.h"

#include "base/format.h"
#include "bench/module/acceptance.h"

namespace bench::validate {

namespace {

// Checks Linkage and the ImportTable as read from the module's exports. Each fault is reported and
// checking goes on.
void Run(CheckLog& report, Opened& m) {

  if (!m.reader.HoldsWritable(m.linkage, sizeof(LinkageRecord))) {
    report.Fail("Linkage does not lie in the module's writable data");
  }
  const LinkageRecord& linkage = *m.linkage;
  // ModuleIdFault returns a message only when Linkage's module id is wrong.
  if (std::optional<std::string> fault = ModuleIdFault(linkage)) report.Fail(*fault);
  if (!m.reader.HoldsCode(reinterpret_cast<const void*>(linkage.moduleInit))) {
    report.Fail("Linkage's module init routine (" +
                base::Address(reinterpret_cast<const void*>(linkage.moduleInit)) +
                ") is not in the module's code");
  }
  if (!m.reader.HoldsCode(reinterpret_cast<const void*>(linkage.moduleDeinit))) {
    report.Fail("Linkage's module deinit routine (" +
                base::Address(reinterpret_cast<const void*>(linkage.moduleDeinit)) +
                ") is not in the module's code");
  }
  if (!AllZero(linkage.reserved)) report.Fail("Linkage's reserved fields are not 0");
  // Exactly one gauge header is required: entry 0 set and inside the module's data, and entry 1
  // null.
  if (linkage.gauges[0] == nullptr) {
    report.Fail("Linkage names no gauge header");
  } else if (!m.reader.Holds(linkage.gauges[0], sizeof(GaugeHeader))) {
    report.Fail("the gauge header that Linkage names (" + base::Address(linkage.gauges[0]) +
                ") does not lie in the module's data");
  }
  if (linkage.gauges[1] != nullptr) {
    report.Fail("Linkage's list of gauge headers is not ended by a null entry after the one "
                "header (it holds " + base::Address(linkage.gauges[1]) + ")");
  }

  // ImportTable: entries of id and address, ended by id 0.
  // The host writes into it: the whole table, its end entry too, lies in
  // the module's static data.
  const EndedList<ImportEntry> imports = m.reader.Imports(m.imports);
  // The end entry counts too, since the host writes into the whole table. For example, three
  // entries plus the id-0 end need 4 * sizeof(ImportEntry) writable bytes.
  const size_t entries = imports.records.size() + (imports.ended ? 1 : 0);
  const bool writable = m.reader.HoldsWritable(m.imports, entries * sizeof(ImportEntry));
  int hostEntries = 0;
  for (const ImportEntry& entry : imports.records) {
    // The module must leave the host-table entry's address empty so that the host can fill it.
    if (entry.id == kHostTableImportId) {
      ++hostEntries;
      if (entry.address != nullptr) {
        report.Fail("ImportTable entry 0x0F already holds " + base::Address(entry.address) +
                    "; the module leaves it 0 for the host's table");
      }
    }
  }
  // One message covers both a table with no end entry and a table that is not wholly writable.
  if (!imports.ended || !writable) {
    report.Fail("ImportTable is not ended by an entry with id 0 inside the module's "
                "writable data");
  }
  // A fault from HostEntryFault takes precedence; duplicate 0x0F entries are reported only when
  // HostEntryFault finds nothing.
  if (std::optional<std::string> fault = HostEntryFault(m.reader, m.imports)) {
    report.Fail(*fault);
  } else if (hostEntries > 1) {
    report.Fail("ImportTable has " + std::to_string(hostEntries) + " entries with id 0x0F");
  }
}

const CheckRegistration registration{{"records.exports", kLevelLoad,
       "Linkage and ImportTable are exported and sane: module id 0x13, init and deinit "
       "routines in the module's code, one gauge header then a null entry, an ImportTable "
       "entry 0x0F left empty and the list ended by id 0 inside the module's data",
       &OnRecords<ModuleReader::Depth::kExports, Run>, 10}};

}  // namespace

}  // namespace bench::validate
