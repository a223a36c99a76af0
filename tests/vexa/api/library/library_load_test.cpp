#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quorvane/vexa.h"
#include "tests/support/temp_home.h"

namespace {

// The names a shared library defines in its dynamic symbol table, read from the file.
std::vector<std::string> DefinedDynamicSymbols(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  if (image.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    std::memcpy(&section, image.data() + header.e_shoff + i * size_t{header.e_shentsize},
                sizeof section);
    if (section.sh_type != SHT_DYNSYM) continue;
    Elf64_Shdr strings;
    std::memcpy(&strings,
                image.data() + header.e_shoff + size_t{section.sh_link} * header.e_shentsize,
                sizeof strings);
    for (size_t k = 1; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + section.sh_offset + k * sizeof(Elf64_Sym), sizeof symbol);
      if (symbol.st_shndx == SHN_UNDEF) continue;
      names.emplace_back(image.data() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

TEST(VexaLibrary, ExportsOnlyItsCFunctions) {
  const std::vector<std::string> names = DefinedDynamicSymbols(VEXA_LIBRARY_FILE);
  ASSERT_FALSE(names.empty());
  int dll_functions = 0;
  for (const std::string& name : names) {
    EXPECT_NE(name.rfind("_Z", 0), 0u) << "C++ symbol exported: " << name;
    if (name.rfind("DLL_", 0) == 0) ++dll_functions;
  }
  EXPECT_EQ(dll_functions, 94);
}

TEST(VexaLibrary, LoadsAndUnloadsCleanly) {
  qv_test::TempHome home;
  // A copy is a library of its own: the loader maps it afresh, and can drop it again.
  const std::filesystem::path copy = home.File("libVexaCopy.so");
  std::filesystem::copy_file(VEXA_LIBRARY_FILE, copy);
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : {"DLL_initInstance", "DLL_execute", "DLL_getLastErr",
                           "DLL_ServerVersionInfo_refreshVersionInfo", "DLL_encryptDBToFile"}) {
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  }
  // The SQLite library that it links answers through its handle.
  auto version = reinterpret_cast<const char* (*)()>(dlsym(library, "sqlite3_libversion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::string(version()).rfind("3.", 0), 0u);
  auto interop = reinterpret_cast<int32_t (*)()>(dlsym(library, "Zarn_sqlite3_config_interop"));
  ASSERT_NE(interop, nullptr);
  EXPECT_EQ(interop(), 0);
  EXPECT_EQ(dlclose(library), 0);
  EXPECT_EQ(dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  // SQLite is the process's: the copy took its file layer with it, and the library that stays
  // opens its stores through SQLite as before.
  EXPECT_EQ(DLL_initInstance(u"App"), 0);
}

}  // namespace
