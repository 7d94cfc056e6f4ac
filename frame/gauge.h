// The module frame: what every gauge module carries.
//
// A gauge defines, at namespace scope, its header `gaugeHeader` (made with
// MakeGaugeHeader) and its mouse list `mouseList`, and a statements struct
// derived from GaugeStatements that adds its own statements at the places
// the generic routines leave for them. The frame supplies the exported
// records, the module entry routines and the seven generic routines.
#pragma once

#include "frame/host_table.h"

// Exported by name; the host stores the address of its table in entry 0.
extern "C" GAUGE_EXPORT ImportEntry ImportTable[2];
extern "C" GAUGE_EXPORT LinkageRecord Linkage;

// Defined by the gauge: its one header and its mouse list.
extern GaugeHeader gaugeHeader;
extern MouseRect mouseList[];

// The root element, read from the header's element-list cell.
inline StaticElement* Root() {
  StaticElement** cell = gaugeHeader.elementList;
  return *cell;
}

// The x87 unit. The gauge's own code (its statements in the generic
// routines, its handlers and its callbacks) computes at double precision with
// rounding to nearest, whatever the host left in the unit: a graphics layer
// may have set single precision, under which 304.8 metres times
// 3.28083989501312 would truncate to 1000 feet, not 999. The host's own code
// runs under the host's setting: every call out to the host puts the host's
// control word back for as long as the call lasts. Builds without an x87
// unit need neither.
#if defined(__i386__)
// The gauge's setting: all exceptions masked, 53 bits, rounding to nearest.
inline constexpr uint16_t kGaugeControlWord = 0x027f;
// The host's setting: the control word the host left when it last called
// into the module; valid while gauge code runs.
extern uint16_t hostControlWord;

inline uint16_t ReadControlWord() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word) : : "memory");
  return word;
}
// The memory clobber keeps loads and stores of floating values on their side.
inline void LoadControlWord(const uint16_t& word) {
  __asm__ volatile("fldcw %0" : : "m"(word) : "memory");
}
#endif

// Around every way into the gauge's code: a gauge routine, handler or callback.
class GaugeFloatScope {
 public:
#if defined(__i386__)
  GaugeFloatScope() : hosts_(ReadControlWord()), outer_(hostControlWord) {
    hostControlWord = hosts_;
    LoadControlWord(kGaugeControlWord);
  }
  ~GaugeFloatScope() {
    hostControlWord = outer_;
    LoadControlWord(hosts_);
  }

 private:
  uint16_t hosts_;  // the host's word at this way in
  uint16_t outer_;  // the host's word at the way in that this one is nested in
#else
  GaugeFloatScope() {}
#endif
  GaugeFloatScope(const GaugeFloatScope&) = delete;
  GaugeFloatScope& operator=(const GaugeFloatScope&) = delete;
};

// Around every way out of the gauge's code into the host's (or into the
// Windows services, which are the host's side too): the host's setting for
// the length of the call, the gauge's again afterwards. Gauge code always
// runs under the gauge's setting, so that is the one to go back to.
class HostFloatScope {
 public:
#if defined(__i386__)
  HostFloatScope() { LoadControlWord(hostControlWord); }
  ~HostFloatScope() { LoadControlWord(kGaugeControlWord); }
#else
  HostFloatScope() {}
#endif
  HostFloatScope(const HostFloatScope&) = delete;
  HostFloatScope& operator=(const HostFloatScope&) = delete;
};

// The host's operations as the gauge calls them: `Host()->SendKeyEvent(...)`.
// Each call reads the table's address afresh from `ImportTable` and runs
// under the host's x87 setting.
class HostCalls {
 public:
  uint32_t ElementListQuery(StaticElement* root) const {
    HostFloatScope host;
    return Table()->ElementListQuery(root);
  }
  void ElementListInstall(StaticElement* root, uint32_t installValue) const {
    HostFloatScope host;
    Table()->ElementListInstall(root, installValue);
  }
  void ElementListInitialize(StaticElement* root) const {
    HostFloatScope host;
    Table()->ElementListInitialize(root);
  }
  void ElementListUpdate(StaticElement* root) const {
    HostFloatScope host;
    Table()->ElementListUpdate(root);
  }
  void ElementListGenerate(StaticElement* root, uint32_t generateValue) const {
    HostFloatScope host;
    Table()->ElementListGenerate(root, generateValue);
  }
  void ElementListDraw(StaticElement* root) const {
    HostFloatScope host;
    Table()->ElementListDraw(root);
  }
  void ElementListKill(StaticElement* root) const {
    HostFloatScope host;
    Table()->ElementListKill(root);
  }
  void MouseListInstall(MouseRect* list, GaugeHeader* header, void* placement) const {
    HostFloatScope host;
    Table()->MouseListInstall(list, header, placement);
  }
  void MouseListRegister(MouseRect* list, GaugeHeader* header) const {
    HostFloatScope host;
    Table()->MouseListRegister(list, header);
  }
  void MouseListUnregister(MouseRect* list, GaugeHeader* header) const {
    HostFloatScope host;
    Table()->MouseListUnregister(list, header);
  }
  void SendKeyEvent(uint32_t eventId, int32_t value) const {
    HostFloatScope host;
    Table()->SendKeyEvent(eventId, value);
  }
  void RegisterNamedVar(void* storage, int32_t typeCode, const char* name) const {
    HostFloatScope host;
    Table()->RegisterNamedVar(storage, typeCode, name);
  }
  void BindNamedVar(ModuleVar* variable, const char* name) const {
    HostFloatScope host;
    Table()->BindNamedVar(variable, name);
  }
  void LookUpVar(ModuleVar* variable) const {
    HostFloatScope host;
    Table()->LookUpVar(variable);
  }
  void UnregisterNamedVar(const char* name) const {
    HostFloatScope host;
    Table()->UnregisterNamedVar(name);
  }

 private:
  static HostTable* Table() { return static_cast<HostTable*>(ImportTable[0].address); }
};

inline const HostCalls* Host() {
  static constexpr HostCalls calls;
  return &calls;
}

// The routine the host calls for a click area: it runs the gauge's handler
// body and returns 0, as every handler must. Neither argument is read.
template <void (*Body)()>
int32_t GAUGE_CALL OnClick(void*, uint32_t) {
  GaugeFloatScope scope;
  Body();
  return 0;
}

// The routine the host calls for an element's callback.
template <double (*Body)(ModuleVar* source)>
double GAUGE_CALL OnEvaluate(ModuleVar* source) {
  GaugeFloatScope scope;
  return Body(source);
}

// A gauge's own statements; each gauge hides the ones it adds.
struct GaugeStatements {
  static void AfterInstall() {}
  static void BeforeInitialize() {}
  static void AfterInitialize() {}
  static void BeforeUpdate() {}
  static void AfterUpdate() {}
  static void BeforeKill() {}
  static void AfterKill() {}
  // A gauge whose kill hands back its mouse list before its elements.
  static constexpr bool kUnregisterMouseFirst = false;
};

// The seven generic routines, with the gauge's statements in their places.
template <class Statements>
struct GaugeRoutines {
  static uint32_t GAUGE_CALL Query() {
    GaugeFloatScope scope;
    return Host()->ElementListQuery(Root());
  }

  static void GAUGE_CALL Install(uint32_t installValue) {
    GaugeFloatScope scope;
    Host()->ElementListInstall(Root(), installValue);
    // The host has just filled the root's image record; the mouse list goes
    // in at that address plus 4.
    uintptr_t imageRecord = reinterpret_cast<uintptr_t>(Root()->imageRecord);
    Host()->MouseListInstall(mouseList, &gaugeHeader, reinterpret_cast<void*>(imageRecord + 4));
    Host()->MouseListRegister(mouseList, &gaugeHeader);
    Statements::AfterInstall();
  }

  static void GAUGE_CALL Initialize() {
    GaugeFloatScope scope;
    Statements::BeforeInitialize();
    Host()->ElementListInitialize(Root());
    Statements::AfterInitialize();
  }

  static void GAUGE_CALL Update() {
    GaugeFloatScope scope;
    Statements::BeforeUpdate();
    Host()->ElementListUpdate(Root());
    Statements::AfterUpdate();
  }

  static void GAUGE_CALL Generate(uint32_t generateValue) {
    GaugeFloatScope scope;
    Host()->ElementListGenerate(Root(), generateValue);
  }

  static void GAUGE_CALL Draw() {
    GaugeFloatScope scope;
    Host()->ElementListDraw(Root());
  }

  static void GAUGE_CALL Kill() {
    GaugeFloatScope scope;
    Statements::BeforeKill();
    if constexpr (Statements::kUnregisterMouseFirst) {
      Host()->MouseListUnregister(mouseList, &gaugeHeader);
      Host()->ElementListKill(Root());
    } else {
      Host()->ElementListKill(Root());
      Host()->MouseListUnregister(mouseList, &gaugeHeader);
    }
    Statements::AfterKill();
  }
};

template <class Statements>
constexpr GaugeHeader MakeGaugeHeader(const char* name, StaticElement** elementList,
                                      int32_t defaultSize) {
  using R = GaugeRoutines<Statements>;
  return GaugeHeader{
      .version = kGaugeHeaderVersion,
      .name = name,
      .elementList = elementList,
      .query = &R::Query,
      .install = &R::Install,
      .initialize = &R::Initialize,
      .update = &R::Update,
      .generate = &R::Generate,
      .draw = &R::Draw,
      .kill = &R::Kill,
      .reserved40 = 0,
      .defaultSize = defaultSize,
      .reserved48 = {},
  };
}
