#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file/block_file.h"
#include "zmprov/sync/deploy/chain_status.h"

namespace zm::sync {

// How an output file stream opens its path.
enum class FileOpenMode : uint8_t {
  kAppend = 0,     // an existing file, written at its end
  kCreateNew = 1,  // a new file; one that exists is a failure
  kCreateOrTruncate = 2,
  kWriteExisting = 3,  // an existing file, written from its start
};

// A file read through the engine's file layer. Failures raise -602 with the name and the
// system's error number.
class ZMFileIStream final : public ZmInStrmIface {
 public:
  explicit ZMFileIStream(ChainStatus& status) : status_(status) {}
  bool Open(const std::string& path);
  size_t Read(std::span<std::byte> out) override;
  void Close() override { file_.reset(); }

  // The size of the open file; false (raised) when it cannot be measured.
  bool Size(uint64_t& size);
  void Seek(uint64_t offset) { position_ = offset; }

 private:
  void Fail(platform::SystemError error);

  ChainStatus& status_;
  std::unique_ptr<platform::BlockFile> file_;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
};

// A file written through the engine's file layer; with commit_each_write every write is made
// durable before the next.
class ZMFileOStream final : public ZmOutStrmIface {
 public:
  ZMFileOStream(ChainStatus& status, bool commit_each_write = false)
      : status_(status), commit_(commit_each_write) {}
  bool Open(const std::string& path, FileOpenMode mode);
  void Write(std::span<const std::byte> data) override;
  // Makes what was written durable (unless the chain failed) and closes the file.
  void Close() override;
  uint64_t Position() const { return position_; }

 private:
  void Fail(platform::SystemError error);

  ChainStatus& status_;
  bool commit_;
  std::unique_ptr<platform::BlockFile> file_;
  uint64_t position_ = 0;
};

}  // namespace zm::sync
