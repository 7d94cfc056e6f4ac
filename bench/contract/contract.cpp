/*
 * Holds each loaded gauge to its contract as a host layer. Loaded resets the gauge's per-load
 * state and snapshots the bytes it must leave alone. Before then checks every host call for
 * permission and arguments, and After notes names the host really registered. Enter and Leave
 * count nested entries so that only the outermost routine is checked whole, in CheckRoutine. A
 * report goes out through the host's Fault, and a gauge marked faulted gets no more whole-routine
 * checks. Unloading drops the snapshots, so a gauge must be Loaded again before anything is
 * compared.
 */
#include "bench/contract/contract.h"

#include <algorithm>

#include "base/format.h"
#include "bench/host/permissions.h"

namespace bench {

using base::Address;
using base::Hex;

namespace {

// The generic step that a routine makes itself, once.
std::optional<HostOp> GenericStep(Routine routine) {
  // Install and Kill make several generic calls and are checked case by case in CheckRoutine;
  // callbacks and the module's own init and deinit have no generic step.
  switch (routine) {
    case Routine::kQuery: return HostOp::kElementListQuery;
    case Routine::kInitialize: return HostOp::kElementListInitialize;
    case Routine::kUpdate: return HostOp::kElementListUpdate;
    case Routine::kGenerate: return HostOp::kElementListGenerate;
    case Routine::kDraw: return HostOp::kElementListDraw;
    default: return std::nullopt;
  }
}

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Used when the name pointer could not be read as a string in the module, so only its address can
// be shown.
std::string NotAName(HostOp op, const char* name) {
  return std::string(OperationName(op)) + " was given a name at " + Address(name) +
         " that is not a zero-terminated string in the module";
}

// What gauge code and the host may change in an element while the gauge
// runs: ImageHidden, the sources' values, and the root's image record,
// which the host fills at install.
WriterSet ElementWriters(size_t index) {
  // Every element lets gauge code and host callbacks write its changeable fields; only index 0,
  // the root, also lets the host write at install, since the host fills the root's image record
  // there.
  WriterSet writers = WriterSet{}.With(FieldWriter::kGauge).With(FieldWriter::kHostAndCallback);
  return index == 0 ? writers.With(FieldWriter::kHostAtInstall) : writers;
}

}  // namespace

ContractChecker::ContractChecker(Host& host) : host_(host) {}

// Unlike Entry, this also returns gauges that are no longer loaded, so their learned names and
// tokens can still be read.
const GaugeContract* ContractChecker::Of(const std::string& gauge) const {
  auto it = gauges_.find(gauge);
  return it != gauges_.end() ? &it->second : nullptr;
}

GaugeContract* ContractChecker::Entry(const Gauge& gauge) {
  auto it = gauges_.find(gauge.name);
  return it != gauges_.end() && it->second.loaded ? &it->second : nullptr;
}

// The rest of the per-load state stays until the next Loaded resets it, and Entry already treats
// the gauge as unknown.
void ContractChecker::Unloading(Gauge& gauge) {
  // The module's records go with it: nothing of this load is compared again.
  if (GaugeContract* c = Entry(gauge)) {
    c->loaded = false;
    c->records.Clear();
    c->mouseRecords.Clear();
  }
}

void ContractChecker::Loaded(Gauge& gauge) {
  // operator[] makes the entry on a gauge's first load; boundNames and tokens are never cleared,
  // so they gather over every load of that name.
  GaugeContract& c = gauges_[gauge.name];
  // What was learned stays; the rest starts afresh.
  c.loaded = true;
  c.records.Clear();
  c.mouseRecords.Clear();
  c.mouseList = nullptr;
  c.registered.clear();
  c.boundThisInit.clear();
  c.calls.clear();
  c.depth = 0;
  c.faulted = false;
  // Without the image, no records are copied but the entry stays loaded, so per-call checks that
  // read the image still run against an empty one.
  if (gauge.reader.image().empty()) {
    Report(gauge, "the loader tells nothing about where the module lies in memory");
    return;
  }
  for (ElementHeader* element : gauge.elements) {
    for (const ElementSource& source : SourcesOf(*element)) {
      // Token 0 names no host variable, so it is not learned.
      if (source.variable->token != 0) c.tokens.insert(source.variable->token);
    }
  }
  CopyRecords(gauge, c);
}

void ContractChecker::Fault(Gauge& gauge, const std::string&) {
  if (GaugeContract* c = Entry(gauge)) c->faulted = true;
}

bool ContractChecker::Allowed(const HostCall& call, GaugeContract& c) {
  // A callback's calls are still checked for permission but are kept out of calls, so they do not
  // count toward the routine's generic steps.
  if (call.routine != Routine::kCallback) c.calls.push_back(call.op);
  if (const char* why = Forbidden(call.routine, call.op)) {
    Report(*call.gauge, std::string(RoutineName(call.routine)) + " called " +
                            OperationName(call.op) + ", which it may not: " + why);
    return false;
  }
  return true;
}

bool ContractChecker::Before(HostCall& call) {
  // Calls with no gauge, or from a gauge with no loaded entry (including its module init), go to
  // the host unchecked.
  GaugeContract* c = call.gauge != nullptr ? Entry(*call.gauge) : nullptr;
  if (c == nullptr) return true;
  // After a fault the checks go on keeping broken arguments from the host;
  // only the first fault is anyone's news.
  Allowed(call, *c);
  return CheckArguments(call, *c);
}

// The checks on an operation's arguments; false when the call must not go
// on to the host.
bool ContractChecker::CheckArguments(HostCall& call, GaugeContract& c) {
  Gauge& gauge = *call.gauge;
  const ModuleReader& reader = gauge.reader;
  switch (call.op) {
    case HostOp::kElementListInstall:
    case HostOp::kElementListGenerate:
      // passValue is set by the outermost Enter of install or generate; a mismatch is reported but
      // the call still goes on.
      if (call.value != c.passValue) {
        const bool install = call.op == HostOp::kElementListInstall;
        Report(gauge, std::string(install ? "install" : "generate") + " passed " + Hex(call.value) +
                          " on to " + OperationName(call.op) + ", not the value " +
                          Hex(c.passValue) + " that the host gave it");
      }
      return true;
    case HostOp::kMouseListInstall: {
      if (call.header != gauge.header) {
        Report(gauge, "MouseListInstall was given " + Address(call.header) +
                          ", not the address of the gauge header");
      }
      // The list is read safely before the host walks it.
      const MouseList list = reader.ReadMouseList(call.list);
      if (!list.error.empty()) {
        Report(gauge, "MouseListInstall was given a broken mouse list: " + list.error);
        return false;
      }
      // A later install may name a different list; it is reported, and the new list still replaces
      // the old one for the later checks.
      if (c.mouseList != nullptr && c.mouseList != call.list) {
        Report(gauge, "MouseListInstall was given the mouse list at " + Address(call.list) +
                          ", not the one of the previous install at " + Address(c.mouseList));
      }
      c.mouseList = call.list;
      return true;
    }
    case HostOp::kMouseListRegister:
    case HostOp::kMouseListUnregister:
      // Both must match what MouseListInstall saw; a mismatch is reported without blocking.
      if (call.list != c.mouseList || call.header != gauge.header) {
        Report(gauge, std::string(OperationName(call.op)) +
                          " was not given the mouse list and header of MouseListInstall");
      }
      return true;
    case HostOp::kRegisterNamedVar: {
      if (!call.nameText) {
        Report(gauge, NotAName(call.op, call.name));
        return false;
      }
      const std::string_view name = *call.nameText;
      // A wrong type code is only reported; storage outside the module's writable static data
      // blocks the call, since the host would write there.
      if (call.number != kNamedVarInt32) {
        Report(gauge, "registers " + Quote(name) + " with type code " +
                          std::to_string(call.number) + ", not 19 (32-bit integer storage)");
      }
      if (!reader.image().HoldsWritable(call.address, sizeof(int32_t))) {
        Report(gauge, "registers " + Quote(name) + " with storage at " + Address(call.address) +
                          ", which is not 4 bytes of the module's static data");
        return false;
      }
      return true;
    }
    case HostOp::kBindNamedVar: {
      if (!call.nameText) {
        Report(gauge, NotAName(call.op, call.name));
        return false;
      }
      const std::string name(*call.nameText);
      if (!reader.image().HoldsWritable(call.variable, sizeof(ModuleVar))) {
        Report(gauge, "binds " + Quote(name) + " into a ModuleVar at " + Address(call.variable) +
                          ", which does not lie in the module's static data");
        return false;
      }
      if (call.variable->token != 0) {
        Report(gauge, "binds " + Quote(name) + " into a ModuleVar with token " +
                          std::to_string(call.variable->token) +
                          "; a bound ModuleVar names no token");
      }
      // boundThisInit is emptied at each outermost initialize, so binding a name again in a later
      // initialize is fine, while binding it twice in one is reported.
      if (!c.boundThisInit.insert(name).second) {
        Report(gauge, "binds " + Quote(name) + " twice in one initialize");
      }
      // boundNames keeps each name once, in the order it was first bound over all loads.
      if (std::find(c.boundNames.begin(), c.boundNames.end(), name) == c.boundNames.end()) {
        c.boundNames.push_back(name);
      }
      return true;
    }
    case HostOp::kLookUpVar:
      if (!reader.image().HoldsWritable(call.variable, sizeof(ModuleVar))) {
        Report(gauge, "LookUpVar was given a ModuleVar at " + Address(call.variable) +
                          ", which does not lie in the module's static data");
        return false;
      }
      if (call.variable->token == 0) {
        Report(gauge, "LookUpVar was given a ModuleVar with token 0, which names no host variable");
      }
      c.tokens.insert(call.variable->token);
      return true;
    case HostOp::kUnregisterNamedVar:
      if (!call.nameText) {
        Report(gauge, NotAName(call.op, call.name));
        return false;
      }
      // erase returns 0 for a name that is not in registered, and such a call is kept from the
      // host.
      if (c.registered.erase(std::string(*call.nameText)) == 0) {
        Report(gauge, "unregisters " + Quote(*call.nameText) + ", which this gauge has not registered");
        return false;
      }
      return true;
    default:
      return true;
  }
}

void ContractChecker::After(const HostCall& call) {
  // The registration is counted only if the host now has a variable of that name owned by this
  // gauge, so a register the host refused, or one whose name another gauge holds, is not expected
  // back at kill.
  if (call.op != HostOp::kRegisterNamedVar || call.gauge == nullptr || !call.nameText) return;
  GaugeContract* c = Entry(*call.gauge);
  if (c == nullptr) return;
  const NamedVar* var = host_.FindVar(*call.nameText);
  if (var != nullptr && var->owner == call.gauge) c->registered.insert(var->name);
}

void ContractChecker::Enter(Gauge& gauge, Routine routine, uint32_t value) {
  GaugeContract* entry = Entry(gauge);
  if (entry == nullptr) return;
  GaugeContract& c = *entry;
  // Depth counts entries into the gauge. For example, the first Enter raises depth from 0 to 1 and
  // starts a fresh call list; a nested Enter during it sees 1, raises it to 2 and changes nothing.
  if (c.depth++ > 0) return;
  c.calls.clear();
  if (routine == Routine::kInstall || routine == Routine::kGenerate) c.passValue = value;
  if (routine == Routine::kInitialize) c.boundThisInit.clear();
}

void ContractChecker::Leave(Gauge& gauge, Routine routine, uint32_t result) {
  GaugeContract* entry = Entry(gauge);
  if (entry == nullptr) return;
  GaugeContract& c = *entry;
  // Only the Leave that brings depth back to 0 checks the routine, and then only if no fault was
  // reported for the gauge.
  if (--c.depth > 0 || c.faulted) return;
  CheckRoutine(gauge, routine, result, c);
}

void ContractChecker::CheckRoutine(Gauge& gauge, Routine routine, uint32_t result,
                                   GaugeContract& c) {
  const std::string name = RoutineName(routine);
  auto count = [&](HostOp op) { return std::count(c.calls.begin(), c.calls.end(), op); };
  auto once = [&](HostOp op) {
    const auto n = count(op);
    if (n != 1) {
      Report(gauge, name + " called " + OperationName(op) + " " + std::to_string(n) +
                        " times; its generic step calls it exactly once");
    }
    return n == 1;
  };
  // find gives end for a missing op, so the position would equal the list's size; it is only used
  // after once has shown each op is present.
  auto position = [&](HostOp op) {
    return std::find(c.calls.begin(), c.calls.end(), op) - c.calls.begin();
  };

  // The routine's own host calls.
  if (std::optional<HostOp> step = GenericStep(routine)) {
    once(*step);
  } else if (routine == Routine::kInstall) {
    // && stops at the first op not called exactly once, so the later ones are not counted or
    // reported for this install.
    if (once(HostOp::kElementListInstall) && once(HostOp::kMouseListInstall) &&
        once(HostOp::kMouseListRegister)) {
      if (!(position(HostOp::kElementListInstall) < position(HostOp::kMouseListInstall) &&
            position(HostOp::kMouseListInstall) < position(HostOp::kMouseListRegister))) {
        Report(gauge, "install must call ElementListInstall, then MouseListInstall, then "
                      "MouseListRegister, in this order");
      } else if (!gauge.mouseRegistered) {
        Report(gauge, "install left the mouse list unregistered");
      }
    }
    // The mouse records are copied after install, so every later routine is compared against the
    // list as install left it.
    if (!c.faulted) CopyMouseList(gauge, c);
  } else if (routine == Routine::kKill) {
    // Leftover registrations are reported only when kill made both its generic calls exactly once.
    if (once(HostOp::kElementListKill) && once(HostOp::kMouseListUnregister) &&
        !c.registered.empty()) {
      std::string names;
      for (const std::string& registered : c.registered) {
        names += (names.empty() ? "" : ", ") + Quote(registered);
      }
      Report(gauge, "kill left " + names +
                        " registered; a gauge unregisters at kill every name it registered at "
                        "install");
    }
  }
  // A report above may have marked the gauge faulted through the host's Fault, and then the byte
  // comparisons are skipped.
  if (c.faulted) return;

  // What the module must leave alone.
  if (std::optional<std::string> change = c.records.FirstChange()) {
    Report(gauge, name + " changed " + *change);
    return;
  }
  if (std::optional<std::string> change = c.mouseRecords.FirstChange()) {
    Report(gauge, name + " changed " + *change + "; no gauge code may change a mouse record");
    return;
  }

  // What the routine leaves behind.
  switch (routine) {
    case Routine::kInstall:
      // The host fills this field at install with the address of its own image record for the
      // gauge.
      if (gauge.root->imageRecord != &gauge.imageRecord) {
        Report(gauge, "after install the root's image-record field does not hold the host's address");
      }
      break;
    case Routine::kQuery:
      if (result != host_.queryAnswer()) {
        Report(gauge, "query returned " + Hex(result) + ", not the host's answer " +
                          Hex(host_.queryAnswer()));
      }
      break;
    case Routine::kModuleInit:
    case Routine::kModuleDeinit:
      // Any host call made by these two routines, allowed or not, is reported.
      if (!c.calls.empty()) Report(gauge, name + " called the host");
      break;
    default:
      break;
  }
}

void ContractChecker::CopyRecords(Gauge& g, GaugeContract& c) {
  const ModuleReader& reader = g.reader;
  RecordCopy& copy = c.records;
  const WriterSet fixed{};
  copy.AddRecord(g.linkage, kLinkageLayout, fixed, "Linkage");
  // ImportTable up to its end entry; the host fills the address of 0x0F.
  const EndedList<ImportEntry> imports = reader.Imports(g.imports);
  // The end entry is copied too when the table has one; for example, 4 read entries and an end
  // entry give 5 entries to compare.
  const size_t entries = imports.records.size() + (imports.ended ? 1 : 0);
  for (size_t i = 0; i < entries; ++i) {
    const ImportEntry* entry = &g.imports[i];
    // Each byte of the entry starts at 0xff, and MarkChangeable adjusts the mask by the layout for
    // the writers given; only the host slot adds the host's write at load.
    std::vector<uint8_t> mask(sizeof(ImportEntry), 0xff);
    MarkChangeable(kImportEntryLayout,
                   entry == g.hostSlot ? fixed.With(FieldWriter::kHostAtLoad) : fixed, mask);
    copy.Add(entry, sizeof(ImportEntry), std::move(mask),
                 [i](size_t offset, const uint8_t*, const uint8_t*) {
                   return std::string("the ") +
                          (offset < offsetof(ImportEntry, address) ? "id" : "address") +
                          " of ImportTable entry " + std::to_string(i);
                 });
  }
  copy.AddRecord(g.header, kGaugeHeaderLayout, fixed, "the gauge header");
  // The cell the header's element-list pointer points at is compared whole, with no writer
  // allowed.
  copy.Add(g.header->elementList, sizeof(StaticElement*),
               std::vector<uint8_t>(sizeof(StaticElement*), 0xff),
               [](size_t, const uint8_t*, const uint8_t*) {
                 return std::string("the gauge header's element-list cell");
               });

  // A set, so a failure list that several elements share is copied only once.
  std::set<const FailureRecord*> failureLists;
  for (size_t index = 0; index < g.elements.size(); ++index) {
    ElementHeader* element = g.elements[index];
    const std::string what = DescribeElement(*element, index);
    copy.AddRecord(element, *ElementLayout(element->kind), ElementWriters(index), what);
    if (element->failures != nullptr) failureLists.insert(element->failures);
    if (element->kind == kNeedleElement) {
      // The needle table is copied whole, no byte changeable; an empty table adds nothing.
      const std::span<const NeedlePoint> table =
          reader.NeedleTable(reinterpret_cast<const NeedleElement&>(*element));
      if (!table.empty()) {
        copy.Add(table.data(), table.size_bytes(), std::vector<uint8_t>(table.size_bytes(), 0xff),
                     [what](size_t offset, const uint8_t*, const uint8_t*) {
                       return "entry " + std::to_string(offset / sizeof(NeedlePoint) + 1) +
                              " of the needle table of " + what;
                     });
      }
    }
  }
  if (ElementHeader** children = g.root->header.children) {
    // g.elements includes the root, so its size equals the children plus the ending null: for
    // example, a root with two children gives 3 pointers, 24 bytes with 8-byte pointers.
    const size_t bytes = g.elements.size() * sizeof(ElementHeader*);  // the entries and the null
    copy.Add(children, bytes, std::vector<uint8_t>(bytes, 0xff),
                 [](size_t offset, const uint8_t*, const uint8_t*) {
                   return "entry " + std::to_string(offset / sizeof(ElementHeader*) + 1) +
                          " of the root's child list";
                 });
  }
  for (const FailureRecord* list : failureLists) {
    const EndedList<const FailureRecord> records = reader.Failures(list);
    // The list is copied up to and including its end record; an unended empty list adds nothing.
    const size_t bytes = (records.records.size() + (records.ended ? 1 : 0)) * sizeof(FailureRecord);
    if (bytes == 0) continue;
    copy.Add(list, bytes, std::vector<uint8_t>(bytes, 0xff),
                 [list](size_t offset, const uint8_t*, const uint8_t*) {
                   return "record " + std::to_string(offset / sizeof(FailureRecord) + 1) +
                          " of the failure list at " + Address(list);
                 });
  }
}

void ContractChecker::CopyMouseList(Gauge& gauge, GaugeContract& c) {
  // The old copy is dropped first, so a later install replaces the snapshot instead of adding to
  // it.
  c.mouseRecords.Clear();
  if (c.mouseList == nullptr) return;
  const MouseList list = gauge.reader.ReadMouseList(c.mouseList);
  for (size_t i = 0; i < list.records.size(); ++i) {
    const MouseRect& record = *list.records[i];
    // Record 0 is the list's parent; the others are named by their index, and areas get their own
    // description.
    const std::string what = i == 0 ? "the mouse list's parent record"
                                     : "mouse record " + std::to_string(i) + " (" +
                                           (record.kind == kMouseArea
                                                ? DescribeArea(record, i)
                                                : "kind " + std::to_string(record.kind)) +
                                           ")";
    c.mouseRecords.AddRecord(&record, kMouseRectLayout, WriterSet{}, what);
  }
}

}  // namespace bench
