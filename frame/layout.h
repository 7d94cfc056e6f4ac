// The record contract as data. Each record that a module shares with the
// host has a table beside its definition (records.h): every field's place in
// the 32-bit host's layout, the form its value is shown in, and who may
// change it once the module is loaded. The layout asserts, the sizes the
// host reads, the names in the validator's messages and the bytes it holds
// fixed all come from these tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/platform.h"

// How a field's value reads.
enum class FieldForm : uint8_t {
  kSigned,   // a 32-bit signed number
  kHex,      // bits, an id or reserved words: hexadecimal
  kAddress,  // an address: 4 bytes in the 32-bit host
  kReal,     // an 8-byte IEEE 754 double
  kRecord,   // an embedded record with a table of its own
};

// Who may change a field once the module is loaded.
enum class FieldWriter : uint8_t {
  kNobody,           // static data as the module was built
  kHostAtLoad,       // the host, as it loads the module (ImportTable's address)
  kHostAtInstall,    // the host, at ElementListInstall (the root's image record)
  kHostAtBind,       // the host, at BindNamedVar (a bound ModuleVar's pointer)
  kHostAndCallback,  // the host at every read of the token; the element's callback may overwrite it
  kGauge,            // gauge code at run time, and only the bits in `gaugeBits`
};

struct RecordLayout;

struct RecordField {
  const char* name;
  size_t offset;    // in this build
  size_t size;
  size_t offset32;  // in the 32-bit host's layout
  size_t size32;
  FieldForm form;
  FieldWriter writer;
  uint32_t gaugeBits = 0;                // kGauge: the bits gauge code may change
  const RecordLayout* record = nullptr;  // kRecord: the embedded record's table
};

struct RecordLayout {
  const char* name;
  size_t size;    // in this build
  size_t size32;  // in the 32-bit host's layout
  std::span<const RecordField> fields;
};

constexpr size_t FieldSize32(FieldForm form, size_t size) {
  return form == FieldForm::kAddress ? size / sizeof(void*) * 4 : size;
}

// A field of `Record`, at `offset32` in the 32-bit host's layout.
#define GAUGE_FIELD(Record, member, offset32, form, writer)                               \
  RecordField {                                                                             \
    #member, offsetof(Record, member), sizeof(Record::member), offset32,                    \
        FieldSize32(FieldForm::form, sizeof(Record::member)), FieldForm::form,               \
        FieldWriter::writer                                                                 \
  }
// Bits of a field that gauge code changes at run time; the others stay as built.
#define GAUGE_GAUGE_BITS(Record, member, offset32, bits)                                  \
  RecordField {                                                                             \
    #member, offsetof(Record, member), sizeof(Record::member), offset32,                    \
        sizeof(Record::member), FieldForm::kHex, FieldWriter::kGauge, bits                   \
  }
// A record embedded in another, read through its own table.
#define GAUGE_RECORD_FIELD(Record, member, offset32, layout)                              \
  RecordField {                                                                             \
    #member, offsetof(Record, member), sizeof(Record::member), offset32, (layout).size32,   \
        FieldForm::kRecord, FieldWriter::kNobody, 0, &(layout)                               \
  }

// The first field out of place in a layout, or -1: each field follows the
// one before in this build, the fields lie end to end from 0 to the record's
// size in the 32-bit layout, and where addresses are 32-bit the two layouts
// are one. A field left out of the table is a gap, and so a fault.
constexpr int MisplacedField(const RecordLayout& layout) {
  size_t end = 0, end32 = 0;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    const RecordField& f = layout.fields[i];
    const bool embedded = f.form != FieldForm::kRecord ||
                          (f.record->size == f.size && f.record->size32 == f.size32);
    const bool oneLayout = !GAUGE_ADDRESSES_ARE_32_BIT || (f.offset == f.offset32 && f.size == f.size32);
    if (f.offset < end || f.offset32 != end32 || !embedded || !oneLayout) return static_cast<int>(i);
    end = f.offset + f.size;
    end32 = f.offset32 + f.size32;
  }
  const bool whole = end <= layout.size && end32 == layout.size32 &&
                     (!GAUGE_ADDRESSES_ARE_32_BIT || layout.size == layout.size32);
  return whole ? -1 : static_cast<int>(layout.fields.size());
}

// The field that holds the byte at `offset` of a record, or null (padding
// between fields in a build with wider addresses). An embedded record's
// field is found in its own table; `outer` then names the embedding field.
struct FieldAt {
  const RecordField* field = nullptr;
  const RecordField* outer = nullptr;
  size_t offset = 0;  // of the field within the whole record
};
constexpr FieldAt FindField(const RecordLayout& layout, size_t offset) {
  for (const RecordField& f : layout.fields) {
    if (offset < f.offset || offset >= f.offset + f.size) continue;
    if (f.form != FieldForm::kRecord) return {&f, nullptr, f.offset};
    const FieldAt inner = FindField(*f.record, offset - f.offset);
    return {inner.field, &f, f.offset + inner.offset};
  }
  return {};
}

// Which writers a check of a record lets change it.
struct WriterSet {
  uint32_t bits = 0;
  constexpr WriterSet With(FieldWriter writer) const {
    return {bits | (1u << static_cast<unsigned>(writer))};
  }
  constexpr bool Has(FieldWriter writer) const {
    return (bits & (1u << static_cast<unsigned>(writer))) != 0;
  }
};

// Clears in `mask` (one byte a byte of the record, all bits set to begin
// with) the bits that the writers in `allowed` may change: what is left set
// must stay as it is.
inline void MarkChangeable(const RecordLayout& layout, WriterSet allowed, std::span<uint8_t> mask,
                           size_t base = 0) {
  for (const RecordField& f : layout.fields) {
    if (f.form == FieldForm::kRecord) {
      MarkChangeable(*f.record, allowed, mask, base + f.offset);
    } else if (allowed.Has(f.writer)) {
      for (size_t i = 0; i < f.size; ++i) {
        const uint32_t bits = f.writer == FieldWriter::kGauge ? f.gaugeBits : 0xffffffffu;
        mask[base + f.offset + i] &= static_cast<uint8_t>(~(bits >> (8 * (i % 4))));
      }
    }
  }
}
