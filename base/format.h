// The bench's number forms, the same on every platform and in every message
// and trace: hexadecimal as 0x and lowercase digits, reals as C's %.17g.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace base {

// "0x89abcdef": no leading zeros.
std::string Hex(uint64_t value);
// "0x0000002a": 0x and exactly `digits` digits (more when the value needs them).
std::string Hex(uint64_t value, int digits);
// An address as Hex gives it.
std::string Address(const void* address);
// A little-endian number of any width (a reserved field of 104 bytes), as Hex gives it.
std::string HexLittleEndian(std::span<const uint8_t> bytes);
// Like C's %.17g, so that the value reads back exactly; any NaN is "nan",
// the infinities "inf" and "-inf".
std::string Real(double value);
// Like C's %g (six significant digits): a number as a message shows it to a
// user, "1500", "0.25", "1e+06".
std::string Number(double value);

}  // namespace base
