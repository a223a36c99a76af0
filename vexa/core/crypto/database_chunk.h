#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vexa/core/crypto/page_codec.h"

namespace vo {

// Why a chunk of a downloaded database was not written; the message is the one the client
// log and the server's caller see.
class ChunkFailure : public std::runtime_error {
 public:
  explicit ChunkFailure(std::u16string message);
  const std::u16string& message() const { return message_; }

 private:
  std::u16string message_;
};

// One chunk of a database file that the server sends in order, page by page.
struct DatabaseChunk {
  int32_t page_size = 0;
  int32_t offset = 0;
  int32_t file_size = 0;
  std::u16string_view db_type;  // "test" writes the pages in the clear
  std::u16string_view path;
  std::span<const uint8_t> data;
  bool has_data = false;  // false for a null chunk
  std::span<const uint8_t> key;
};

// Results of EncryptDatabasePage.
enum PageEncryptResult : int32_t {
  kPageEncrypted = 0,
  kPageOutputTooSmall = 4,
  kPageNoMemory = 7,
};

// Writes the chunk at its offset (a repeated chunk overwrites itself), encrypting each page
// with the key when there is one; the offset must lie within the file written so far. Raises
// ChunkFailure. Progress goes to the client log when it runs.
void HandleFileChunk(const DatabaseChunk& chunk);

// Encrypts one page for the local encrypted store into `output` (capacity in *capacity,
// which becomes the page size). For page 1 the file change counter in `page` is raised first.
int32_t EncryptDatabasePage(std::span<uint8_t> page, uint8_t* output, int32_t* capacity,
                            uint32_t page_number, std::span<const uint8_t> key);
// The same with a codec that the caller keeps for many pages.
int32_t EncryptDatabasePageWith(PageCodec& codec, std::span<uint8_t> page, uint8_t* output,
                                int32_t* capacity, uint32_t page_number);

}  // namespace vo
