/*
 * Opens a descriptor with open, which takes a creation mode, then wraps it in a C stream with
 * fdopen. FlagsOf gives the flags and the stream mode as a pair, since the two must agree.
 */
#include "platform/file/private_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;

struct AccessFlags {
  int flags;
  const char* stream_mode;  // for fdopen
};

// fdopen neither creates, empties nor tests for an existing file, so the open flags have to carry
// those parts of each access.
AccessFlags FlagsOf(StreamAccess access) {
  switch (access) {
    case StreamAccess::kRead:
      return {O_RDONLY, "r"};
    case StreamAccess::kReadUpdate:
      return {O_RDWR, "r+"};
    case StreamAccess::kWrite:
      return {O_WRONLY | O_CREAT | O_TRUNC, "w"};
    case StreamAccess::kWriteUpdate:
      return {O_RDWR | O_CREAT | O_TRUNC, "w+"};
    case StreamAccess::kAppend:
      return {O_WRONLY | O_CREAT | O_APPEND, "a"};
    case StreamAccess::kAppendUpdate:
      return {O_RDWR | O_CREAT | O_APPEND, "a+"};
    case StreamAccess::kWriteNew:
      return {O_WRONLY | O_CREAT | O_EXCL, "w"};
    case StreamAccess::kWriteUpdateNew:
      return {O_RDWR | O_CREAT | O_EXCL, "w+"};
  }
  return {O_RDONLY, "r"};
}

}  // namespace

std::FILE* OpenPrivateStream(const std::filesystem::path& path, StreamAccess access) {
  const AccessFlags how = FlagsOf(access);
  int descriptor;
  do {
    // The mode counts only when this call creates the file; an existing one keeps its own.
    descriptor = ::open(path.c_str(), how.flags | O_CLOEXEC, kPrivateMode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return nullptr;
  std::FILE* stream = ::fdopen(descriptor, how.stream_mode);
  if (stream == nullptr) {
    // close may overwrite errno, which the caller reads after a null result.
    const int error = errno;
    ::close(descriptor);
    errno = error;
  }
  return stream;
}

}  // namespace platform
