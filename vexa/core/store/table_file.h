#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "platform/file/shared_stream.h"

namespace vo {

// One file of a table: positional reads and writes. Results are those of the table store: 0,
// kShortTransfer when fewer bytes moved than asked, or a system error number.
class TableFile {
 public:
  enum class Access { kRead, kReadWrite };
  // How the file is held against other table objects and processes on the same file.
  using Share = platform::StreamShare;

  TableFile() = default;
  ~TableFile() { Close(); }
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  // Opens an existing file; an open that the file's current holders do not admit gives the
  // sharing violation.
  int32_t Open(const std::string& path, Access access, Share share);
  // Creates the file, replacing one that exists, held by this object alone.
  int32_t Create(const std::string& path);
  // Holds the file alone for a moment, as before it is replaced (the sharing violation while
  // another object has it open), and gives the hold back.
  int32_t HoldAlone();
  void ReleaseAlone();
  int32_t Close();
  bool is_open() const { return file_ != nullptr; }

  int32_t ReadAt(uint64_t offset, std::span<uint8_t> bytes);
  int32_t WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
  int32_t Append(std::span<const uint8_t> bytes, uint64_t* offset);
  // Hands buffered data to the system (not a sync to the disk).
  int32_t Flush();
  // Flush, then a sync to the disk: what was written survives a power cut.
  int32_t Sync();
  int64_t Size();

 private:
  enum class LastOp { kNone, kRead, kWrite };

  // Moves to `offset` unless the stream is already there in the same direction (the run-time
  // needs a seek between a read and a write).
  int32_t MoveTo(uint64_t offset, LastOp op);

  std::FILE* file_ = nullptr;
  Share share_ = Share::kNone;
  // Known while the file is open: its size and the stream's position and direction.
  int64_t size_ = -1;
  uint64_t position_ = 0;
  LastOp last_ = LastOp::kNone;
};

inline constexpr int32_t kShortTransfer = -8;

// A seam for tests: called before every write of a table file with its size; returning a
// system error number makes that write fail as a full disk would (nothing is written).
using TableWriteFault = std::function<int32_t(size_t bytes)>;
void SetTableWriteFaultForTesting(TableWriteFault fault);

// A seam for tests: the pause of a compaction between copied values.
using CompactionPause = std::function<void(int32_t milliseconds)>;
void SetCompactionPauseForTesting(CompactionPause pause);
void CompactionSleep(int32_t milliseconds);

// The system error number of an errno value (the Windows numbering that callers see).
int32_t SystemErrorNumber(int errno_value);

}  // namespace vo
