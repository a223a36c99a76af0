#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace vo {

// The cipher of an encrypted local SQLite database: each page, and each page image in its
// rollback journal, is encrypted on its own and keeps its size (no nonce, no tag). The key
// text chooses the cipher by a prefix: "aes128:" (also the default without prefix) and
// "aes256:" use AES-XTS with the page number as tweak, "rc4:" RC4 keyed per page. The first
// 24 bytes of page 1 stay clear, so that SQLite can read the page size before it has a key.
// A codec is used by one thread at a time; create one per file.

// Where an encrypted unit lives: its place is the page number in the database file, the
// byte offset in a journal. The two never share a tweak.
enum class PageDomain : uint8_t { kDatabase = 0, kJournal = 1 };

inline constexpr size_t kPageClearHeaderBytes = 24;
inline constexpr uint32_t kMinCodecPageSize = 512;
inline constexpr uint32_t kMaxCodecPageSize = 65536;

// True for the page sizes that SQLite uses: powers of two in 512..65536.
bool IsCodecPageSize(int64_t size);

class PageCodec {
 public:
  virtual ~PageCodec() = default;

  // A codec for the key text (prefix included); null when the key is empty or the cipher
  // cannot be set up.
  static std::unique_ptr<PageCodec> Create(std::span<const uint8_t> key);

  // Encrypts or decrypts a database page in place; page 1 keeps its clear header.
  bool EncryptPage(std::span<uint8_t> page, uint32_t page_number);
  bool DecryptPage(std::span<uint8_t> page, uint32_t page_number);
  // The same for any unit: `data` at least 16 bytes.
  virtual bool Transform(std::span<uint8_t> data, PageDomain domain, uint64_t place,
                         bool encrypt) = 0;
};

}  // namespace vo
