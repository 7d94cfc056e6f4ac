/*
 * Checks whether a path can be handed to the platform's loader as a gauge module, in stages: it
 * must exist, be a regular file rather than a folder, and be no larger than the size cap. The
 * whole file is then read into memory and its bytes go to ModuleImageProblem, which this build's
 * header reader supplies. The first failing stage returns its reason, and an empty string means
 * every stage passed. CutShort gives those header readers one shared wording.
 */
#include "bench/module/module_file.h"

#include <cstdio>
#include <vector>

namespace bench {

namespace {

// No gauge module comes near this; a larger file is something else.
constexpr uint64_t kLargestModule = uint64_t{64} << 20;

}  // namespace

// Example: CutShort("its section headers", 9000, 8999) gives "it is cut short: its section headers
// end at byte 9000, and the file has 8999 bytes".
std::string CutShort(const char* what, uint64_t end, size_t size) {
  return "it is cut short: " + std::string(what) + " end at byte " + std::to_string(end) +
         ", and the file has " + std::to_string(size) + " bytes";
}

std::string ModuleFileProblem(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  // A failed status call and a path that does not exist both count as no file. The system's
  // message is added only when the status call itself failed.
  if (error || !std::filesystem::exists(status)) {
    return "there is no such file" + (error ? " (" + error.message() + ")" : std::string());
  }
  if (std::filesystem::is_directory(status)) return "it is a folder, not a module file";
  if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
  const uint64_t size = std::filesystem::file_size(file, error);
  if (error) return "its size cannot be read: " + error.message();
  // The cap is checked before the buffer is allocated, so the vector never holds more than 64 <<
  // 20 = 67,108,864 bytes.
  if (size > kLargestModule) {
    return "it has " + std::to_string(size) + " bytes, far more than any gauge module";
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
#if defined(_WIN32)
  std::FILE* in = _wfopen(file.wstring().c_str(), L"rb");
#else
  std::FILE* in = std::fopen(file.c_str(), "rb");
#endif
  if (in == nullptr) return "it cannot be read";
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  std::fclose(in);
  // A short read stops here. Without this check, the header reader would see the zero bytes the
  // vector was filled with as if they were file content.
  if (got != bytes.size()) return "it cannot be read whole";
  return ModuleImageProblem(bytes);
}

}  // namespace bench
