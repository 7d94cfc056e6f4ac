/*
 * Takes byte copies of records and later reports the first change that their masks do not allow.
 * AddRecord starts each record's mask at 0xff and lets MarkChangeable edit it; bits left at 0 are
 * never compared. It also attaches a describer that names the changed field through
 * DescribeFieldChange. FirstChange walks the regions in the order they were added and stops at the
 * first masked difference. Each region holds a raw address, so a record must outlive the copy or
 * be dropped by Clear.
 */
#include "bench/contract/record_copy.h"

#include <bit>
#include <cstring>

#include "base/format.h"

namespace bench {

namespace {

// A field's value in a copy of the whole record, in the field's form.
std::string FieldValue(const RecordField& field, size_t offset, const uint8_t* record) {
  const uint8_t* bytes = record + offset;
  // Only 8-byte reals and 4-byte signed fields are decoded; any other form or size is shown as hex
  // bytes. memcpy reads the bytes without needing them to be aligned.
  if (field.form == FieldForm::kReal && field.size == sizeof(double)) {
    double value;
    std::memcpy(&value, bytes, sizeof value);
    return base::Real(value);
  }
  if (field.form == FieldForm::kSigned && field.size == sizeof(int32_t)) {
    int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return std::to_string(value);
  }
  return base::HexLittleEndian({bytes, field.size});
}

}  // namespace

std::string DescribeFieldChange(const RecordLayout& layout, const std::string& what,
                                size_t offset, const uint8_t* before, const uint8_t* now) {
  const FieldAt at = FindField(layout, offset);
  if (at.field == nullptr) return "the padding at byte " + std::to_string(offset) + " of " + what;
  // A field inside a named outer record reads as "outer.field", as in source.pointer; an unnamed
  // outer adds nothing.
  const std::string name = at.outer != nullptr && at.outer->name[0] != '\0'
                               ? std::string(at.outer->name) + "." + at.field->name
                               : std::string(at.field->name);
  std::string text = "the field " + name + " of " + what + " from " +
                     FieldValue(*at.field, at.offset, before) + " to " +
                     FieldValue(*at.field, at.offset, now);
  // For a field the gauge writes, the bits it may change are named. With gaugeBits 0x40000000,
  // countr_zero gives 30, so the text ends "(only bit 30, ImageHidden, may change)".
  if (at.field->writer == FieldWriter::kGauge) {
    const uint32_t bits = at.field->gaugeBits;
    text += std::has_single_bit(bits)
                ? " (only bit " + std::to_string(std::countr_zero(bits)) +
                      (bits == ImageHidden ? ", ImageHidden," : "") + " may change)"
                : " (only the bits " + base::Hex(bits) + " may change)";
  }
  return text;
}

void RecordCopy::Add(const void* address, size_t size, std::vector<uint8_t> mask,
                   Describe describe) {
  Region region;
  region.address = static_cast<const uint8_t*>(address);
  region.saved.assign(region.address, region.address + size);
  region.mask = std::move(mask);
  region.describe = std::move(describe);
  regions_.push_back(std::move(region));
}

void RecordCopy::AddRecord(const void* record, const RecordLayout& layout, WriterSet allowed,
                         const std::string& what) {
  std::vector<uint8_t> mask(layout.size, 0xff);
  MarkChangeable(layout, allowed, mask);
  Add(record, layout.size, std::move(mask),
      [&layout, what](size_t offset, const uint8_t* before, const uint8_t* now) {
        return DescribeFieldChange(layout, what, offset, before, now);
      });
}

std::optional<std::string> RecordCopy::FirstChange() const {
  for (const Region& region : regions_) {
    for (size_t i = 0; i < region.saved.size(); ++i) {
      // XOR finds the bits that differ, and the mask drops those a permitted writer may change.
      // The byte offset i goes to the describer so it can find its field.
      if (((region.address[i] ^ region.saved[i]) & region.mask[i]) != 0) {
        return region.describe(i, region.saved.data(), region.address);
      }
    }
  }
  return std::nullopt;
}

}  // namespace bench
