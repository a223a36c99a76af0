#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system_error.h"

namespace platform {

// Where this system keeps its state on disk. With $QUORVANE_HOME set (and not empty) every
// folder is a sub-folder of it, so that a test or a second installation is wholly separate;
// otherwise each comes from its XDG base folder, with the usual fall-backs below $HOME.
//
//   kData    application data (data folders of the libraries)   $XDG_DATA_HOME/quorvane
//   kConfig  settings, among them the registry hives            $XDG_CONFIG_HOME/quorvane
//   kState   logs and trace files                               $XDG_STATE_HOME/quorvane
//   kTemp    temporary files                                    $XDG_CACHE_HOME/quorvane/temp
//   kRuntime sockets and the tables beside them, for this user   $XDG_RUNTIME_DIR/quorvane/run
enum class HomeFolder { kData, kConfig, kState, kTemp, kRuntime };

// Folders of ours are made private to the user, and so are the files in them.
inline constexpr std::filesystem::perms kPrivateFolderMode = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms kPrivateFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// The path of a home folder, read from the environment on every call (tests change it); the
// folder is not created.
std::filesystem::path HomeFolderPath(HomeFolder folder);

// A text that is the same as long as HomeFolderPath gives the same paths (it is made of the
// variables those depend on), so that a caller can keep a path without building it each time.
std::string HomeEnvironmentKey();
// HomeEnvironmentKey() == key, read without building the text.
bool HomeEnvironmentKeyIs(std::string_view key);

// The path of a home folder, created first with its missing parents (mode 0700).
SystemError EnsureHomeFolder(HomeFolder folder, std::filesystem::path* path);

// Creates a folder and each missing parent with mode 0700; folders that exist keep their mode.
// Success when the folder exists afterwards.
SystemError CreatePrivateFolders(const std::filesystem::path& folder);

}  // namespace platform
