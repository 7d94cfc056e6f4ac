/*
 * Checks, before the host runs any of a module's code, that its records are fit to call: the
 * import table has the host's entry, linkage and header carry the expected id and version, and
 * each of the seven header routines points into the module's code. Each check returns its message
 * or nothing, so the host can stop at the first while AcceptanceFaults gathers them all in a fixed
 * order.
 */
#include "bench/module/acceptance.h"

#include "base/format.h"

namespace bench {

std::array<HeaderRoutine, 7> HeaderRoutines(const GaugeHeader& header) {
  // The function pointers become plain addresses so the seven can be checked in one loop, each
  // with the name messages give it.
  return {{{"query", reinterpret_cast<const void*>(header.query)},
           {"install", reinterpret_cast<const void*>(header.install)},
           {"initialize", reinterpret_cast<const void*>(header.initialize)},
           {"update", reinterpret_cast<const void*>(header.update)},
           {"generate", reinterpret_cast<const void*>(header.generate)},
           {"draw", reinterpret_cast<const void*>(header.draw)},
           {"kill", reinterpret_cast<const void*>(header.kill)}}};
}

std::optional<std::string> ModuleIdFault(const LinkageRecord& linkage) {
  if (linkage.moduleId == kLinkageModuleId) return std::nullopt;
  return "Linkage has module id " + base::Hex(static_cast<uint32_t>(linkage.moduleId)) + ", not 0x13";
}

std::optional<std::string> HostEntryFault(const ModuleReader& reader, ImportEntry* imports) {
  if (reader.HostSlot(imports) != nullptr) return std::nullopt;
  return "ImportTable has no entry with id 0x0F, where the host puts its operation table";
}

std::optional<std::string> HeaderVersionFault(const GaugeHeader& header) {
  if (header.version == kGaugeHeaderVersion) return std::nullopt;
  return "the gauge header has version " + std::to_string(header.version) + ", not 610";
}

std::vector<std::string> HeaderRoutineFaults(const ModuleReader& reader, const GaugeHeader& header) {
  std::vector<std::string> faults;
  for (const HeaderRoutine& routine : HeaderRoutines(header)) {
    // A reader that knows nothing of the module's code lets any address
    // pass, but never a null one.
    if (routine.address == nullptr || !reader.HoldsCode(routine.address)) {
      faults.push_back(std::string("the gauge header's ") + routine.name + " routine (" +
                       base::Address(routine.address) + ") is not in the module's code");
    }
  }
  return faults;
}

std::vector<std::string> AcceptanceFaults(const ModuleReader& reader, const ModuleRecords& records) {
  std::vector<std::string> faults;
  // Order of the messages: host entry, module id, header version, then one per bad routine;
  // records.linkage and records.header must both be non-null, as they are read without a check,
  // and a module that passes every rule yields an empty list.
  for (std::optional<std::string> fault :
       {HostEntryFault(reader, records.imports), ModuleIdFault(*records.linkage),
        HeaderVersionFault(*records.header)}) {
    if (fault) faults.push_back(std::move(*fault));
  }
  for (std::string& fault : HeaderRoutineFaults(reader, *records.header)) faults.push_back(std::move(fault));
  return faults;
}

}  // namespace bench
