#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Trace folders come from settings in their Windows form. On this system "\" and "/" both
// separate, "." and ".." are resolved in the text (never above the root), a leading "/" is an
// absolute path, and a leading "\" or a drive ("C:\...", "\\server\...") means the root of a
// drive, for which the state folder stands. Any other text is relative to the state folder.
namespace lumtrail {

std::filesystem::path NativeTracePath(std::u16string_view windows_path);

// Creates the folder and its missing parents (mode 0700); true when it exists afterwards.
bool CreateFolderPath(std::u16string_view windows_path);
bool CreateNativeFolderPath(const std::filesystem::path& folder);

bool FolderExists(const std::filesystem::path& folder);

// The entry of the folder with that name ignoring case (an existing one wins, so that module
// names in another case share a folder), else the name as given.
std::filesystem::path FindEntryIgnoringCase(const std::filesystem::path& folder,
                                            std::u16string_view name);

}  // namespace lumtrail
