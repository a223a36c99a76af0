#pragma once

#include <string>

namespace vo {

// The client core's folders, as the library start builds them (the data folder holds tables and
// the log; the temporary folder holds temporary tables). Until they are set, both lie in the
// home folders of the platform (data and temporary). Set once at start, before other threads use
// them.
void SetCoreFolders(std::u16string data_folder, std::u16string temp_folder);
// Forgets the folders that were set, so that both lie in the platform's home folders again (as a
// test or a restart of the library needs). Not while other threads use the folders.
void ResetCoreFolders();
std::u16string GetDataFolder();
std::u16string GetLibraryTempFolder();

}  // namespace vo
