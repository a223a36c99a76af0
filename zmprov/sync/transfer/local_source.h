#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zmprov/engine/digest/digests.h"
#include "zmprov/engine/os/plain_file.h"
#include "zmprov/sync/deploy/page_streams.h"

namespace zm::sync {

inline constexpr size_t kTransferPiece = 4096;
using Md5Digest = std::array<uint8_t, kMd5DigestSize>;

// The local file of an upload read from its start: as stored, or in key mode page-decrypted.
// Reads give the bytes placed, 0 at the end, -1 on failure.
class LocalSource {
 public:
  // Null when the file cannot be opened.
  static std::unique_ptr<LocalSource> Open(const std::string& path, const char* key);
  ~LocalSource();

  int64_t Read(std::span<std::byte> out);
  // Moves on by n bytes (key mode reads and drops them); false on failure or at the end.
  bool Skip(uint64_t n);

 private:
  LocalSource() = default;
  std::unique_ptr<PlainFile> plain_;
  std::unique_ptr<DecryptedDatabaseFile> decrypted_;
  uint64_t position_ = 0;
};

// The size of the local file as its readers see it; 0 when it cannot be opened.
uint64_t LocalSourceSize(const std::string& path);

// MD5 of the first n bytes of the file (all of it when n is 0 or not below its size). False
// when there is nothing to digest or the file cannot be read.
bool Md5OfPrefix(const std::string& path, const char* key, uint64_t n, Md5Digest& digest);

// Copies a file into a new or emptied one.
bool CopyLocalFile(const std::string& from, const std::string& to);

}  // namespace zm::sync
