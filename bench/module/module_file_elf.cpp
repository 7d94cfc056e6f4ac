// Module files on systems whose modules are ELF shared objects, read with
// elfutils' libelf.
#include <gelf.h>
#include <libelf.h>

#include <memory>
#include <vector>

#include "bench/module/module_file.h"

namespace bench {

namespace {

#if defined(__x86_64__)
// kMachine and kClass describe the bench build itself. A module must match both the machine and
// the word size of the process that will load it.
constexpr int kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr int kMachine = EM_386;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#else
#error "the machine of this bench's modules is not known"
#endif
// The pointer size picks the class: 8 bytes means ELFCLASS64, anything else ELFCLASS32.
constexpr int kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// Names the machines a mismatch message is likely to meet. Any other value is printed as its
// number.
std::string MachineName(int machine) {
  switch (machine) {
    case EM_386: return "32-bit x86";
    case EM_X86_64: return "64-bit x86";
    case EM_ARM: return "32-bit ARM";
    case EM_AARCH64: return "64-bit ARM";
    case EM_RISCV: return "RISC-V";
    default: return "machine " + std::to_string(machine);
  }
}

}  // namespace

std::string ModuleImageProblem(std::span<const uint8_t> bytes) {
  const size_t size = bytes.size();
  // This check comes before the ELF check, so a Windows module gets its own message instead of the
  // generic "not a module" one.
  if (size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
    return "it is a Windows module (.gau); this bench loads this system's modules (.so), and "
           "gaugebench.exe the Windows ones";
  }
  // Any input shorter than the four-byte ELF magic, or not starting with it, is refused here. Zero
  // bytes get the separate "it is empty" message.
  if (size < 4 || bytes[0] != 0x7f || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F') {
    return size == 0 ? "it is empty" : "it is not a module: it does not start as a library does";
  }
  // libelf must have its version set before it hands out a descriptor. The result is not checked.
  elf_version(EV_CURRENT);
  // libelf reads the image in place and may write to it: a copy of its own.
  std::vector<char> image(bytes.begin(), bytes.end());
  // image is declared before elf, so the buffer outlives the descriptor that points into it.
  // elf_end runs on every return path, and a null from elf_memory is caught by the next check.
  std::unique_ptr<Elf, int (*)(Elf*)> elf(elf_memory(image.data(), image.size()), elf_end);
  GElf_Ehdr header;
  // libelf's failure to read the file header is reported as cut short. For example, a 20-byte file
  // is shorter than any ELF header.
  if (elf == nullptr || elf_kind(elf.get()) != ELF_K_ELF || gelf_getehdr(elf.get(), &header) == nullptr) {
    return "it is cut short: its header is not whole (" + std::to_string(size) + " bytes)";
  }
  // The class is compared before the machine, so a file with the other word size gets the
  // 32/64-bit message rather than a machine mismatch.
  if (header.e_ident[EI_CLASS] != kClass) {
    return std::string("it is built for ") + (header.e_ident[EI_CLASS] == ELFCLASS32 ? "32" : "64") +
           "-bit programs; this bench is " + (kClass == ELFCLASS32 ? "32" : "64") + "-bit";
  }
  if (header.e_ident[EI_DATA] != ELFDATA2LSB) return "it is built for a big-endian machine";
  if (header.e_machine != kMachine) {
    return "it is built for " + MachineName(header.e_machine) + ", not " + MachineName(kMachine);
  }
  // Only ET_DYN, a shared object, passes. Every other type returns here with its own reason.
  switch (header.e_type) {
    case ET_DYN: break;
    case ET_EXEC: return "it is a program, not a library";
    case ET_REL: return "it is an object file, not a library: it has not been linked";
    case ET_CORE: return "it is a core dump, not a library";
    default: return "it is not a library (ELF type " + std::to_string(header.e_type) + ")";
  }
  // This is computed in 64 bits so that e_phnum * e_phentsize cannot wrap. For example, e_phoff 64
  // with 9 headers of 56 bytes ends at byte 568.
  const uint64_t programHeaders = header.e_phoff + uint64_t{header.e_phnum} * header.e_phentsize;
  if (header.e_phnum == 0) return "it is not a library: it has no program headers";
  // Both ends of the program header table must lie in the file before gelf_getphdr reads any
  // entry.
  if (header.e_phoff > size || programHeaders > size) {
    return CutShort("its program headers", programHeaders, size);
  }
  bool dynamic = false;
  for (int i = 0; i < header.e_phnum; ++i) {
    GElf_Phdr segment;
    if (gelf_getphdr(elf.get(), i, &segment) == nullptr) {
      return "its program header " + std::to_string(i) + " cannot be read";
    }
    if (segment.p_type == PT_DYNAMIC) dynamic = true;
    // Only the segments the loader maps (PT_LOAD) or reads (PT_DYNAMIC) must fit in the file.
    // Other segment types are not measured.
    if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
    const uint64_t end = segment.p_offset + segment.p_filesz;
    // end < p_offset catches a 64-bit sum that wrapped around.
    if (segment.p_offset > size || end > size || end < segment.p_offset) {
      return CutShort("the parts the loader maps", end, size);
    }
  }
  // The section header table is checked as well. A file missing only its last byte fails here,
  // after every mapped segment has passed.
  const uint64_t sectionHeaders = header.e_shoff + uint64_t{header.e_shnum} * header.e_shentsize;
  if (header.e_shoff > size || sectionHeaders > size) {
    return CutShort("its section headers", sectionHeaders, size);
  }
  // This is checked after all the size checks, so a file that is cut short reports being cut short
  // first.
  if (!dynamic) return "it is not a library: it has no dynamic section";
  return {};
}

}  // namespace bench
