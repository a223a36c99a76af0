#include "platform/file/folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/home.h"

namespace platform {
namespace {

struct CloseFolder {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

SystemError ListFolder(const std::filesystem::path& folder, std::vector<std::string>* names) {
  const std::unique_ptr<DIR, CloseFolder> stream(::opendir(folder.c_str()));
  if (!stream) return LastSystemError();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) break;
    if (!IsDotName(entry->d_name)) names->emplace_back(entry->d_name);
  }
  return errno == 0 ? SystemError::kSuccess : LastSystemError();
}

SystemError CreatePrivateFolder(const std::filesystem::path& folder) {
  const auto mode = static_cast<mode_t>(kPrivateFolderMode);
  if (::mkdir(folder.c_str(), mode) != 0) {
    return errno == EEXIST ? SystemError::kAlreadyExists : LastSystemError();
  }
  // The creation mask may have taken bits away from the owner.
  return ::chmod(folder.c_str(), mode) == 0 ? SystemError::kSuccess : LastSystemError();
}

}  // namespace platform
