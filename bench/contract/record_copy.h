// Copies of a module's records that it must leave alone, compared byte by
// byte under a mask that the record contract (frame/layout.h) gives: the
// bytes some writer may change are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/records.h"

namespace bench {

class RecordCopy {
 public:
  // Describes a change: the region's offset, the saved bytes, the bytes now.
  using Describe = std::function<std::string(size_t, const uint8_t*, const uint8_t*)>;

  void Add(const void* address, size_t size, std::vector<uint8_t> mask, Describe describe);
  // A record whose fields change only as `allowed` writers change them,
  // named `what` ("element 3 (IconElement, bitmap 8195)").
  void AddRecord(const void* record, const RecordLayout& layout, WriterSet allowed,
                 const std::string& what);
  void Clear() { regions_.clear(); }
  // The first change since the copy was taken, described.
  std::optional<std::string> FirstChange() const;

 private:
  struct Region {
    const uint8_t* address;
    std::vector<uint8_t> saved;
    std::vector<uint8_t> mask;
    Describe describe;
  };
  std::vector<Region> regions_;
};

// "the field positionX of element 2 (IconElement, bitmap 8195) from 40 to
// 41": a change of one byte of a record, named from the record's table.
std::string DescribeFieldChange(const RecordLayout& layout, const std::string& what,
                                size_t offset, const uint8_t* before, const uint8_t* now);

}  // namespace bench
