// Module files on Windows: 32-bit PE libraries, read with the system's own
// definitions of their headers.
#include <windows.h>

#include <cstring>

#include "bench/module/module_file.h"

namespace bench {

namespace {

// Copies a record only when it lies whole within bytes. Subtracting the offset from the size,
// instead of adding sizeof to the offset, cannot overflow. memcpy also avoids reading a misaligned
// header in place.
template <class Record>
bool Read(std::span<const uint8_t> bytes, uint64_t offset, Record& record) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof record) return false;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return true;
}

}  // namespace

std::string ModuleImageProblem(std::span<const uint8_t> bytes) {
  const size_t size = bytes.size();
  // The ELF magic is checked first so that a Linux module gets its own message.
  if (size >= 4 && bytes[0] == 0x7f && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F') {
    return "it is a Linux module (.so); this bench loads Windows modules (.gau)";
  }
  IMAGE_DOS_HEADER dos;
  // An empty file is checked before Read, so zero bytes get "it is empty" rather than "not a
  // module".
  if (size == 0) return "it is empty";
  if (!Read(bytes, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
    return "it is not a module: it does not start as a library does";
  }
  IMAGE_NT_HEADERS32 nt;
  // e_lfanew is signed, so a negative value is refused before the cast. The end reported is
  // e_lfanew plus sizeof nt; for example, 128 + 248 = 376.
  if (dos.e_lfanew < 0 || !Read(bytes, static_cast<uint64_t>(dos.e_lfanew), nt)) {
    return CutShort("its headers", static_cast<uint64_t>(dos.e_lfanew) + sizeof nt, size);
  }
  if (nt.Signature != IMAGE_NT_SIGNATURE) return "it is an MS-DOS program, not a library";
  // Only 32-bit x86 passes. A 64-bit Windows file gets a message of its own.
  if (nt.FileHeader.Machine != IMAGE_FILE_MACHINE_I386) {
    return nt.FileHeader.Machine == IMAGE_FILE_MACHINE_AMD64
               ? "it is built for 64-bit Windows; gauge modules are 32-bit"
               : "it is built for another machine (machine " + std::to_string(nt.FileHeader.Machine) + ")";
  }
  if ((nt.FileHeader.Characteristics & IMAGE_FILE_DLL) == 0) return "it is a program, not a library";
  // This confirms that the optional header really has the 32-bit layout that nt was read with.
  if (nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return "its optional header is not a 32-bit one";
  if (nt.OptionalHeader.SizeOfHeaders > size) {
    return CutShort("its headers", nt.OptionalHeader.SizeOfHeaders, size);
  }
  // The section table follows the optional header at the size the file header states, which can
  // differ from sizeof(IMAGE_OPTIONAL_HEADER32).
  const uint64_t sections = static_cast<uint64_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                            nt.FileHeader.SizeOfOptionalHeader;
  for (unsigned i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER section;
    if (!Read(bytes, sections + i * sizeof section, section)) {
      return CutShort("its section table", sections + (i + 1) * sizeof section, size);
    }
    const uint64_t end = uint64_t{section.PointerToRawData} + section.SizeOfRawData;
    // A section with no raw data, such as one holding only uninitialised data, is not measured
    // against the file size.
    if (section.SizeOfRawData != 0 && end > size) return CutShort("its sections", end, size);
  }
  return {};
}

}  // namespace bench
