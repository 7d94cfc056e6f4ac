// Files that are not modules for this bench are told apart from its
// modules by their headers, before any loader sees them.
#include "bench/module/module_file.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "bench/module/module_library.h"

namespace bench {
namespace {

// Reads the built levelset module. A missing file yields an empty vector, which
// WhatIsWrongIsSaid's size assertion then catches.
std::vector<uint8_t> ModuleBytes() {
  std::ifstream in(std::filesystem::path(GAUGE_MODULE_DIR) / ModuleLibrary::FileName("levelset"),
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each module built with the bench must pass unchanged. The gauge's name is printed with any
// failure.
TEST(ModuleFile, TheBuiltModulesPass) {
  for (const char* gauge : {"guidepanel", "levelset", "radalt", "dimmer"}) {
    EXPECT_EQ(ModuleFileProblem(std::filesystem::path(GAUGE_MODULE_DIR) / ModuleLibrary::FileName(gauge)), "")
        << gauge;
  }
}

TEST(ModuleFile, WhatIsWrongIsSaid) {
  const std::vector<uint8_t> module = ModuleBytes();
  // Requiring more than 5000 bytes keeps cut(3000) and every header patch inside the module.
  ASSERT_GT(module.size(), 5000u);
  // Copies the module and overwrites bytes from offset onward. The patch must fit inside the copy.
  auto with = [&](size_t offset, std::vector<uint8_t> patch) {
    std::vector<uint8_t> bytes = module;
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
    return bytes;
  };
  // Keeps only the first size bytes of the module.
  auto cut = [&](size_t size) { return std::vector<uint8_t>(module.begin(), module.begin() + static_cast<ptrdiff_t>(size)); };
  // These cases assume a 64-bit x86 ELF build: the offsets come from Elf64_Ehdr, and the expected
  // messages name 64-bit x86. Patches are little-endian, so the low byte of EM_AARCH64 comes
  // first.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"the first 3000 bytes", cut(3000), "it is cut short: the parts the loader maps end at byte"},
      {"all but its last byte", cut(module.size() - 1), "it is cut short: its section headers end at byte"},
      {"its header alone, cut", cut(20), "it is cut short: its header is not whole (20 bytes)"},
      {"nothing", {}, "it is empty"},
      {"text", {'p', 'a', 'n', 'e', 'l', '\n'}, "it is not a module: it does not start as a library does"},
      {"a Windows module", {'M', 'Z', 0x90, 0}, "it is a Windows module (.gau)"},
      {"a program", with(offsetof(Elf64_Ehdr, e_type), {ET_EXEC, 0}), "it is a program, not a library"},
      {"an object file", with(offsetof(Elf64_Ehdr, e_type), {ET_REL, 0}), "it is an object file, not a library"},
      {"another machine", with(offsetof(Elf64_Ehdr, e_machine), {EM_AARCH64 & 0xff, EM_AARCH64 >> 8}),
       "it is built for 64-bit ARM, not 64-bit x86"},
      {"32-bit", with(EI_CLASS, {ELFCLASS32}), "it is built for 32-bit programs; this bench is 64-bit"},
  };
  for (const Case& c : cases) {
    const std::string problem = ModuleImageProblem(c.bytes);
    // rfind(says, 0) == 0 checks only the prefix, so the byte counts after "end at byte" are not
    // pinned.
    EXPECT_EQ(problem.rfind(c.says, 0), 0u) << c.name << ": " << problem;
  }
}

TEST(ModuleFile, AFolderOrNoFileIsNoModule) {
  EXPECT_EQ(ModuleFileProblem(GAUGE_MODULE_DIR), "it is a folder, not a module file");
  // Only the prefix is checked, because a system message may follow it.
  EXPECT_EQ(ModuleFileProblem(std::filesystem::path(GAUGE_MODULE_DIR) / "none.so").rfind("there is no such file", 0), 0u);
}

// Going through ModuleLibrary::Open shows that the header check runs before the loader ever maps
// the file.
TEST(ModuleFile, TheLoaderIsNeverHandedATruncatedModule) {
  // Natively a 3000-byte module mapped by the loader ends the bench with a bus error.
  const std::vector<uint8_t> module = ModuleBytes();
  const auto file = std::filesystem::temp_directory_path() / "module_file_test_levelset.so";
  // The temporary ofstream is flushed and closed at the end of this statement, before Open reads
  // the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(module.data()), 3000);
  std::string why;
  EXPECT_EQ(ModuleLibrary::Open(file, why), nullptr);
  EXPECT_EQ(why.rfind("it is cut short", 0), 0u) << why;
  // The checks above are EXPECT, not ASSERT, so this line runs and removes the file even when they
  // fail.
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace bench
