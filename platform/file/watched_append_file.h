#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/file/append_file.h"

namespace platform {

// An AppendFile kept under its name while other programs may read, copy, cut, remove, move
// away or replace it between two appends. Whether the name still leads to the open file is
// learnt from the system's notices about the file, not by looking at it: a look at a file's
// attributes makes its next write store new times on disk, which costs more than the write.
// One user at a time.
class WatchedAppendFile {
 public:
  WatchedAppendFile() = default;
  WatchedAppendFile(const WatchedAppendFile&) = delete;
  WatchedAppendFile& operator=(const WatchedAppendFile&) = delete;
  ~WatchedAppendFile() { Close(); }

  // Opens or creates (private to its owner). False when it cannot be opened.
  bool Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  // False once the open file was removed, moved away or replaced, so that its name leads to
  // another file or none.
  bool StillNamed();
  // The end of the file, which the writes of others and a cut move too; -1 on failure.
  int64_t End() const { return file_.End(); }
  // Writes all bytes in one call; false on a short or failed write.
  bool Append(std::string_view bytes) { return file_.Append(bytes); }

 private:
  AppendFile file_;
  int notices_ = -1;  // without them, every StillNamed looks at the name
  std::filesystem::path path_;
};

}  // namespace platform
