#pragma once

#include <cstdio>
#include <filesystem>

namespace platform {

// How a C stream is opened: the run-time's "r", "w" and "a", each alone or for update ("+"), and
// "wx" and "w+x", writing a file that must not exist yet (the open fails with EEXIST when it
// does).
enum class StreamAccess {
  kRead,
  kReadUpdate,
  kWrite,
  kWriteUpdate,
  kAppend,
  kAppendUpdate,
  kWriteNew,
  kWriteUpdateNew
};

// Opens a C stream on the file; a file it creates is private to its owner (mode 0600), which
// fopen cannot promise. Null on failure, with the system error left for LastSystemError. The
// caller owns the stream and closes it with fclose.
std::FILE* OpenPrivateStream(const std::filesystem::path& path, StreamAccess access);

}  // namespace platform
