#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zmprov/engine/file/storage_header.h"
#include "zmprov/engine/os/store_file.h"

namespace zm {

// How a database or temporary file is opened.
struct StorageFileSpec {
  std::string path;
  std::string mirror_path;    // Empty: no mirror.
  uint32_t reserve_size = 0;  // Bytes to reserve at creation or open.
  bool flush = true;          // Flush around header writes (off for db_flags=c and temp files).
};

// Storage failure reasons of file steps.
enum class FileReason : int32_t {
  kRead = 19,
  kWrite = 20,
  kFlush = 21,
  kGrow = 22,
  kTruncate = 23,
  kGetSize = 24,
};

// A database file of fixed-size blocks and its optional mirror, a block-for-block copy that
// takes every write and serves a page that fails its check in the main file. Block 0 holds the
// header; page n is block n + 1. Statuses go to the engine error state; false means failure.
class StorageFile {
 public:
  // Page I/O flags.
  static constexpr uint32_t kRead = 1;
  static constexpr uint32_t kWrite = 2;
  static constexpr uint32_t kExtend = 4;
  static constexpr uint32_t kFromMirror = 8;
  static constexpr uint32_t kMinimumBlocks = 6;

  // Writes a new file from a header that Init filled; deletes it again when that fails.
  static std::unique_ptr<StorageFile> Create(const StorageFileSpec& spec, StorageHeader& header,
                                             bool overwrite);
  // Opens and checks an existing file, reading its header.
  static std::unique_ptr<StorageFile> Open(const StorageFileSpec& spec, StorageHeader& header);
  // Deletes a database file (only an empty one or one with the banner) and its mirror.
  static bool DeleteFiles(const std::string& path, const std::string& mirror_path);

  ~StorageFile();
  StorageFile(const StorageFile&) = delete;
  StorageFile& operator=(const StorageFile&) = delete;

  // Opens the mirror, or makes it when missing. A mirror without a header yet (its copy was
  // cut short) or one checkpoint apart from the main file (a power cut between the two header
  // writes) is copied anew from the main file; one of another generation or database gives
  // -1138.
  bool AttachMirror(const StorageHeader& header);
  bool WriteHeader(StorageHeader& header);
  bool PageIo(uint32_t flags, uint32_t page, std::span<std::byte> buffer);
  bool Grow(uint64_t blocks);
  // Flushes the main file and the mirror (unless flushing is off).
  bool Flush() { return !spec_.flush || FlushBoth(); }
  // Closes both files and, when asked, deletes them.
  void Close(bool delete_files);

  uint64_t FileSize() const { return file_size_; }
  const std::string& path() const { return spec_.path; }

 private:
  StorageFile(StorageFileSpec spec, std::unique_ptr<StoreFile> main, const StorageHeader& header);

  uint64_t PageOffset(uint32_t page) const { return static_cast<uint64_t>(page + 1) << shift_; }
  uint64_t MaxBlocks() const { return (uint64_t{1} << 32) >> shift_; }
  bool FlushBoth();
  bool FirstWrite();
  bool CopyToMirror();

  StorageFileSpec spec_;
  std::unique_ptr<StoreFile> main_;
  std::unique_ptr<StoreFile> mirror_;
  uint32_t page_size_;
  uint8_t shift_;
  uint64_t file_size_;
  uint32_t extensions_;
  uint32_t mirror_reads_;
  bool written_ = false;
};

}  // namespace zm
