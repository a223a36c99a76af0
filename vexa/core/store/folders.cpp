#include "vexa/core/store/folders.h"

#include <cstdlib>
#include <filesystem>

#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

struct Folders {
  std::u16string data;
  std::u16string temp;
  bool set = false;
};

Folders& Global() {
  static Folders folders;
  return folders;
}

std::u16string StateFolder(const char* leaf) {
  std::filesystem::path base;
  if (const char* home = std::getenv("QUORVANE_HOME"); home != nullptr && *home != '\0') {
    base = home;
  } else if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state) {
    base = std::filesystem::path(state) / "quorvane";
  } else if (const char* user = std::getenv("HOME"); user != nullptr && *user != '\0') {
    base = std::filesystem::path(user) / ".local" / "state" / "quorvane";
  } else {
    base = std::filesystem::temp_directory_path() / "quorvane";
  }
  const std::filesystem::path folder = base / leaf;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
  return WidePath(folder.string());
}

}  // namespace

void SetCoreFolders(std::u16string data_folder, std::u16string temp_folder) {
  Folders& folders = Global();
  folders.data = std::move(data_folder);
  folders.temp = std::move(temp_folder);
  folders.set = true;
}

std::u16string GetDataFolder() { return Global().set ? Global().data : StateFolder("data"); }

std::u16string GetLibraryTempFolder() { return Global().set ? Global().temp : StateFolder("temp"); }

}  // namespace vo
