#include "platform/database/module_names.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/text/utf.h"

namespace platform::database {

std::u16string ExecutableFileName() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::u16string();
  return platform::Utf8ToUtf16(exe.filename().string());
}

std::u16string OwnModuleFileName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&OwnModuleFileName), &info) == 0 ||
      info.dli_fname == nullptr) {
    return std::u16string();
  }
  return platform::Utf8ToUtf16(std::filesystem::path(info.dli_fname).filename().string());
}

}  // namespace platform::database
