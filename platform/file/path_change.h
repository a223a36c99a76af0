#pragma once

#include <filesystem>

#include "platform/system_error.h"

namespace platform {

// Removes one name: a file, a symbolic link (never what it leads to) or an empty folder.
// kFileNotFound when nothing has the name; a folder with entries stays (kDirNotEmpty).
SystemError RemovePath(const std::filesystem::path& path);

// Renames from to to in one step; a file that to already names is replaced. Nothing but the two
// names changes, and a failure leaves both as they were.
SystemError RenamePath(const std::filesystem::path& from, const std::filesystem::path& to);

// Sets the permission bits of what path leads to (following a symbolic link).
SystemError SetPathPermissions(const std::filesystem::path& path, std::filesystem::perms mode);

}  // namespace platform
