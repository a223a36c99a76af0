#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "quorvane/zmprov.h"

namespace {

// The deliverable loads, works and unloads, more than once in one process.
TEST(ZmprovLibraryTest, LoadsWorksAndUnloads) {
  for (int round = 0; round < 2; ++round) {
    void* library = dlopen(ZMPROV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Create = ZMConnString* (*)(const char16_t*, int32_t*);
    using Size = int32_t (*)(ZMConnString*, char16_t*, int32_t);
    using Destroy = void (*)(ZMConnString*);
    auto create = reinterpret_cast<Create>(dlsym(library, "ZMNativeConnStringCreate"));
    auto size = reinterpret_cast<Size>(dlsym(library, "ZMNativeConnStringGetFullString"));
    auto destroy = reinterpret_cast<Destroy>(dlsym(library, "ZMNativeConnStringDestroy"));
    ASSERT_TRUE(create != nullptr && size != nullptr && destroy != nullptr);
    int32_t status = -1;
    ZMConnString* list = create(u"DBF=a.zdb", &status);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(size(list, nullptr, 0), 11);
    destroy(list);
    // Loading started the engine: the manager answers, not -739.
    using Drop = int32_t (*)(const char16_t*, int32_t*, char16_t*);
    auto drop = reinterpret_cast<Drop>(dlsym(library, "ZMNativeDBMgrDropDatabase"));
    ASSERT_NE(drop, nullptr);
    int32_t code = 0;
    char16_t text[ZM_ERROR_TEXT_CHARS];
    drop(u"DBF=", &code, text);
    EXPECT_NE(code, ZM_SQLE_NOT_INITIALISED);
    EXPECT_EQ(dlclose(library), 0);
  }
}

// Every function the library exports is a C name that the public header declares.
TEST(ZmprovLibraryTest, ExportsOnlyDeclaredCNames) {
  const std::string command = "nm -D --defined-only " + std::string(ZMPROV_LIBRARY_PATH);
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    char type = 0;
    char name[400] = {0};
    if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 && (type == 'T' || type == 'W')) {
      exported.insert(name);
    }
  }
  EXPECT_EQ(pclose(pipe), 0);
  FILE* header = std::fopen(ZMPROV_HEADER_PATH, "r");
  ASSERT_NE(header, nullptr);
  std::string text;
  for (int c = std::fgetc(header); c != EOF; c = std::fgetc(header)) text += static_cast<char>(c);
  std::fclose(header);
  ASSERT_FALSE(exported.empty());
  for (const std::string& name : exported) {
    EXPECT_EQ(name.rfind("ZMNative", 0), 0u) << name;
    EXPECT_NE(text.find(" " + name + "("), std::string::npos) << name;
  }
}

}  // namespace
