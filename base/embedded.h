// Files built into a program (cmake/GaugeEmbed.cmake), so that it needs
// nothing beside itself: the pages it writes, their scripts and styles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace base {

struct EmbeddedFile {
  std::string_view name;
  std::span<const unsigned char> bytes;  // followed by a zero, not counted
  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
};

// The file of that name among `files`, or nothing.
inline std::optional<EmbeddedFile> FindEmbedded(std::span<const EmbeddedFile> files,
                                                std::string_view name) {
  for (const EmbeddedFile& file : files) {
    if (file.name == name) return file;
  }
  return std::nullopt;
}

}  // namespace base
