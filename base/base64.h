// Base64 (RFC 4648, with padding): binary files in pages, as data URIs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace base {

inline std::string Base64(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Every three bytes give four characters, and a short tail is padded out to four, so this is the
  // exact length: 5 bytes give 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) text += kDigits[(n >> shift) & 63];
  }
  // One or two leftover bytes go into the top of n as if zeros followed. One byte gives two digits
  // and "==", two bytes give three digits and "=".
  if (const size_t left = bytes.size() - i; left > 0) {
    const uint32_t n = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
    text += kDigits[(n >> 18) & 63];
    text += kDigits[(n >> 12) & 63];
    text += left == 2 ? kDigits[(n >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

}  // namespace base
