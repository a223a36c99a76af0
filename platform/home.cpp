/*
 * Derives the home folders from environment variables and creates them on request. HomeFolderPath
 * picks a row of kPlaces and builds the path from it, and EnsureHomeFolder passes that path to
 * CreatePrivateFolders. HomeEnvironmentKey and HomeEnvironmentKeyIs walk the same list of
 * variables, one writing the text and the other comparing against it, so their format must change
 * together. Nothing is kept between calls, and the environment is read anew each time.
 */
#include "platform/home.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/file/path_status.h"

namespace platform {
namespace {

constexpr char kHomeVariable[] = "QUORVANE_HOME";
constexpr char kProductFolder[] = "quorvane";
constexpr mode_t kFolderMode = S_IRWXU;
// The variables that HomeFolderPath reads, in the order HomeEnvironmentKey joins them.
constexpr const char* kKeyVariables[] = {kHomeVariable,     "HOME",           "XDG_DATA_HOME",
                                         "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};

// One row for each HomeFolder, in the order of that enum. An empty xdg_sub_folder puts the folder
// directly at the product folder.
struct FolderPlace {
  const char* home_sub_folder;  // below $QUORVANE_HOME
  const char* xdg_variable;
  const char* xdg_fallback;    // below $HOME when the variable is unset
  const char* xdg_sub_folder;  // below the product folder, or empty
};

// Indexed by HomeFolder.
constexpr FolderPlace kPlaces[] = {
    {"data", "XDG_DATA_HOME", ".local/share", ""},   {"config", "XDG_CONFIG_HOME", ".config", ""},
    {"state", "XDG_STATE_HOME", ".local/state", ""}, {"temp", "XDG_CACHE_HOME", ".cache", "temp"},
    {"run", "XDG_RUNTIME_DIR", ".cache", "run"},
};

// Treats a variable that is set but empty like one that is unset.
const char* NonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// XDG asks that relative base folders be ignored.
std::filesystem::path XdgBase(const FolderPlace& place) {
  if (const char* value = NonEmptyVariable(place.xdg_variable); value != nullptr) {
    std::filesystem::path base(value);
    if (base.is_absolute()) return base;
  }
  if (const char* home = NonEmptyVariable("HOME"); home != nullptr) {
    return std::filesystem::path(home) / place.xdg_fallback;
  }
  // With neither a usable XDG variable nor HOME, the folders go below the temporary folder, for
  // example /tmp/quorvane-home/.config.
  return std::filesystem::temp_directory_path() / (std::string(kProductFolder) + "-home") /
         place.xdg_fallback;
}

}  // namespace

std::filesystem::path HomeFolderPath(HomeFolder folder) {
  // The enum value is the index without a range check, so a new HomeFolder needs its row at the
  // same position. With only HOME=/home/u set, kTemp gives /home/u/.cache/quorvane/temp; with
  // QUORVANE_HOME=/t it gives /t/temp.
  const FolderPlace& place = kPlaces[static_cast<int>(folder)];
  if (const char* home = NonEmptyVariable(kHomeVariable); home != nullptr) {
    return std::filesystem::path(home) / place.home_sub_folder;
  }
  std::filesystem::path path = XdgBase(place) / kProductFolder;
  if (*place.xdg_sub_folder != '\0') path /= place.xdg_sub_folder;
  return path;
}

std::string HomeEnvironmentKey() {
  std::string key;
  for (const char* name : kKeyVariables) {
    const char* value = std::getenv(name);
    // A zero byte ends each value, as no environment value can contain one; without it "ab","c"
    // and "a","bc" would join to the same text. Unset and empty values look alike here.
    key.append(value == nullptr ? "" : value).push_back('\0');
  }
  return key;
}

bool HomeEnvironmentKeyIs(std::string_view key) {
  for (const char* name : kKeyVariables) {
    const char* value = std::getenv(name);
    const std::string_view part = value == nullptr ? "" : value;
    // Each round takes one value and its zero byte off the front of key. The size test comes first
    // so that key[part.size()] stays in range: a part of 3 characters needs at least 4 left.
    if (key.size() <= part.size() || key.substr(0, part.size()) != part ||
        key[part.size()] != '\0') {
      return false;
    }
    key.remove_prefix(part.size() + 1);
  }
  // Text left over after the last variable means that the keys differ.
  return key.empty();
}

SystemError EnsureHomeFolder(HomeFolder folder, std::filesystem::path* path) {
  std::filesystem::path result = HomeFolderPath(folder);
  const SystemError error = CreatePrivateFolders(result);
  // On failure *path is left untouched; a caller that needs only the folder may pass null.
  if (error == SystemError::kSuccess && path != nullptr) *path = std::move(result);
  return error;
}

SystemError CreatePrivateFolders(const std::filesystem::path& folder) {
  if (folder.empty()) return SystemError::kPathNotFound;
  std::filesystem::path target = folder;
  // A trailing slash leaves an empty file name: "/a/b/" becomes "/a/b", so that the comparison of
  // prefix with target below can match.
  if (!target.has_filename()) target = target.parent_path();
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : target) {
    prefix /= part;
    // The root itself is not created. For "/a/b" the calls are mkdir "/a", then "/a/b".
    if (part == prefix.root_path() || part.empty()) continue;
    // Creating first and asking afterwards leaves no gap: a folder that another process makes in
    // between just gives EEXIST.
    if (::mkdir(prefix.c_str(), kFolderMode) == 0) continue;
    // Kept because IsFolder makes a system call that may change errno.
    const int error = errno;
    if (error == EEXIST) {
      if (IsFolder(prefix)) continue;
      // A file in the way: in the middle of the path the folder below cannot be reached.
      return prefix == target ? SystemError::kAlreadyExists : SystemError::kPathNotFound;
    }
    // A parent that we may not create may still exist below a folder we cannot list.
    if (error == EACCES) {
      if (IsFolder(prefix)) continue;
    }
    return SystemErrorFromErrno(error);
  }
  return SystemError::kSuccess;
}

}  // namespace platform
