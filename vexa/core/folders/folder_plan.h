#pragma once

#include <string>

namespace vo {

// What the data folders are made of, gathered from the program, the application and the
// registry, so that the rules below can be followed without a real program or host.
struct FolderInputs {
  std::u16string executable_name;  // file name of the program, such as "client.exe"
  std::u16string program_folder;   // its folder
  std::u16string prefix;           // the application prefix, may be empty
  std::u16string base_path;        // the application's base path, may be empty
  std::u16string override_text;    // the DataFolder registry value, may be empty
  std::u16string app_data_folder;  // the per-user data folder ("%APPDATA%")
  std::u16string computer_name;
};

struct FolderPlan {
  std::u16string data;
  std::u16string temp;
  std::u16string queue;
};

// The folders, with "/" between parts (a "\" of the inputs becomes "/").
FolderPlan PlanDataFolders(const FolderInputs& inputs);

}  // namespace vo
