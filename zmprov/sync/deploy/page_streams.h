#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zmprov/engine/crypto/encryption_state.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/sync/deploy/chain_status.h"
#include "zmprov/sync/deploy/file_streams.h"

namespace zm::sync {

inline constexpr size_t kPageStreamBufferSize = 16384;

// Walks the blocks of a database image: block 0 holds the storage header, then map pages come
// in pairs, each pair followed by page size / 8 - 1 data pages. Map pages and the copies after
// them are never encrypted.
class ImagePageWalk {
 public:
  enum class Kind : uint8_t { kHeader, kMap, kData };
  void Start(uint16_t page_size);
  // The kind of the next block.
  Kind Next();

 private:
  uint64_t counter_ = 0;
  uint64_t next_map_ = 1;
  uint32_t entries_ = 0;
};

// Checks the storage header at the start of an image: the banner and one of the five page
// sizes. -1004 with the stream's name otherwise.
bool CheckImageHeader(ChainStatus& status, std::span<const std::byte> header);

// Takes a plain database image and writes it with its pages encrypted under key (when key is
// null the pages pass unchanged and only the header is checked). The header's key-check field
// must be the plain one (-840); the new one and the header CRC are written in. Close processes
// what is buffered: a cut page or bytes beyond the last page are -1004.
class ZMDBPageEncryptOStream final : public ZmOutStrmIface {
 public:
  ZMDBPageEncryptOStream(ChainStatus& status, ZmOutStrmIface& downstream, const char* key);
  void Write(std::span<const std::byte> data) override;
  void Close() override;

 private:
  bool Process(bool final);
  bool ProcessHeader();

  ChainStatus& status_;
  ZmOutStrmIface& downstream_;
  std::optional<std::string> key_;
  EncryptionState encryption_;
  std::vector<std::byte> buffer_;
  size_t fill_ = 0;
  uint16_t page_size_ = 0;
  ImagePageWalk walk_;
};

// Reads an encrypted database image and gives it decrypted under key, with the plain key-check
// field and a new header CRC, so that it opens without a key. An unencrypted image is -840, an
// obfuscated one -851 "database obfuscated"; a cut page is -1004.
class ZMDBPageDecryptIStream final : public ZmInStrmIface {
 public:
  ZMDBPageDecryptIStream(ChainStatus& status, ZmInStrmIface& upstream, const char* key);
  size_t Read(std::span<std::byte> out) override;
  void Close() override;

 private:
  bool ReadHeaderPage();
  bool ReadPage();

  ChainStatus& status_;
  ZmInStrmIface& upstream_;
  std::string key_;
  EncryptionState encryption_;
  std::vector<std::byte> output_;
  size_t output_at_ = 0;
  uint16_t page_size_ = 0;
  ImagePageWalk walk_;
  bool started_ = false;
  bool end_ = false;
};

// A page-decrypted read of an encrypted database file, with a communication area of its own:
// each call copies its status into the caller's record. The file transfer uploads encrypted
// databases through it.
struct DecryptedDatabaseFile {
  ChainStatus status;
  ZMFileIStream file{status};
  std::unique_ptr<ZMDBPageDecryptIStream> pages;
};
std::unique_ptr<DecryptedDatabaseFile> OpenDecryptedDatabaseFile(const std::string& path,
                                                                 const char* key,
                                                                 ErrorRecord& record);
size_t ReadDecryptedDatabaseFile(DecryptedDatabaseFile& file, std::span<std::byte> out,
                                 ErrorRecord& record);
void CloseDecryptedDatabaseFile(std::unique_ptr<DecryptedDatabaseFile> file);

}  // namespace zm::sync
