// What the host holds of a loaded gauge and of a named variable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/module/module_library.h"
#include "bench/module/module_reader.h"
#include "frame/records.h"

namespace bench {

enum class GaugeState {
  kLoaded,       // loaded; not installed (never, or killed since)
  kInstalled,    // installed, not yet initialized since that install
  kInitialized,  // initialized since the last install
};

// What the host took for an element at its last evaluation.
struct ElementValue {
  double value[2] = {0.0, 0.0};  // one value, or x and y of a moving element
  bool evaluated = false;
};

// The record behind the root's image-record field, one per gauge.
struct ImageRecord {
  uint32_t magic = 0x474d4952;  // "RIMG"
  uint32_t placement[15] = {};  // MouseListInstall receives this address
};

struct Gauge {
  std::string name;
  std::unique_ptr<ModuleLibrary> library;
  ModuleReader reader;  // the host's only way to the module's records
  LinkageRecord* linkage = nullptr;
  ImportEntry* imports = nullptr;   // the module's `ImportTable`
  ImportEntry* hostSlot = nullptr;  // its entry 0x0F
  GaugeHeader* header = nullptr;
  StaticElement* root = nullptr;
  std::vector<ElementHeader*> elements;  // 0 the root, then its children in order
  std::vector<ElementValue> values;      // parallel to elements
  GaugeState state = GaugeState::kLoaded;
  MouseRect* mouseList = nullptr;        // as installed
  std::vector<const MouseRect*> areas;   // its click areas, in list order
  bool mouseRegistered = false;
  ImageRecord imageRecord;
  // What reached the host's element-list install and generate operations.
  uint32_t installValue = 0;
  uint32_t generateValue = 0;

  bool hidden(size_t element) const {
    return (elements[element]->imageFlags & ImageHidden) != 0;
  }
};

// A name in the host's table of named variables.
struct NamedVar {
  std::string name;
  void* storage = nullptr;
  int32_t typeCode = 0;
  Gauge* owner = nullptr;  // null for a variable of a gauge outside the panel
  std::unique_ptr<int32_t> externalCell;  // storage of such a variable

  int32_t Read() const { return *static_cast<const int32_t*>(storage); }
};

}  // namespace bench
