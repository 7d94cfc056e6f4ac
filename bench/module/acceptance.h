// What a module must be before the host calls any of its code, each rule
// once: the host refuses a module that breaks one (Host::Load names the
// first), and the validator's record checks report every one it breaks
// (records.exports, records.header), beside the further rules they hold.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bench/module/module_reader.h"
#include "frame/records.h"

namespace bench {

// A routine of the gauge header, by the name messages give it.
struct HeaderRoutine {
  const char* name;  // "query"
  const void* address;
};
// The seven routines, in the header's order.
std::array<HeaderRoutine, 7> HeaderRoutines(const GaugeHeader& header);

// Each rule: what is wrong, or nothing.
// Linkage carries the module id 0x13.
std::optional<std::string> ModuleIdFault(const LinkageRecord& linkage);
// ImportTable has an entry 0x0F, where the host puts its table.
std::optional<std::string> HostEntryFault(const ModuleReader& reader, ImportEntry* imports);
// The gauge header has version 610.
std::optional<std::string> HeaderVersionFault(const GaugeHeader& header);
// Every routine of the gauge header lies in the module's code: one fault a
// routine that does not.
std::vector<std::string> HeaderRoutineFaults(const ModuleReader& reader, const GaugeHeader& header);

// Every rule above on records that Open found, in that order.
std::vector<std::string> AcceptanceFaults(const ModuleReader& reader, const ModuleRecords& records);

}  // namespace bench
