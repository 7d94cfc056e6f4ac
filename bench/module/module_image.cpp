/*
 * Records where a loaded module lies in memory: its readable segments, with their write and
 * execute access. On Windows they come from the PE section table mapped at the module handle;
 * elsewhere they come from the loader's program headers, found through the handle's link_map. The
 * query methods find the first segment holding an address, then check the range and access. Under
 * AddressSanitizer they also refuse poisoned bytes. An empty image means the loader told nothing.
 */
#include "bench/module/module_image.h"

#include <cstring>

#include "bench/module/module_library.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// GAUGE_ASAN is set by either clang's feature test or GCC's macro.
#define GAUGE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GAUGE_ASAN 1
#endif
#if defined(GAUGE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace bench {

#if defined(_WIN32)

// A Windows module handle is the base address of its mapped image, so the headers are read from
// that address.
ModuleImage ModuleImage::Of(const ModuleLibrary& library) {
  // A loaded module is its image as the file describes it: the section
  // table after the headers gives each section's place and access.
  const auto* base = static_cast<const uint8_t*>(library.handle());
  if (base == nullptr) return {};
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return {};
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return {};
  std::vector<ModuleSegment> segments;
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
    const DWORD access = section->Characteristics;
    // Sections that are not readable, or have zero virtual size, are skipped, so addresses inside
    // them count as outside the module.
    if ((access & IMAGE_SCN_MEM_READ) == 0 || section->Misc.VirtualSize == 0) continue;
    ModuleSegment segment;
    // VirtualAddress is relative to the base. For example, base 0x10000000 with a section at
    // 0x3000 of size 0x200 gives [0x10003000, 0x10003200).
    segment.begin = reinterpret_cast<uintptr_t>(base) + section->VirtualAddress;
    segment.end = segment.begin + section->Misc.VirtualSize;
    segment.writable = (access & IMAGE_SCN_MEM_WRITE) != 0;
    segment.executable = (access & IMAGE_SCN_MEM_EXECUTE) != 0;
    segments.push_back(segment);
  }
  return ModuleImage(std::move(segments));
}

#else

namespace {

// Carries the link_map to match and the output vector through dl_iterate_phdr's void* argument.
struct SegmentSearch {
  const link_map* map;
  std::vector<ModuleSegment>* segments;
};

// Called once for each loaded object. The module is recognised only when both its load address and
// its name match the link_map. Returning 1 stops the iteration once it has been found.
int CollectSegments(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<SegmentSearch*>(data);
  if (info->dlpi_addr != search->map->l_addr || info->dlpi_name == nullptr ||
      std::strcmp(info->dlpi_name, search->map->l_name) != 0) {
    return 0;
  }
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    // Uses the same filter as the Windows version: readable, with a nonzero size in memory.
    if (header.p_type != PT_LOAD || (header.p_flags & PF_R) == 0 || header.p_memsz == 0) continue;
    ModuleSegment segment;
    // p_vaddr is relative to the load address dlpi_addr.
    segment.begin = info->dlpi_addr + header.p_vaddr;
    segment.end = segment.begin + header.p_memsz;
    segment.writable = (header.p_flags & PF_W) != 0;
    segment.executable = (header.p_flags & PF_X) != 0;
    search->segments->push_back(segment);
  }
  return 1;
}

}  // namespace

ModuleImage ModuleImage::Of(const ModuleLibrary& library) {
  link_map* map = nullptr;
  // A failed dlinfo call, or a null map, leaves the image empty.
  if (library.handle() == nullptr || dlinfo(library.handle(), RTLD_DI_LINKMAP, &map) != 0 ||
      map == nullptr) {
    return {};
  }
  std::vector<ModuleSegment> segments;
  SegmentSearch search{map, &segments};
  // If no loaded object matches, segments stays empty and so does the image.
  dl_iterate_phdr(&CollectSegments, &search);
  return ModuleImage(std::move(segments));
}

#endif

namespace {

// Under AddressSanitizer a module's objects are fenced by poisoned bytes; a
// list that runs off the end of its object runs into them, and the bench
// treats them as lying outside the module rather than reading them.
bool Unfenced(uintptr_t begin, size_t bytes) {
#if defined(GAUGE_ASAN)
  // __asan_region_is_poisoned returns null when no byte in the range is poisoned.
  return __asan_region_is_poisoned(reinterpret_cast<void*>(begin), bytes) == nullptr;
#else
  (void)begin;
  (void)bytes;
  return true;
#endif
}

}  // namespace

// Returns the first segment whose half-open range holds the address.
const ModuleSegment* ModuleImage::SegmentOf(uintptr_t address) const {
  for (const ModuleSegment& segment : segments_) {
    if (segment.begin <= address && address < segment.end) return &segment;
  }
  return nullptr;
}

bool ModuleImage::HoldsData(const void* address, size_t bytes) const {
  const auto begin = reinterpret_cast<uintptr_t>(address);
  const ModuleSegment* segment = SegmentOf(begin);
  // bytes is compared with the room left in the segment rather than computing begin + bytes, which
  // cannot overflow. For example, with end 0x1000 and begin 0xFF8, 8 bytes fit and 9 do not, even
  // if another segment follows directly.
  return segment != nullptr && bytes <= segment->end - begin && Unfenced(begin, bytes);
}

bool ModuleImage::HoldsWritable(const void* address, size_t bytes) const {
  const auto begin = reinterpret_cast<uintptr_t>(address);
  const ModuleSegment* segment = SegmentOf(begin);
  return segment != nullptr && segment->writable && bytes <= segment->end - begin &&
         Unfenced(begin, bytes);
}

// Only the start address is checked; no length is involved.
bool ModuleImage::HoldsCode(const void* address) const {
  const ModuleSegment* segment = SegmentOf(reinterpret_cast<uintptr_t>(address));
  return segment != nullptr && segment->executable;
}

// Each byte is checked for poison before it is read, and the scan stops at the segment's end. For
// example, with maxLength 3, "abc" followed by its zero gives 3, while "abcd" gives nullopt.
std::optional<size_t> ModuleImage::StringLength(const char* text, size_t maxLength) const {
  const auto begin = reinterpret_cast<uintptr_t>(text);
  const ModuleSegment* segment = SegmentOf(begin);
  if (segment == nullptr) return std::nullopt;
  const size_t room = segment->end - begin;
  for (size_t i = 0; i < room && i <= maxLength; ++i) {
    if (!Unfenced(begin + i, 1)) return std::nullopt;
    if (text[i] == '\0') return i;
  }
  return std::nullopt;
}

}  // namespace bench
