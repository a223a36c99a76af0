#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace platform {

// The names in a folder, without "." and "..", in the order the file system gives them. On a
// failure part-way the names read so far stay in *names and the error is returned.
SystemError ListFolder(const std::filesystem::path& folder, std::vector<std::string>* names);

// Creates one folder, private to its owner (mode 0700 whatever the creation mask); its parent
// must exist. kAlreadyExists when something has the name already, which is left as it is.
SystemError CreatePrivateFolder(const std::filesystem::path& folder);

}  // namespace platform
