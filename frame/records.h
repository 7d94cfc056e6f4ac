// The records a gauge module shares with the host.
//
// Every record here is static data of the module, laid out at build time,
// read by the host in place and patched by it in the fields that say so.
// The layout is the host's: little-endian, packed to 4-byte boundaries, so a
// double may sit at an offset that is not a multiple of 8. Offsets in the
// comments are those of the 32-bit host. A native build with wider addresses
// keeps the fields and their order but aligns them naturally, so that no
// pointer or double is ever read from a misaligned address. Reserved fields
// are 0 in the module and belong to the host: gauge code never touches them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/layout.h"
#include "frame/platform.h"

#if GAUGE_ADDRESSES_ARE_32_BIT
#pragma pack(push, 4)
#endif

struct GaugeHeader;
struct ModuleVar;
struct ElementHeader;
struct StaticElement;
struct MouseRect;

// ---------------------------------------------------------------------------
// Routines the host calls in the module.

using ModuleRoutine = void(GAUGE_CALL*)();                 // module init, deinit
using QueryRoutine = uint32_t(GAUGE_CALL*)();              // forwards the host's answer
using ValueRoutine = void(GAUGE_CALL*)(uint32_t value);     // install, generate
using GaugeRoutine = void(GAUGE_CALL*)();                  // initialize, update, draw, kill
// An element callback gets the element's source, which the host has just
// refreshed from its token; its result is the element's value.
using ElementCallback = double(GAUGE_CALL*)(ModuleVar* source);
// A mouse handler: neither argument is read by any gauge; it returns 0.
using MouseHandler = int32_t(GAUGE_CALL*)(void* point, uint32_t mouseFlags);

// ---------------------------------------------------------------------------
// Exported records.

// `Linkage` (32 bytes): how the host finds the module's one gauge.
struct LinkageRecord {
  int32_t moduleId;            // 0: 0x13, the host's number for this kind of module
  ModuleRoutine moduleInit;    // 4: no arguments, no effect
  ModuleRoutine moduleDeinit;  // 8: no arguments, no effect
  uint32_t reserved[3];        // 12..20
  GaugeHeader* gauges[2];      // 24: the one header; 28: null, ending the list
};

inline constexpr RecordField kLinkageFields[] = {
    GAUGE_FIELD(LinkageRecord, moduleId, 0, kHex, kNobody),
    GAUGE_FIELD(LinkageRecord, moduleInit, 4, kAddress, kNobody),
    GAUGE_FIELD(LinkageRecord, moduleDeinit, 8, kAddress, kNobody),
    GAUGE_FIELD(LinkageRecord, reserved, 12, kHex, kNobody),
    GAUGE_FIELD(LinkageRecord, gauges, 24, kAddress, kNobody),
};
inline constexpr RecordLayout kLinkageLayout{"Linkage", sizeof(LinkageRecord), 32, kLinkageFields};
static_assert(MisplacedField(kLinkageLayout) == -1);

// `ImportTable` entry (8 bytes); the table is a list ended by id 0.
struct ImportEntry {
  int32_t id;      // 0x0F for the host's operation table
  void* address;   // 0 in the module; the host stores its `HostTable` here
};

inline constexpr RecordField kImportEntryFields[] = {
    GAUGE_FIELD(ImportEntry, id, 0, kHex, kNobody),
    GAUGE_FIELD(ImportEntry, address, 4, kAddress, kHostAtLoad),
};
inline constexpr RecordLayout kImportEntryLayout{"ImportTable entry", sizeof(ImportEntry), 8,
                                                 kImportEntryFields};
static_assert(MisplacedField(kImportEntryLayout) == -1);

enum : int32_t {
  kLinkageModuleId = 0x13,
  kHostTableImportId = 0x0F,
  kGaugeHeaderVersion = 610,
};

// `GaugeHeader` (88 bytes): the gauge's name, its tree and its routines.
struct GaugeHeader {
  int32_t version;                // 0: 610
  const char* name;               // 4: zero-terminated ASCII
  StaticElement** elementList;    // 8: a cell holding the root; only this cell is read
  QueryRoutine query;             // 12
  ValueRoutine install;           // 16: the value goes on to ElementListInstall
  GaugeRoutine initialize;        // 20
  GaugeRoutine update;            // 24
  ValueRoutine generate;          // 28: the value goes on to ElementListGenerate
  GaugeRoutine draw;              // 32
  GaugeRoutine kill;              // 36
  uint32_t reserved40;            // 40
  int32_t defaultSize;            // 44: the host's unit; stored, never used here
  uint32_t reserved48[10];        // 48..84
};

inline constexpr RecordField kGaugeHeaderFields[] = {
    GAUGE_FIELD(GaugeHeader, version, 0, kSigned, kNobody),
    GAUGE_FIELD(GaugeHeader, name, 4, kAddress, kNobody),
    GAUGE_FIELD(GaugeHeader, elementList, 8, kAddress, kNobody),
    GAUGE_FIELD(GaugeHeader, query, 12, kAddress, kNobody),
    GAUGE_FIELD(GaugeHeader, install, 16, kAddress, kNobody),
    GAUGE_FIELD(GaugeHeader, initialize, 20, kAddress, kNobody),
    GAUGE_FIELD(GaugeHeader, update, 24, kAddress, kNobody),
    GAUGE_FIELD(GaugeHeader, generate, 28, kAddress, kNobody),
    GAUGE_FIELD(GaugeHeader, draw, 32, kAddress, kNobody),
    GAUGE_FIELD(GaugeHeader, kill, 36, kAddress, kNobody),
    GAUGE_FIELD(GaugeHeader, reserved40, 40, kHex, kNobody),
    GAUGE_FIELD(GaugeHeader, defaultSize, 44, kSigned, kNobody),
    GAUGE_FIELD(GaugeHeader, reserved48, 48, kHex, kNobody),
};
inline constexpr RecordLayout kGaugeHeaderLayout{"the gauge header", sizeof(GaugeHeader), 88,
                                                 kGaugeHeaderFields};
static_assert(MisplacedField(kGaugeHeaderLayout) == -1);

// ---------------------------------------------------------------------------
// Display elements.

enum ElementKind : int32_t {
  kStaticElement = 0,
  kNeedleElement = 1,
  kIconElement = 4,
  kMovingElement = 5,
};

// Image flag bit 30: while set, the host does not draw the element. The only
// bit gauge code changes at run time; all other bits go to the host as stored.
constexpr uint32_t ImageHidden = 0x40000000u;

// `ModuleVar` (28 bytes): a value the host supplies, from a host variable
// named by its token or through a bound named variable.
struct ModuleVar {
  int32_t token;         // 0: host variable number; 0 names none
  void* pointer;         // 4: 0 in the module; BindNamedVar stores the storage address
  uint32_t reserved8;    // 8
  double value;          // 12: LookUpVar (and each evaluation) refreshes it from the token
  uint32_t reserved20[2];  // 20..24
};

inline constexpr RecordField kModuleVarFields[] = {
    GAUGE_FIELD(ModuleVar, token, 0, kSigned, kNobody),
    GAUGE_FIELD(ModuleVar, pointer, 4, kAddress, kHostAtBind),
    GAUGE_FIELD(ModuleVar, reserved8, 8, kHex, kNobody),
    GAUGE_FIELD(ModuleVar, value, 12, kReal, kHostAndCallback),
    GAUGE_FIELD(ModuleVar, reserved20, 20, kHex, kNobody),
};
inline constexpr RecordLayout kModuleVarLayout{"ModuleVar", sizeof(ModuleVar), 28, kModuleVarFields};
static_assert(MisplacedField(kModuleVarLayout) == -1);

// `FailureRecord`: a list of these ends with a (0, 0) record. Only the host reads them.
struct FailureRecord {
  int32_t system;
  int32_t action;
};

inline constexpr RecordField kFailureRecordFields[] = {
    GAUGE_FIELD(FailureRecord, system, 0, kSigned, kNobody),
    GAUGE_FIELD(FailureRecord, action, 4, kSigned, kNobody),
};
inline constexpr RecordLayout kFailureRecordLayout{"FailureRecord", sizeof(FailureRecord), 8,
                                                   kFailureRecordFields};
static_assert(MisplacedField(kFailureRecordLayout) == -1);

// The first 60 bytes of every element record.
struct ElementHeader {
  int32_t kind;                // 0: ElementKind
  int32_t resourceId;          // 4: the (first) bitmap's resource number
  int32_t positionX;           // 8: face pixels from the left edge
  int32_t positionY;           // 12: face pixels from the top edge
  uint32_t reserved16[2];      // 16, 20
  int32_t offsetX;             // 24: the bitmap point placed at the position;
  int32_t offsetY;             // 28:   a needle turns about it
  GaugeHeader* gauge;          // 32: the gauge's header, in every element
  uint32_t reserved36;         // 36
  ElementHeader** children;    // 40: null-terminated list, or 0
  FailureRecord* failures;     // 44: the gauge's failure list, or 0
  uint32_t imageFlags;         // 48: gauge code changes ImageHidden only
  uint32_t reserved52[2];      // 52, 56
};

inline constexpr RecordField kElementHeaderFields[] = {
    GAUGE_FIELD(ElementHeader, kind, 0, kSigned, kNobody),
    GAUGE_FIELD(ElementHeader, resourceId, 4, kSigned, kNobody),
    GAUGE_FIELD(ElementHeader, positionX, 8, kSigned, kNobody),
    GAUGE_FIELD(ElementHeader, positionY, 12, kSigned, kNobody),
    GAUGE_FIELD(ElementHeader, reserved16, 16, kHex, kNobody),
    GAUGE_FIELD(ElementHeader, offsetX, 24, kSigned, kNobody),
    GAUGE_FIELD(ElementHeader, offsetY, 28, kSigned, kNobody),
    GAUGE_FIELD(ElementHeader, gauge, 32, kAddress, kNobody),
    GAUGE_FIELD(ElementHeader, reserved36, 36, kHex, kNobody),
    GAUGE_FIELD(ElementHeader, children, 40, kAddress, kNobody),
    GAUGE_FIELD(ElementHeader, failures, 44, kAddress, kNobody),
    GAUGE_GAUGE_BITS(ElementHeader, imageFlags, 48, ImageHidden),
    GAUGE_FIELD(ElementHeader, reserved52, 52, kHex, kNobody),
};
inline constexpr RecordLayout kElementHeaderLayout{"ElementHeader", sizeof(ElementHeader), 60,
                                                   kElementHeaderFields};
static_assert(MisplacedField(kElementHeaderLayout) == -1);

// The common header of an element record; its fields are the element's own.
#define GAUGE_ELEMENT_HEADER(Record)                                                         \
  RecordField {                                                                                \
    "", offsetof(Record, header), sizeof(ElementHeader), 0, 60, FieldForm::kRecord,            \
        FieldWriter::kNobody, 0, &kElementHeaderLayout                                         \
  }

// `StaticElement` (kind 0, 80 bytes): a fixed bitmap; the root of every tree.
struct StaticElement {
  ElementHeader header;
  void* imageRecord;           // 60: 0 in the module; ElementListInstall stores a host address
  uint32_t reserved64[4];      // 64..76
};

inline constexpr RecordField kStaticElementFields[] = {
    GAUGE_ELEMENT_HEADER(StaticElement),
    GAUGE_FIELD(StaticElement, imageRecord, 60, kAddress, kHostAtInstall),
    GAUGE_FIELD(StaticElement, reserved64, 64, kHex, kNobody),
};
inline constexpr RecordLayout kStaticElementLayout{"StaticElement", sizeof(StaticElement), 80,
                                                   kStaticElementFields};
static_assert(MisplacedField(kStaticElementLayout) == -1);

// `IconElement` (kind 4, 132 bytes): the k-th of several bitmaps, by value.
struct IconElement {
  ElementHeader header;
  ModuleVar source;            // 60
  ElementCallback callback;    // 88: or 0; then the value is the source's
  uint32_t reserved92[5];      // 92..108
  int32_t imageCount;          // 112: bitmaps at the resource id plus 3k
  uint32_t reserved116[4];     // 116..128
};

inline constexpr RecordField kIconElementFields[] = {
    GAUGE_ELEMENT_HEADER(IconElement),
    GAUGE_RECORD_FIELD(IconElement, source, 60, kModuleVarLayout),
    GAUGE_FIELD(IconElement, callback, 88, kAddress, kNobody),
    GAUGE_FIELD(IconElement, reserved92, 92, kHex, kNobody),
    GAUGE_FIELD(IconElement, imageCount, 112, kSigned, kNobody),
    GAUGE_FIELD(IconElement, reserved116, 116, kHex, kNobody),
};
inline constexpr RecordLayout kIconElementLayout{"IconElement", sizeof(IconElement), 132,
                                                 kIconElementFields};
static_assert(MisplacedField(kIconElementLayout) == -1);

// Needle table entry (24 bytes); tables are in ascending order of value.
struct NeedlePoint {
  int32_t x;                   // 0: a point on the face
  int32_t y;                   // 4
  double value;                // 8: the value at which the needle points there
  uint32_t reserved16[2];      // 16
};

inline constexpr RecordField kNeedlePointFields[] = {
    GAUGE_FIELD(NeedlePoint, x, 0, kSigned, kNobody),
    GAUGE_FIELD(NeedlePoint, y, 4, kSigned, kNobody),
    GAUGE_FIELD(NeedlePoint, value, 8, kReal, kNobody),
    GAUGE_FIELD(NeedlePoint, reserved16, 16, kHex, kNobody),
};
inline constexpr RecordLayout kNeedlePointLayout{"needle table entry", sizeof(NeedlePoint), 24,
                                                 kNeedlePointFields};
static_assert(MisplacedField(kNeedlePointLayout) == -1);

// `NeedleElement` (kind 1, 224 bytes): a bitmap turned about its offset point,
// which sits at the position, towards the table point of the value.
struct NeedleElement {
  ElementHeader header;
  ModuleVar source;            // 60
  ElementCallback callback;    // 88
  uint32_t reserved92[3];      // 92..100
  int32_t referenceX;          // 104
  int32_t referenceY;          // 108
  NeedlePoint* table;          // 112: or 0
  int32_t tableCount;          // 116: 0 without a table
  uint32_t reserved120[26];    // 120..220
};

inline constexpr RecordField kNeedleElementFields[] = {
    GAUGE_ELEMENT_HEADER(NeedleElement),
    GAUGE_RECORD_FIELD(NeedleElement, source, 60, kModuleVarLayout),
    GAUGE_FIELD(NeedleElement, callback, 88, kAddress, kNobody),
    GAUGE_FIELD(NeedleElement, reserved92, 92, kHex, kNobody),
    GAUGE_FIELD(NeedleElement, referenceX, 104, kSigned, kNobody),
    GAUGE_FIELD(NeedleElement, referenceY, 108, kSigned, kNobody),
    GAUGE_FIELD(NeedleElement, table, 112, kAddress, kNobody),
    GAUGE_FIELD(NeedleElement, tableCount, 116, kSigned, kNobody),
    GAUGE_FIELD(NeedleElement, reserved120, 120, kHex, kNobody),
};
inline constexpr RecordLayout kNeedleElementLayout{"NeedleElement", sizeof(NeedleElement), 224,
                                                   kNeedleElementFields};
static_assert(MisplacedField(kNeedleElementLayout) == -1);

// `MovingElement` (kind 5, 244 bytes): a bitmap shifted by one value per axis.
struct MovingElement {
  ElementHeader header;
  ModuleVar xSource;           // 60
  ElementCallback xCallback;   // 88
  double xMinimum;             // 92
  double xMaximum;             // 100: equal to the minimum: no movement on x
  uint32_t reserved108;        // 108
  ModuleVar ySource;           // 112
  ElementCallback yCallback;   // 140
  double yMinimum;             // 144
  double yMaximum;             // 152
  uint32_t reserved160[21];    // 160..240
};

inline constexpr RecordField kMovingElementFields[] = {
    GAUGE_ELEMENT_HEADER(MovingElement),
    GAUGE_RECORD_FIELD(MovingElement, xSource, 60, kModuleVarLayout),
    GAUGE_FIELD(MovingElement, xCallback, 88, kAddress, kNobody),
    GAUGE_FIELD(MovingElement, xMinimum, 92, kReal, kNobody),
    GAUGE_FIELD(MovingElement, xMaximum, 100, kReal, kNobody),
    GAUGE_FIELD(MovingElement, reserved108, 108, kHex, kNobody),
    GAUGE_RECORD_FIELD(MovingElement, ySource, 112, kModuleVarLayout),
    GAUGE_FIELD(MovingElement, yCallback, 140, kAddress, kNobody),
    GAUGE_FIELD(MovingElement, yMinimum, 144, kReal, kNobody),
    GAUGE_FIELD(MovingElement, yMaximum, 152, kReal, kNobody),
    GAUGE_FIELD(MovingElement, reserved160, 160, kHex, kNobody),
};
inline constexpr RecordLayout kMovingElementLayout{"MovingElement", sizeof(MovingElement), 244,
                                                   kMovingElementFields};
static_assert(MisplacedField(kMovingElementLayout) == -1);

// ---------------------------------------------------------------------------
// Mouse areas.

enum MouseRectKind : int32_t {
  kMouseEnd = 0,       // ends the list
  kMouseParent = 1,    // first record; names the list
  kMouseArea = 2,      // a click area
  kMouseEndParent = 3, // closes the parent
};

constexpr uint32_t kMousePushFlags = 0x20000000u;  // bit 29: push areas
constexpr uint32_t kMouseStepFlags = 0x20200000u;  // bits 29 and 21: stepping areas

// `MouseRect` (44 bytes). No gauge code reads or changes one at run time.
struct MouseRect {
  int32_t kind;                // 0: MouseRectKind
  int32_t x;                   // 4: face pixels
  int32_t y;                   // 8
  int32_t width;               // 12
  int32_t height;              // 16
  int32_t cursor;              // 20: -1 on parent and closing records
  uint32_t reserved24;         // 24
  uint32_t mouseFlags;         // 28: 0 on parent and closing records
  uint32_t reserved32;         // 32
  MouseHandler handler;        // 36: 0 on parent and closing records
  uint32_t reserved40;         // 40
};

inline constexpr RecordField kMouseRectFields[] = {
    GAUGE_FIELD(MouseRect, kind, 0, kSigned, kNobody),
    GAUGE_FIELD(MouseRect, x, 4, kSigned, kNobody),
    GAUGE_FIELD(MouseRect, y, 8, kSigned, kNobody),
    GAUGE_FIELD(MouseRect, width, 12, kSigned, kNobody),
    GAUGE_FIELD(MouseRect, height, 16, kSigned, kNobody),
    GAUGE_FIELD(MouseRect, cursor, 20, kSigned, kNobody),
    GAUGE_FIELD(MouseRect, reserved24, 24, kHex, kNobody),
    GAUGE_FIELD(MouseRect, mouseFlags, 28, kHex, kNobody),
    GAUGE_FIELD(MouseRect, reserved32, 32, kHex, kNobody),
    GAUGE_FIELD(MouseRect, handler, 36, kAddress, kNobody),
    GAUGE_FIELD(MouseRect, reserved40, 40, kHex, kNobody),
};
inline constexpr RecordLayout kMouseRectLayout{"MouseRect", sizeof(MouseRect), 44, kMouseRectFields};
static_assert(MisplacedField(kMouseRectLayout) == -1);

#if GAUGE_ADDRESSES_ARE_32_BIT
#pragma pack(pop)
#endif

// Every element record starts with the common header, in any build, so an
// element's address is its header's address.
static_assert(offsetof(StaticElement, header) == 0);
static_assert(offsetof(IconElement, header) == 0);
static_assert(offsetof(NeedleElement, header) == 0);
static_assert(offsetof(MovingElement, header) == 0);

// ---------------------------------------------------------------------------
// The host's view of an element by its kind.

// The table of an element record of that kind; null for a kind the host
// does not know.
constexpr const RecordLayout* ElementLayout(int32_t kind) {
  switch (kind) {
    case kStaticElement: return &kStaticElementLayout;
    case kNeedleElement: return &kNeedleElementLayout;
    case kIconElement: return &kIconElementLayout;
    case kMovingElement: return &kMovingElementLayout;
    default: return nullptr;
  }
}

// The size of an element record of that kind; 0 for a kind the host does not know.
constexpr size_t ElementRecordSize(int32_t kind) {
  const RecordLayout* layout = ElementLayout(kind);
  return layout != nullptr ? layout->size : 0;
}

constexpr const char* ElementKindName(int32_t kind) {
  const RecordLayout* layout = ElementLayout(kind);
  return layout != nullptr ? layout->name : "element of unknown kind";
}

// The sources an element's value comes from: its embedded ModuleVar records
// with their callback fields, in evaluation order (x before y).
struct ElementSource {
  ModuleVar* variable;
  ElementCallback* callback;  // the field: read afresh at each evaluation
  const char* name;           // "source", "xSource", "ySource"
};
struct ElementSources {
  size_t count = 0;
  ElementSource items[2] = {};
  const ElementSource* begin() const { return items; }
  const ElementSource* end() const { return items + count; }
};
// Calls `visit(variable, callbackField)` for each source of the element, in
// evaluation order; nothing for an element without one.
template <class Visit>
inline void ForEachSource(ElementHeader& element, Visit&& visit) {
  switch (element.kind) {
    case kIconElement: {
      auto& icon = reinterpret_cast<IconElement&>(element);
      visit(icon.source, icon.callback);
      break;
    }
    case kNeedleElement: {
      auto& needle = reinterpret_cast<NeedleElement&>(element);
      visit(needle.source, needle.callback);
      break;
    }
    case kMovingElement: {
      auto& moving = reinterpret_cast<MovingElement&>(element);
      visit(moving.xSource, moving.xCallback);
      visit(moving.ySource, moving.yCallback);
      break;
    }
    default:
      break;
  }
}
inline ElementSources SourcesOf(ElementHeader& element) {
  switch (element.kind) {
    case kIconElement: {
      auto& icon = reinterpret_cast<IconElement&>(element);
      return {1, {{&icon.source, &icon.callback, "source"}, {}}};
    }
    case kNeedleElement: {
      auto& needle = reinterpret_cast<NeedleElement&>(element);
      return {1, {{&needle.source, &needle.callback, "source"}, {}}};
    }
    case kMovingElement: {
      auto& moving = reinterpret_cast<MovingElement&>(element);
      return {2, {{&moving.xSource, &moving.xCallback, "xSource"},
                  {&moving.ySource, &moving.yCallback, "ySource"}}};
    }
    default:
      return {};
  }
}
