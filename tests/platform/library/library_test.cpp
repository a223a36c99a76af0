#include "platform/library.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace platform {
namespace {

TEST(LibraryTest, WindowsNamesMapToSharedObjectFiles) {
  EXPECT_EQ(LibraryFileName("x.dll"), "libx.so");
  EXPECT_EQ(LibraryFileName("Tovalib"), "libTovalib.so");
  EXPECT_EQ(LibraryFileName("Codec.DLL"), "libCodec.so");
  EXPECT_EQ(LibraryFileName("libz.so"), "libz.so");
  EXPECT_EQ(LibraryFileName("libplug.dll"), "libplug.so");
}

TEST(LibraryTest, OwnModuleIsTheProgramWhenLinkedStatically) {
  EXPECT_EQ(OwnModulePath(), ExecutablePath());
  EXPECT_EQ(OwnModuleFolder(), ExecutablePath().parent_path());
  EXPECT_TRUE(ExecutablePath().is_absolute());
}

// A library copied into a test folder and loaded by its Windows path.
TEST(LibraryTest, LoadsByWindowsPathAndFindsSymbols) {
  qv_test::TempHome home;
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::sqlite3_libversion), &info), 0);
  std::filesystem::copy_file(info.dli_fname, home.File("libsqlcopy.so"));

  SystemError error = SystemError::kGenFailure;
  const std::string windows_path = (home.Path() / "sqlcopy.dll").string();
  std::string with_backslash = windows_path;
  with_backslash[with_backslash.rfind('/')] = '\\';
  std::unique_ptr<Library> library = Library::Load(with_backslash, &error);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(error, SystemError::kSuccess);
  EXPECT_EQ(library->Path(), home.File("libsqlcopy.so"));
  using VersionFunction = const char* (*)();
  const auto version = library->SymbolAs<VersionFunction>("sqlite3_libversion");
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), sqlite3_libversion());
  EXPECT_EQ(library->Symbol("NoSuchSymbol"), nullptr);
}

TEST(LibraryTest, MissingAndUnloadableFilesAreReported) {
  qv_test::TempHome home;
  SystemError error = SystemError::kSuccess;
  EXPECT_EQ(Library::Load("NoSuchPlugin.dll", &error), nullptr);
  EXPECT_EQ(error, SystemError::kFileNotFound);

  std::FILE* file = std::fopen(home.File("libjunk.so").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("not a library", file);
  std::fclose(file);
  EXPECT_EQ(Library::Load((home.Path() / "junk.dll").string(), &error), nullptr);
  EXPECT_EQ(error, SystemError::kInvalidData);
}

}  // namespace
}  // namespace platform
