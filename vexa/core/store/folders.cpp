#include "vexa/core/store/folders.h"

#include <filesystem>

#include "platform/home.h"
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

std::u16string HomeFolder(platform::HomeFolder which) {
  std::filesystem::path folder;
  platform::EnsureHomeFolder(which, &folder);
  return WidePath(folder.string());
}

}  // namespace

void SetCoreFolders(std::u16string data_folder, std::u16string temp_folder) {
  Folders& folders = Global();
  folders.data = std::move(data_folder);
  folders.temp = std::move(temp_folder);
  folders.set = true;
}

void ResetCoreFolders() { Global() = Folders{}; }

std::u16string GetDataFolder() {
  return Global().set ? Global().data : HomeFolder(platform::HomeFolder::kData);
}

std::u16string GetLibraryTempFolder() {
  return Global().set ? Global().temp : HomeFolder(platform::HomeFolder::kTemp);
}

}  // namespace vo
