#include "vexa/core/folders/data_folders.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/home.h"
#include "platform/host_name.h"
#include "platform/library.h"
#include "platform/random.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "vexa/core/folders/folder_plan.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

using platform::Registry;
using platform::RegistryHive;
using platform::SystemError;

struct Built {
  std::mutex mutex;
  std::u16string queue;
  bool built = false;
};

Built& Global() {
  static Built built;
  return built;
}

std::u16string FolderOverride(std::u16string_view base_name) {
  for (const RegistryHive hive : {RegistryHive::kCurrentUser, RegistryHive::kLocalMachine}) {
    std::u16string text;
    if (Registry(hive).GetString(kDataFolderKey, base_name, &text) == SystemError::kSuccess &&
        !text.empty()) {
      return text;
    }
  }
  return std::u16string();
}

std::u16string AppDataFolder() {
  std::filesystem::path folder;
  platform::EnsureHomeFolder(platform::HomeFolder::kData, &folder);
  return WidePath(folder.string());
}

void CreateFolder(const std::u16string& path) { platform::CreatePrivateFolders(NativePath(path)); }

}  // namespace

std::u16string GetExecutableName() {
  return WidePath(platform::ExecutablePath().filename().string());
}

std::u16string ExecutableBaseName(std::u16string_view file_name) {
  return std::u16string(file_name.substr(0, file_name.find(u'.')));
}

std::u16string GetModulePath(std::u16string_view suffix, bool with_base_name) {
  std::u16string path = WidePath(platform::ExecutablePath().parent_path().string());
  path += suffix;
  if (with_base_name) path += u"/" + ExecutableBaseName(GetExecutableName());
  return path;
}

void BuildDataFolders() {
  Built& built = Global();
  FolderInputs inputs;
  inputs.executable_name = GetExecutableName();
  // The per-user data folder stands in for the program's folder: state lives in the home folders.
  inputs.program_folder = AppDataFolder();
  inputs.prefix = GetApplicationPrefix();
  inputs.base_path = GetApplicationBasePath();
  inputs.override_text = FolderOverride(ExecutableBaseName(inputs.executable_name));
  if (!inputs.override_text.empty()) {
    inputs.app_data_folder = AppDataFolder();
    inputs.computer_name = platform::Utf8ToUtf16(platform::ComputerName());
  }
  const FolderPlan plan = PlanDataFolders(inputs);
  CreateFolder(plan.temp);
  CreateFolder(plan.data);
  CreateFolder(plan.queue);
  SetCoreFolders(plan.data, plan.temp);
  const std::lock_guard<std::mutex> lock(built.mutex);
  built.queue = plan.queue;
  built.built = true;
}

bool DataFoldersBuilt() {
  const std::lock_guard<std::mutex> lock(Global().mutex);
  return Global().built;
}

std::u16string GetQueueFolder() {
  const std::lock_guard<std::mutex> lock(Global().mutex);
  return Global().queue;
}

std::u16string MakeTempFilePath() {
  platform::Guid guid;
  platform::NewGuid(&guid);
  char text[64];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2],
                guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  return GetLibraryTempFolder() + u"/VO" + platform::Utf8ToUtf16(text);
}

}  // namespace vo
