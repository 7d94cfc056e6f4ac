// The only code that follows a module's addresses. A module hands the host
// addresses in its records (the gauge header, the element-list cell, the
// child list, failure lists, needle tables, the mouse list, names); before
// any of them is followed, the module's image is asked whether it lies inside
// the module, so that a broken module is reported, never a crash of the
// bench. The host, the renderer, the contract checks and the validator read
// a module only through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/module/module_image.h"
#include "frame/records.h"

namespace bench {

class ModuleLibrary;

// The longest list the bench follows: child lists and mouse lists.
inline constexpr size_t kMaxListLength = 4096;
// The longest ImportTable and failure list it follows.
inline constexpr size_t kMaxShortList = 64;
// The longest name it reads.
inline constexpr size_t kMaxNameLength = 255;

// The exported records and the gauge's tree, as far as they could be followed.
struct ModuleRecords {
  LinkageRecord* linkage = nullptr;
  ImportEntry* imports = nullptr;
  GaugeHeader* header = nullptr;
  StaticElement** cell = nullptr;  // the header's element-list cell
  StaticElement* root = nullptr;
  std::vector<ElementHeader*> elements;  // 0 the root, then its children in order
  std::string error;  // the first record that could not be followed; empty when all could
};

// The mouse list from its parent record to its end record, followed as far
// as it keeps its shape: a parent record, click areas, an end-of-parent
// record and an end record.
struct MouseList {
  std::vector<MouseRect*> records;  // parent, areas, end of parent, end: as far as read
  std::vector<MouseRect*> areas;    // the click areas, in list order
  std::string error;                // the first record out of shape
};

// A list of fixed records ended by an end record, as far as it lies in the module.
template <class Record>
struct EndedList {
  std::span<Record> records;  // the records before the end record
  bool ended = false;         // the end record follows them inside the module
};

class ModuleReader {
 public:
  ModuleReader() = default;
  // An image that tells nothing (empty) lets every address pass: the host
  // then trusts the module, as it must where the loader says nothing.
  explicit ModuleReader(ModuleImage image) : image_(std::move(image)) {}

  const ModuleImage& image() const { return image_; }

  // `bytes` at `address` lie inside the module (in its static data, for
  // HoldsWritable), so the host may read them (and write them).
  bool Holds(const void* address, size_t bytes) const;
  bool HoldsWritable(const void* address, size_t bytes) const;
  // A routine address inside the module's code.
  bool HoldsCode(const void* address) const;
  template <class Record>
  bool HoldsRecord(const Record* record) const {
    return Holds(record, sizeof(Record));
  }

  // The zero-terminated name at `text` with at most kMaxNameLength
  // characters inside the module; nothing when it is not one.
  std::optional<std::string_view> Name(const char* text) const;

  // How far Open follows a module.
  enum class Depth { kExports, kHeader, kRoot, kTree };
  // Finds the exported records and follows them down to `depth`.
  ModuleRecords Open(const ModuleLibrary& library, Depth depth) const;

  // The element tree from its root: the root, then its children in order.
  // Stops with an error at the first entry that does not name an element
  // of a known kind lying whole in the module.
  void ReadTree(ModuleRecords& records) const;

  // ImportTable up to its end entry (id 0).
  EndedList<ImportEntry> Imports(ImportEntry* first) const;
  // The entry where the host puts its table (id 0x0F), or null.
  ImportEntry* HostSlot(ImportEntry* first) const;
  // A failure list up to its (0, 0) record.
  EndedList<const FailureRecord> Failures(const FailureRecord* first) const;
  // A needle's table, when the needle has one and it lies whole in the
  // module; empty otherwise.
  std::span<const NeedlePoint> NeedleTable(const NeedleElement& needle) const;
  // A needle's table as far as the reader can tell about it: the reason it
  // cannot be followed, or nothing when it can (or there is none).
  std::optional<std::string> NeedleTableFault(const NeedleElement& needle) const;
  MouseList ReadMouseList(MouseRect* list) const;

 private:
  ModuleImage image_;
};

// "element 3 (IconElement, bitmap 8195)"; 0 is the root.
std::string DescribeElement(const ElementHeader& element, size_t index);
// "click area 3 (box 60, 48, 23 x 45)"; 1 is the first area.
std::string DescribeArea(const MouseRect& area, size_t n);

}  // namespace bench
