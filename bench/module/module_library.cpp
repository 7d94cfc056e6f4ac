/*
 * Opens a gauge module with the platform's loader, but only after ModuleFileProblem has accepted
 * the file's headers. On failure Open returns null and puts the reason in error. The object owns
 * the loader handle, releases it in its destructor, and looks up exports through it with Symbol.
 * On Windows, LoaderError turns the loader's error code into words. For a missing dependency, it
 * maps the module again without resolving imports, to name the first library that cannot be found.
 */
#include "bench/module/module_library.h"

#include "bench/module/module_file.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace bench {

#if defined(_WIN32)

namespace {

// The first library the module imports that the loader cannot find, or "".
// The module is mapped without its imports resolved and its entry routine
// is not called; only its import directory is read.
std::string MissingImport(const std::filesystem::path& file) {
  // DONT_RESOLVE_DLL_REFERENCES maps the file without loading its imports or calling its entry
  // routine. A null here yields "", and the caller falls back to its generic wording.
  HMODULE image = LoadLibraryExW(file.wstring().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (image == nullptr) return {};
  std::string missing;
  const auto* base = reinterpret_cast<const unsigned char*>(image);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // The headers are read here without further checks. Open has already passed this file through
  // ModuleFileProblem before the loader refused it.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress != 0) {
    // The import descriptor array ends with an entry whose Name is 0.
    for (const auto* entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
      const char* name = reinterpret_cast<const char*>(base + entry->Name);
      // Loading as a data file only tests whether the loader can find the library, without running
      // it. Each library that is found is released at once.
      HMODULE needed = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_AS_DATAFILE);
      if (needed == nullptr) {
        missing = name;
        break;
      }
      FreeLibrary(needed);
    }
  }
  FreeLibrary(image);
  return missing;
}

// Why the loader refused a module, in words, with the system's number.
std::string LoaderError(const std::filesystem::path& file, DWORD code) {
  std::string why;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      why = "no such file";
      break;
    // This code comes both for a module file that is not there and for a dependency that is
    // missing. The regular-file check tells the two apart.
    case ERROR_MOD_NOT_FOUND: {
      std::error_code ignored;
      if (!std::filesystem::is_regular_file(file, ignored)) {
        why = "no such file";
      } else {
        const std::string missing = MissingImport(file);
        why = missing.empty() ? "a library it needs was not found"
                              : "the library it needs, " + missing + ", was not found";
      }
      break;
    }
    case ERROR_BAD_EXE_FORMAT:
      why = "not a valid 32-bit Windows library";
      break;
    case ERROR_DLL_INIT_FAILED:
      why = "its library entry routine refused to load it";
      break;
    case ERROR_ACCESS_DENIED:
      why = "access denied (a folder, or a file the bench may not read)";
      break;
    case ERROR_PROC_NOT_FOUND:
      why = "a routine it imports is missing from the library that should hold it";
      break;
    // Any other code takes the system's own message. Trailing newlines, periods and spaces are
    // stripped so the text fits inside the sentence built below.
    default: {
      char* text = nullptr;
      const DWORD length = FormatMessageA(
          FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
          nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
      if (length != 0 && text != nullptr) why.assign(text, length);
      // The buffer was allocated by FormatMessageA because of FORMAT_MESSAGE_ALLOCATE_BUFFER, so
      // it is released with LocalFree.
      LocalFree(text);
      while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.' ||
                              why.back() == ' ')) {
        why.pop_back();
      }
      if (why.empty()) why = "unknown reason";
    }
  }
  // Example: ERROR_BAD_EXE_FORMAT (193) gives "the loader refused it: not a valid 32-bit Windows
  // library (error 193)".
  return "the loader refused it: " + why + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::unique_ptr<ModuleLibrary> ModuleLibrary::Open(const std::filesystem::path& file,
                                                   std::string& error) {
  error = ModuleFileProblem(file);
  if (!error.empty()) return nullptr;
  // LoadLibraryW resolves the imports and runs the module's entry routine. A refusal from that
  // routine comes back as ERROR_DLL_INIT_FAILED.
  HMODULE handle = LoadLibraryW(file.wstring().c_str());
  if (handle == nullptr) {
    // GetLastError is read immediately after the failing call, before any other call can replace
    // the code.
    error = LoaderError(file, GetLastError());
    return nullptr;
  }
  return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(handle, file));
}

ModuleLibrary::~ModuleLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* ModuleLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

// Gives the gauge name with the Windows module extension, for example "levelset" to
// "levelset.gau".
std::string ModuleLibrary::FileName(const std::string& gauge) { return gauge + ".gau"; }

#else

std::unique_ptr<ModuleLibrary> ModuleLibrary::Open(const std::filesystem::path& file,
                                                   std::string& error) {
  // The loader maps what the headers promise: they are read first.
  error = ModuleFileProblem(file);
  if (!error.empty()) return nullptr;
  // Local binding keeps each module's symbols to itself; two gauges never
  // share state through the loader.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror returns the latest loader error and clears it. It can be null, hence the fallback
    // wording.
    const char* why = dlerror();
    error = why != nullptr ? why : "the loader refused it";
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it and new is used.
  return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(handle, file));
}

ModuleLibrary::~ModuleLibrary() { dlclose(handle_); }

void* ModuleLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

// Gives the gauge name with the shared-object extension, for example "levelset" to "levelset.so".
std::string ModuleLibrary::FileName(const std::string& gauge) { return gauge + ".so"; }

#endif

}  // namespace bench
