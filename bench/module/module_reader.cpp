/*
 * Follows the records a gauge module exports: Linkage, its first gauge header, that header's
 * element-list cell, the root element and the root's child list. Each address is checked against
 * the module's ModuleImage before anything is read through it. Open stops at the requested Depth
 * or at the first failure. It fills ModuleRecords with what it reached, plus an error saying where
 * it stopped. The list readers bound every walk by a length cap and by the image. An empty image
 * accepts every address.
 */
#include "bench/module/module_reader.h"

#include "base/format.h"
#include "bench/module/module_library.h"

namespace bench {

using base::Address;

// With an empty image, meaning the loader told nothing, every address passes. Otherwise the image
// decides. The same rule applies to the two checks below.
bool ModuleReader::Holds(const void* address, size_t bytes) const {
  return image_.empty() || image_.HoldsData(address, bytes);
}

bool ModuleReader::HoldsWritable(const void* address, size_t bytes) const {
  return image_.empty() || image_.HoldsWritable(address, bytes);
}

bool ModuleReader::HoldsCode(const void* address) const {
  return image_.empty() || image_.HoldsCode(address);
}

// A null pointer gives nullopt. With no image, the name's length is found by its zero without a
// bound. Otherwise the name and its zero must lie in one segment within kMaxNameLength characters.
std::optional<std::string_view> ModuleReader::Name(const char* text) const {
  if (text == nullptr) return std::nullopt;
  if (image_.empty()) return std::string_view(text);
  const std::optional<size_t> length = image_.StringLength(text, kMaxNameLength);
  if (!length) return std::nullopt;
  return std::string_view(text, *length);
}

ModuleRecords ModuleReader::Open(const ModuleLibrary& library, Depth depth) const {
  ModuleRecords m;
  // Both exports are looked up before either is checked. Linkage is checked first, so a module
  // missing both reports Linkage.
  m.linkage = static_cast<LinkageRecord*>(library.Symbol("Linkage"));
  m.imports = static_cast<ImportEntry*>(library.Symbol("ImportTable"));
  if (m.linkage == nullptr || !HoldsRecord(m.linkage)) {
    m.error = m.linkage == nullptr ? "the module does not export Linkage"
                                   : "Linkage does not lie in the module's data";
    return m;
  }
  if (m.imports == nullptr || !HoldsRecord(m.imports)) {
    m.error = m.imports == nullptr ? "the module does not export ImportTable"
                                   : "ImportTable does not lie in the module's data";
    return m;
  }
  // Each depth returns right after its last record. Fields beyond that depth keep their defaults.
  if (depth == Depth::kExports) return m;

  // Only the first entry of the gauge list is followed.
  GaugeHeader* header = m.linkage->gauges[0];
  if (header == nullptr || !HoldsRecord(header)) {
    m.error = header == nullptr ? "Linkage names no gauge header"
                                : "the gauge header that Linkage names (" + Address(header) +
                                      ") does not lie in the module's data";
    return m;
  }
  m.header = header;
  if (depth == Depth::kHeader) return m;

  // elementList points to a cell that holds the root element's address. The cell is checked before
  // it is dereferenced.
  StaticElement** cell = header->elementList;
  if (cell == nullptr || !HoldsRecord(cell)) {
    m.error = cell == nullptr ? "the gauge header has no element-list cell"
                              : "the gauge header's element-list cell (" + Address(cell) +
                                    ") does not lie in the module's data";
    return m;
  }
  m.cell = cell;
  // A null root and a root outside the module get separate messages.
  if (*cell == nullptr) {
    m.error = "the gauge header names no root element: its element-list cell is null";
    return m;
  }
  if (!HoldsRecord(*cell)) {
    m.error = "the root element (" + Address(*cell) + ") does not lie in the module's data";
    return m;
  }
  m.root = *cell;
  if (depth == Depth::kRoot) return m;
  ReadTree(m);
  return m;
}

// Expects m.root to be set and inside the module, as Open ensures at Depth::kRoot. elements is
// cleared first, so calling this again does not duplicate entries.
void ModuleReader::ReadTree(ModuleRecords& m) const {
  m.elements.clear();
  StaticElement* root = m.root;
  if (root->header.kind != kStaticElement) {
    m.error = "the root element is of kind " + std::to_string(root->header.kind) +
              ", not a StaticElement (0)";
    return;
  }
  // The root comes first in elements, so child i ends up at index i + 1. That is why the messages
  // number children from 1.
  m.elements.push_back(&root->header);
  ElementHeader** children = root->header.children;
  if (children == nullptr) return;
  for (size_t i = 0;; ++i) {
    if (i == kMaxListLength) {
      m.error = "the root's child list is not ended by a null entry within " +
                std::to_string(kMaxListLength) + " entries";
      return;
    }
    // The slot is checked before children[i] is read. The walk also stops at kMaxListLength
    // entries.
    if (!Holds(&children[i], sizeof(ElementHeader*))) {
      m.error = "the root's child list runs out of the module's data after " +
                std::to_string(i) + " entries without a null entry";
      return;
    }
    ElementHeader* child = children[i];
    if (child == nullptr) return;
    if (!HoldsRecord(child)) {
      m.error = "the root's child list is not ended by a null entry: entry " +
                std::to_string(i + 1) + " (" + Address(child) +
                ") is not the address of an element in the module";
      return;
    }
    // HoldsRecord covered only the common header. The full record, whose size depends on the kind,
    // is checked next, and a size of 0 marks an unknown kind.
    const size_t size = ElementRecordSize(child->kind);
    if (size == 0) {
      m.error = "element " + std::to_string(i + 1) + " is of unknown kind " +
                std::to_string(child->kind);
      return;
    }
    if (!Holds(child, size)) {
      m.error = DescribeElement(*child, i + 1) + " runs past the end of the module's data";
      return;
    }
    m.elements.push_back(child);
  }
}

// Stops at an entry with id 0, at kMaxShortList entries, or at the first entry outside the module.
// The end entry itself is excluded. For example, ids 5, 7, 0 give {first, 2} with ended true. Only
// the zero entry sets ended.
EndedList<ImportEntry> ModuleReader::Imports(ImportEntry* first) const {
  size_t n = 0;
  while (n < kMaxShortList && HoldsRecord(&first[n])) {
    if (first[n].id == 0) return {{first, n}, true};
    ++n;
  }
  return {{first, n}, false};
}

// Searches the entries read, whether or not the list was properly ended. Returns null when no
// entry carries kHostTableImportId.
ImportEntry* ModuleReader::HostSlot(ImportEntry* first) const {
  for (ImportEntry& entry : Imports(first).records) {
    if (entry.id == kHostTableImportId) return &entry;
  }
  return nullptr;
}

// The end record is the one whose system and action are both zero.
EndedList<const FailureRecord> ModuleReader::Failures(const FailureRecord* first) const {
  size_t n = 0;
  while (n < kMaxShortList && HoldsRecord(&first[n])) {
    if (first[n].system == 0 && first[n].action == 0) return {{first, n}, true};
    ++n;
  }
  return {{first, n}, false};
}

// Returns an empty span when there is no table or when the table is at fault, so callers never
// need to check for a fault first.
std::span<const NeedlePoint> ModuleReader::NeedleTable(const NeedleElement& needle) const {
  if (NeedleTableFault(needle) || needle.table == nullptr || needle.tableCount <= 0) return {};
  return {needle.table, static_cast<size_t>(needle.tableCount)};
}

// A null table or a count of zero or less means no table, which is not a fault. The count is
// capped before it is multiplied, so the byte size cannot overflow.
std::optional<std::string> ModuleReader::NeedleTableFault(const NeedleElement& needle) const {
  if (needle.table == nullptr || needle.tableCount <= 0) return std::nullopt;
  const size_t count = static_cast<size_t>(needle.tableCount);
  if (count > kMaxListLength || !Holds(needle.table, count * sizeof(NeedlePoint))) {
    return "its needle table (" + std::to_string(count) + " entries at " +
           Address(needle.table) + ") does not lie in the module's data";
  }
  return std::nullopt;
}

// The expected shape is a parent record (1), any number of area records, an end-of-parent record
// (3) and an end record (0). Each record's kind is read only after read() has checked it and
// appended it to out.records.
MouseList ModuleReader::ReadMouseList(MouseRect* list) const {
  // Nothing past the first record out of shape is read.
  MouseList out;
  auto read = [&](size_t i) {
    if (HoldsRecord(&list[i])) {
      out.records.push_back(&list[i]);
      return true;
    }
    out.error = i == 0 ? "the mouse list at " + Address(list) + " does not lie in the module's data"
                       : "the mouse list runs out of the module's data after " + std::to_string(i) +
                             " records, before its end record (kind 0)";
    return false;
  };
  if (!read(0)) return out;
  if (list[0].kind != kMouseParent) {
    out.error = "the mouse list starts with a record of kind " + std::to_string(list[0].kind) +
                ", not a parent record (kind 1)";
    return out;
  }
  size_t i = 1;
  for (;; ++i) {
    if (i == kMaxListLength) {
      out.error = "the mouse list holds more than " + std::to_string(kMaxListLength) +
                  " click areas";
      return out;
    }
    if (!read(i)) return out;
    // The loop leaves with i at the first record that is not an area. For example, a parent, two
    // areas and then an end-of-parent give i = 3 and 2 click areas.
    if (list[i].kind != kMouseArea) break;
    out.areas.push_back(&list[i]);
  }
  if (list[i].kind != kMouseEndParent) {
    out.error = "the mouse list is not closed: its " + std::to_string(i - 1) +
                " click areas are followed by a record of kind " + std::to_string(list[i].kind) +
                ", not an end-of-parent record (kind 3)";
    return out;
  }
  if (!read(i + 1)) return out;
  if (list[i + 1].kind != kMouseEnd) {
    out.error = "the mouse list is not ended: its end-of-parent record is followed by a record "
                "of kind " + std::to_string(list[i + 1].kind) + ", not an end record (kind 0)";
  }
  // out.records holds every record read, including the parent and end records. out.areas holds
  // only the area records.
  return out;
}

// index follows the numbering in the reader's messages, where the root is element 0.
std::string DescribeElement(const ElementHeader& element, size_t index) {
  return "element " + std::to_string(index) + " (" + ElementKindName(element.kind) +
         ", bitmap " + std::to_string(element.resourceId) + ")";
}

// n is the caller's numbering of the click area; the box is printed as x, y, then width x height.
std::string DescribeArea(const MouseRect& area, size_t n) {
  return "click area " + std::to_string(n) + " (box " + std::to_string(area.x) + ", " +
         std::to_string(area.y) + ", " + std::to_string(area.width) + " x " +
         std::to_string(area.height) + ")";
}

}  // namespace bench
