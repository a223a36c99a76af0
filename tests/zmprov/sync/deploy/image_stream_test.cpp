/*
 * Runs the stream layers of deployment in memory: the block cipher streams with their padding, the
 * walk that tells header, map and data pages apart, and the streams that encrypt or decrypt
 * database pages. MemoryIn and MemoryOut stand at the ends of each chain. The fixture's helpers
 * push a string through a chain and return the result, with the failed flag taken from the
 * ChainStatus shared by its streams. The error code and its parameter arrive in the SQLCA, which
 * is why the engine lock is held and Reset runs between cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/zmprov/sync/deploy/database_files.h"
#include "zmprov/engine/file/storage_header.h"
#include "zmprov/sync/deploy/cipher_streams.h"
#include "zmprov/sync/deploy/page_streams.h"

namespace zm::sync {
namespace {

class MemoryIn final : public ZmInStrmIface {
 public:
  explicit MemoryIn(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(std::span<std::byte> out) override {
    // Once the bytes are used up n is 0, which the reading loops take as the end of the stream.
    const size_t n = std::min(out.size(), bytes_.size() - at_);
    std::memcpy(out.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  void Close() override {}

 private:
  std::string bytes_;
  size_t at_ = 0;
};

class MemoryOut final : public ZmOutStrmIface {
 public:
  void Write(std::span<const std::byte> data) override {
    bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
  }
  void Close() override { closed = true; }
  std::string bytes;
  bool closed = false;
};

// The view does not own the bytes, so the string must outlive its use; a temporary lasts only
// until the end of the full expression.
std::span<const std::byte> Bytes(const std::string& text) { return std::as_bytes(std::span(text)); }

std::string Param(const SQLCA& sqlca, size_t n) {
  std::array<char, 80> buffer{};
  GetSqlcaParam(sqlca, n, buffer);
  return buffer.data();
}

class ImageStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
    std::array<std::byte, AesCbcCipher::kKeySize> key{};
    key[0] = std::byte{0x42};
    // Both objects get the same key, so what encrypt_ produces can be read through decrypt_
    // without the two sharing any cipher state.
    for (auto* cipher : {&encrypt_, &decrypt_}) {
      cipher->SetKey(AesCbcCipher::kEncrypt, key);
      cipher->SetKey(AesCbcCipher::kDecrypt, key);
    }
  }
  void TearDown() override { LeaveEngineLock(); }
  void Reset() {
    ResetSqlcaStatus(sqlca_);
    engine_context.error_pending = false;
  }

  std::string Encrypt(const std::string& plain, bool cancel) {
    ChainStatus status;
    MemoryOut out;
    ZMEncryptOStream stream(status, out, encrypt_);
    stream.Write(Bytes(plain));
    // Set after the data has gone in and before Close, because Close is where the final block is
    // padded or, when cancelled, left out.
    status.cancelled = cancel;
    stream.Close();
    EXPECT_TRUE(out.closed);
    return out.bytes;
  }
  std::string Decrypt(const std::string& cipher_text, bool& failed) {
    ChainStatus status;
    MemoryIn in(cipher_text);
    ZMDecryptIStream stream(status, in, decrypt_);
    std::string plain;
    // Seven bytes do not divide a 16-byte block, so the stream has to keep the rest of a decrypted
    // block for the next call.
    std::array<std::byte, 7> piece{};
    while (size_t n = stream.Read(piece)) plain.append(reinterpret_cast<char*>(piece.data()), n);
    failed = status.failed;
    return plain;
  }

  // The image through a page-encrypting (key given) or page-decrypting stream.
  std::string Pages(const std::string& image, const char* key, bool encrypt, bool& failed) {
    // The name given here comes back as the error parameter when an image is refused.
    ChainStatus status{false, false, "img"};
    std::string result;
    if (encrypt) {
      MemoryOut out;
      ZMDBPageEncryptOStream stream(status, out, key);
      // Pieces of 3000 bytes do not line up with the page sizes in use. One piece spans parts of
      // several 1024-byte pages, while a 16384-byte page needs six pieces to fill.
      for (size_t at = 0; at < image.size(); at += 3000)
        stream.Write(Bytes(image.substr(at, 3000)));
      stream.Close();
      result = out.bytes;
    } else {
      MemoryIn in(image);
      ZMDBPageDecryptIStream stream(status, in, key);
      std::array<std::byte, 2048> piece{};
      while (size_t n = stream.Read(piece)) result.append(reinterpret_cast<char*>(piece.data()), n);
      stream.Close();
    }
    failed = status.failed;
    return result;
  }

  std::string Image(uint16_t page_size) {
    // The page size is part of the name, so images of different sizes in one test do not meet in
    // the same file.
    const std::string path = home_.File("image" + std::to_string(page_size) + ".zdb").string();
    std::vector<std::string> rows;
    rows.reserve(200);
    // The second row reads "row 7919", the text that the page test looks for.
    for (int i = 0; i < 200; ++i) rows.push_back("row " + std::to_string(i * 7919));
    EXPECT_TRUE(testing::DatabaseFiles::Create(path, nullptr, rows, page_size).has_value());
    return testing::ReadFileBytes(path);
  }

  qv_test::TempHome home_;
  SQLCA sqlca_;
  AesCbcCipher encrypt_;
  AesCbcCipher decrypt_;
};

TEST_F(ImageStreamTest, CipherStreamsPadCancelAndCheckTheirEnd) {
  const std::string plain(32, 'p');
  const std::string sealed = Encrypt(plain, false);
  // The input already fills two blocks, so a third is added for padding alone: 32 + 16 = 48.
  ASSERT_EQ(sealed.size(), 48u);
  bool failed = false;
  EXPECT_EQ(Decrypt(sealed, failed), plain);
  EXPECT_FALSE(failed);
  // The last block was a whole block of padding.
  std::string last = sealed.substr(32);
  std::array<std::byte, 16> block{};
  std::memcpy(block.data(), last.data(), 16);
  AesCbcCipher check;
  std::array<std::byte, AesCbcCipher::kKeySize> key{};
  key[0] = std::byte{0x42};
  check.SetKey(AesCbcCipher::kDecrypt, key);
  std::array<std::byte, 16> iv{};
  // In CBC mode each block is combined with the cipher block before it, so the third block can be
  // decrypted alone with bytes 16 to 31 as its IV.
  std::memcpy(iv.data(), sealed.data() + 16, 16);
  check.SetIv(AesCbcCipher::kDecrypt, iv);
  ASSERT_TRUE(check.Process(AesCbcCipher::kDecrypt, block));
  std::array<std::byte, 16> padding{};
  // Each padding byte holds the padding length, here 16.
  padding.fill(std::byte{16});
  EXPECT_EQ(block, padding);

  // A cancelled stream leaves whole blocks only.
  EXPECT_EQ(Encrypt(std::string(40, 'c'), true).size(), 32u);

  struct Case {
    std::string cipher_text;
    const char* text;
  };
  // Cancelling leaves one whole block without padding. Its last plain byte is a space, value 32,
  // which cannot be a padding length of 1 to 16.
  const std::string unpadded = Encrypt(std::string(16, ' '), true);
  // The first three lengths are 33, 49 and 0. Even empty data encrypts to one block of padding, so
  // an empty stream is an error too.
  const Case cases[] = {
      {sealed.substr(0, 33), "data not aligned"},
      {sealed + "x", "data not aligned"},
      {"", "data not aligned"},
      {unpadded, "invalid padding"},
  };
  for (const Case& c : cases) {
    Reset();
    Decrypt(c.cipher_text, failed);
    EXPECT_TRUE(failed) << c.text;
    EXPECT_EQ(sqlca_.Code(), SqlCode::kDecryptionFailed) << c.text;
    EXPECT_EQ(Param(sqlca_, 1), c.text);
  }
}

TEST_F(ImageStreamTest, PageWalkSkipsMapPairs) {
  ImagePageWalk walk;
  walk.Start(1024);
  std::vector<uint64_t> maps;
  // The header is block 0, maps are 1 and 2, and 127 data pages run from 3 to 129, so pairs repeat
  // every 129 blocks. 300 blocks reach the third pair; a fourth would begin at 388.
  for (uint64_t block = 0; block < 300; ++block) {
    const ImagePageWalk::Kind kind = walk.Next();
    if (block == 0) {
      EXPECT_EQ(kind, ImagePageWalk::Kind::kHeader);
    }
    if (kind == ImagePageWalk::Kind::kMap) maps.push_back(block);
  }
  // Pairs of map pages, each pair followed by 1024 / 8 - 1 data pages.
  EXPECT_EQ(maps, (std::vector<uint64_t>{1, 2, 130, 131, 259, 260}));
}

TEST_F(ImageStreamTest, PagesEncryptAndDecryptBackToTheImage) {
  for (uint16_t page_size : {uint16_t{1024}, uint16_t{16384}}) {
    Reset();
    const std::string image = Image(page_size);
    bool failed = false;
    const std::string sealed = Pages(image, "k3y", true, failed);
    ASSERT_FALSE(failed) << sqlca_.sqlcode;
    // Pages are encrypted in place, so page offsets are the same in both images and can be
    // compared directly.
    ASSERT_EQ(sealed.size(), image.size());
    EXPECT_NE(sealed, image);
    EXPECT_EQ(sealed.find("row 7919"), std::string::npos);
    EXPECT_NE(image.find("row 7919"), std::string::npos);
    // Map pages pass unchanged.
    EXPECT_EQ(sealed.substr(page_size, size_t{2} * page_size),
              image.substr(page_size, size_t{2} * page_size));
    // Equality covers the header page as well, so decrypting must also undo whatever encryption
    // changed there.
    EXPECT_EQ(Pages(sealed, "k3y", false, failed), image);
    EXPECT_FALSE(failed) << sqlca_.sqlcode;
  }
}

TEST_F(ImageStreamTest, BrokenImagesAreRefused) {
  const std::string image = Image(4096);
  bool failed = false;
  const std::string sealed = Pages(image, "k3y", true, failed);
  ASSERT_FALSE(failed);
  std::string odd_size = image;
  // The page size is stored low byte first: 0xB8, 0x0B is 0x0BB8.
  odd_size[StorageHeader::kPageSizeOffset] = static_cast<char>(0xB8);  // 3000
  odd_size[StorageHeader::kPageSizeOffset + 1] = 0x0B;
  // Built from the encrypted image, since a plain one would already be refused as not encrypted.
  // The flag is added with OR to keep the others.
  std::string obfuscated = sealed;
  obfuscated[StorageHeader::kFlagsOffset] |= static_cast<char>(StorageHeader::kFlagObfuscate);
  std::string banner = image;
  banner[3] = 'x';
  struct Case {
    const char* what;
    std::string bytes;
    bool encrypt;
    SqlCode code;
  };
  const Case cases[] = {
      {"page size", odd_size, true, SqlCode::kNotADatabase},
      {"page size", odd_size, false, SqlCode::kNotADatabase},
      {"leftover bytes", image + "0123456789", true, SqlCode::kNotADatabase},
      {"cut page", image.substr(0, image.size() - 100), true, SqlCode::kNotADatabase},
      {"cut page", sealed.substr(0, sealed.size() - 100), false, SqlCode::kNotADatabase},
      {"cut header", image.substr(0, 200), true, SqlCode::kNotADatabase},
      {"banner", banner, true, SqlCode::kNotADatabase},
      {"encrypted twice", sealed, true, SqlCode::kEncryptionKeyInvalid},
      {"not encrypted", image, false, SqlCode::kEncryptionKeyInvalid},
      {"wrong key", sealed, false, SqlCode::kEncryptionKeyInvalid},
      {"obfuscated", obfuscated, false, SqlCode::kDecryptionFailed},
  };
  for (const Case& c : cases) {
    Reset();
    // The label selects the key as well as naming the case in failures, so renaming "wrong key" in
    // the table would make that case run with the right key.
    const bool wrong_key = std::string(c.what) == "wrong key";
    Pages(c.bytes, wrong_key ? "other" : "k3y", c.encrypt, failed);
    EXPECT_TRUE(failed) << c.what;
    EXPECT_EQ(sqlca_.Code(), c.code) << c.what;
  }
  // The table checks only codes, and each Reset clears the status before it, so the two parameters
  // are checked in runs of their own.
  Reset();
  Pages(obfuscated, "k3y", false, failed);
  EXPECT_EQ(Param(sqlca_, 1), "database obfuscated");
  Reset();
  Pages(odd_size, "k3y", true, failed);
  EXPECT_EQ(Param(sqlca_, 1), "img");
}

}  // namespace
}  // namespace zm::sync
