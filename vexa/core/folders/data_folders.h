#pragma once

#include <string>
#include <string_view>

namespace vo {

// The client's folders, built once at the library's start, before other threads use them:
//   data base     the DataFolder registry override for this program (current user, then local
//                 machine; "%APPDATA%" is the per-user data folder, and the computer's name is
//                 appended), else the application's base path + "/CWData[_prefix]", else the
//                 per-user data folder + "/CWData[_prefix]"
//   data folder   data base + "/" + program base name      (tables, log, request store)
//   temp folder   data base + "/temp/" + program base name
//   queue folder  data folder + "/VexaQ/" + program base name
// Returned paths use "/". Folders are made with mode 0700. BuildDataFolders also hands the data
// and temporary folders to the core (store/folders.h).
void BuildDataFolders();
bool DataFoldersBuilt();
std::u16string GetQueueFolder();

// The running program's file name, and that name up to its first "." ("my.app" gives "my").
std::u16string GetExecutableName();
std::u16string ExecutableBaseName(std::u16string_view file_name);

// The program's folder, then `suffix`, then with `with_base_name` "/" and its base name.
std::u16string GetModulePath(std::u16string_view suffix, bool with_base_name);

// A new temporary file path: the temporary folder + "/VO" + a GUID in braces, upper case.
std::u16string MakeTempFilePath();

// The registry place of the folder override.
inline constexpr std::u16string_view kDataFolderKey =
    u"software\\Quorvane\\Messaging Client\\DataFolder";

}  // namespace vo
