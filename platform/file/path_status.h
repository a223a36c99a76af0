#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace platform {

// What a name in the file system stands for.
enum class PathKind : uint8_t {
  kMissing,  // nothing there, or a part of the path that cannot be searched
  kFile,     // a regular file
  kFolder,
  kLink,   // a symbolic link itself (only LinkStatusOf reports it)
  kOther,  // a device, pipe or socket
};

// A snapshot of one name: its kind and, for what is there, its size, last write and the
// permission bits of its mode.
struct PathStatus {
  PathKind kind = PathKind::kMissing;
  uint64_t size = 0;
  std::chrono::system_clock::time_point modified{};
  std::filesystem::perms permissions = std::filesystem::perms::none;

  bool exists() const { return kind != PathKind::kMissing; }
};

// The status of what path leads to, following symbolic links (a dangling link is kMissing).
PathStatus StatusOf(const std::filesystem::path& path);

// The status of the name itself: a symbolic link is kLink and is not followed.
PathStatus LinkStatusOf(const std::filesystem::path& path);

// Whether path leads to anything, following symbolic links.
bool PathExists(const std::filesystem::path& path);

// Whether path leads to a folder, following symbolic links.
bool IsFolder(const std::filesystem::path& path);

// Whether both paths lead to one file (through links, "." or ".."); false when either is missing.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform
