/*
 * Maps library names to files, loads them with dlopen and finds the files of loaded code with
 * dladdr. Load turns the name into a path, taking the folder from the name or from
 * OwnModuleFolder, and hands over a Library that owns the handle. OwnModulePath asks ModulePathOf
 * about a function in this file and falls back to ExecutablePath when it gets no answer.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <system_error>

#include "platform/path.h"

namespace platform {
namespace {

constexpr std::string_view kWindowsExtension = ".dll";
constexpr std::string_view kExtension = ".so";
constexpr std::string_view kPrefix = "lib";

// Only text is folded to lower case, and only A to Z, so end must be given in lower case.
bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// Any function of this module serves dladdr to find the module's file.
void ModuleAnchor() {}

}  // namespace

// "x.dll" loses its extension and becomes "libx.so"; "libx.DLL" becomes "libx.so" without a second
// prefix; "x.so" returns unchanged.
std::string LibraryFileName(std::string_view name) {
  if (EndsWithNoCase(name, kExtension)) return std::string(name);
  if (EndsWithNoCase(name, kWindowsExtension)) name.remove_suffix(kWindowsExtension.size());
  std::string file(name);
  if (file.compare(0, kPrefix.size(), kPrefix) != 0) file.insert(0, kPrefix);
  return file.append(kExtension);
}

std::unique_ptr<Library> Library::Load(std::string_view name, SystemError* error) {
  const std::filesystem::path given = NativePath(name);
  std::filesystem::path path;
  if (given.has_parent_path()) {
    path = given.parent_path() / LibraryFileName(given.filename().string());
  } else {
    path = OwnModuleFolder() / LibraryFileName(given.string());
  }
  std::error_code status;
  // Checked before dlopen so that a missing file and a file that cannot be loaded give different
  // errors. A failed look at the path counts as missing.
  if (!std::filesystem::is_regular_file(path, status)) {
    if (error != nullptr) *error = SystemError::kFileNotFound;
    return nullptr;
  }
  // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
  // keeps the symbols from libraries loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // The file is there but is no loadable library for this system.
    if (error != nullptr) *error = SystemError::kInvalidData;
    return nullptr;
  }
  if (error != nullptr) *error = SystemError::kSuccess;
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<Library>(new Library(handle, std::move(path)));
}

// Addresses from Symbol may no longer be used after this, as the code behind them can be unmapped.
Library::~Library() { ::dlclose(handle_); }

void* Library::Symbol(const char* name) const { return ::dlsym(handle_, name); }

std::filesystem::path ModulePathOf(const void* address) {
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr ||
      *info.dli_fname == '\0') {
    return {};
  }
  std::error_code status;
  std::filesystem::path path = std::filesystem::canonical(info.dli_fname, status);
  // When the name cannot be resolved to an existing file, it is returned as the loader recorded
  // it.
  return status ? std::filesystem::path(info.dli_fname) : path;
}

std::filesystem::path OwnModulePath() {
  std::filesystem::path path = ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor));
  return path.empty() ? ExecutablePath() : path;
}

std::filesystem::path OwnModuleFolder() { return OwnModulePath().parent_path(); }

std::filesystem::path ExecutablePath() {
  std::error_code status;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", status);
  return status ? std::filesystem::path() : path;
}

}  // namespace platform
