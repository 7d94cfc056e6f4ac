#include "base/format.h"

#include <cmath>

// libfmt from its headers alone: the same code in the native and the
// Windows build, with nothing to link.
#define FMT_HEADER_ONLY
#include <fmt/format.h>

namespace base {

std::string Hex(uint64_t value) { return fmt::format("{:#x}", value); }

std::string Hex(uint64_t value, int digits) {
  return fmt::format("0x{:0{}x}", value, digits);
}

std::string Address(const void* address) { return Hex(reinterpret_cast<uintptr_t>(address)); }

std::string HexLittleEndian(std::span<const uint8_t> bytes) {
  std::string text = "0x";
  bool leading = true;
  for (size_t i = bytes.size(); i-- > 0;) {  // the last byte is the highest
    for (int shift : {4, 0}) {
      const int digit = (bytes[i] >> shift) & 0xf;
      if (leading && digit == 0 && !(i == 0 && shift == 0)) continue;
      leading = false;
      text += "0123456789abcdef"[digit];
    }
  }
  return text;
}

std::string Real(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return fmt::format("{:.17g}", value);
}

std::string Number(double value) { return fmt::format("{:g}", value); }

}  // namespace base
