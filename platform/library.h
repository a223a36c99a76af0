#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace platform {

// A plug-in or support library loaded at run time. Names come in their Windows form: "x.dll",
// or "x" with no extension, is the file "libx.so"; a name that already ends in ".so" is taken
// as it is. A bare name is looked for in the folder of the library that holds this code (a
// deliverable loads the plug-ins beside it), never on the search path; a name with a folder
// ("\" or "/") is that path. The library is unloaded when the object goes.
class Library {
 public:
  static std::unique_ptr<Library> Load(std::string_view name, SystemError* error);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The address of an exported symbol, or null when there is none.
  void* Symbol(const char* name) const;
  template <typename Function>
  Function SymbolAs(const char* name) const {
    return reinterpret_cast<Function>(Symbol(name));
  }

  const std::filesystem::path& Path() const { return path_; }

 private:
  Library(void* handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

  void* handle_;
  std::filesystem::path path_;
};

// The file name of a library in its Windows form on this system ("x.dll" gives "libx.so").
std::string LibraryFileName(std::string_view name);

// The file of the shared library (or program) that holds the code or data at `address`; empty
// when no loaded module holds it.
std::filesystem::path ModulePathOf(const void* address);

// The file of the shared library (or program) that holds this code, and its folder.
std::filesystem::path OwnModulePath();
std::filesystem::path OwnModuleFolder();

// The file of the running program.
std::filesystem::path ExecutablePath();

}  // namespace platform
