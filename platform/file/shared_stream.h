#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/system_error.h"

namespace platform {

// How an opened stream is held against other opens of the same file, from this process or
// another. A holder with kNone keeps every other open out; kReadWrite holders admit each other.
enum class StreamShare : uint8_t { kNone, kReadWrite };

enum class StreamOpen : uint8_t {
  kRead,       // An existing file, for reading.
  kReadWrite,  // An existing file, for reading and writing.
  kCreate,     // Created or emptied, for reading and writing; never through a symbolic link.
};

// Opens a C stream on path, held with the given sharing until it is closed. An open that the
// current holders do not admit fails with kSharingViolation and changes nothing (kCreate empties
// the file only once the hold is taken). A new file is private to its owner. On success *file is
// the caller's to close with fclose.
SystemError OpenSharedStream(const std::string& path, StreamOpen how, StreamShare share,
                             std::FILE** file);

// Takes the stream's file for this holder alone, as when it is about to be replaced: fails with
// kSharingViolation while another holder has it open, and then leaves the hold as it was.
SystemError HoldStreamAlone(std::FILE* file);

// Returns the stream's hold to the sharing it was opened with.
void ReleaseStreamAlone(std::FILE* file, StreamShare share);

// Writes the stream's buffered data and makes everything written to the file durable, as a
// power cut after it returns cannot undo.
SystemError SyncStream(std::FILE* file);

}  // namespace platform
