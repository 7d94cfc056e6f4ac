// Whether a file is a gauge module this bench can load, told from its
// headers before the platform's loader is handed it: a file cut short, one
// built for another machine or system, a program or an object file instead
// of a library, a folder. The loader maps what the headers promise; a file
// shorter than that ends the bench with a bus error the moment the loader
// touches the missing part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace bench {

// What is wrong with the file as a module for this bench ("it is cut
// short: ..."), or empty when the loader may have it.
std::string ModuleFileProblem(const std::filesystem::path& file);

// The same for a file's bytes (module_file_elf.cpp, module_file_pe.cpp:
// the headers of this system's libraries).
std::string ModuleImageProblem(std::span<const uint8_t> bytes);

// "it is cut short: WHAT end at byte END, and the file has SIZE bytes", for
// the readers of either system's headers.
std::string CutShort(const char* what, uint64_t end, size_t size);

}  // namespace bench
