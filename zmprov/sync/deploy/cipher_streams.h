#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "zmprov/engine/crypto/aes_cbc_cipher.h"
#include "zmprov/sync/deploy/chain_status.h"

namespace zm::sync {

inline constexpr size_t kCipherBufferSize = 4096;
inline constexpr size_t kCipherBlock = AesCbcCipher::kBlockSize;

// Encrypts what is written with the caller's cipher (AES-256-CBC, its chain running on from
// earlier use) and writes whole blocks downstream. Close pads (PKCS#7, 1 to 16 bytes) unless the
// chain failed or was cancelled; a cancelled stream leaves only whole blocks and no padding.
class ZMEncryptOStream final : public ZmOutStrmIface {
 public:
  ZMEncryptOStream(ChainStatus& status, ZmOutStrmIface& downstream, AesCbcCipher& cipher)
      : status_(status), downstream_(downstream), cipher_(cipher), buffer_(kCipherBufferSize) {}
  void Write(std::span<const std::byte> data) override;
  void Close() override;

 private:
  bool EncryptAndWrite(size_t n);

  ChainStatus& status_;
  ZmOutStrmIface& downstream_;
  AesCbcCipher& cipher_;
  std::vector<std::byte> buffer_;
  size_t fill_ = 0;
};

// Decrypts what is read from upstream with the caller's cipher. With strip_padding the last
// block's PKCS#7 padding is checked and removed ("invalid padding" otherwise); without it every
// whole block is given, as for a file whose writing was interrupted. Data that is not a whole
// number of blocks fails with "data not aligned" at its end.
class ZMDecryptIStream final : public ZmInStrmIface {
 public:
  ZMDecryptIStream(ChainStatus& status, ZmInStrmIface& upstream, AesCbcCipher& cipher,
                   bool strip_padding = true)
      : status_(status), upstream_(upstream), cipher_(cipher), strip_padding_(strip_padding) {}
  size_t Read(std::span<std::byte> out) override;
  void Close() override { upstream_.Close(); }

 private:
  bool Refill();

  ChainStatus& status_;
  ZmInStrmIface& upstream_;
  AesCbcCipher& cipher_;
  bool strip_padding_;
  // Cipher text read ahead (the last block stays back until the end is known), and the plain
  // text decrypted but not yet given.
  std::vector<std::byte> held_;
  std::vector<std::byte> plain_;
  size_t plain_at_ = 0;
  bool upstream_ended_ = false;
  bool end_ = false;
  bool any_data_ = false;
};

}  // namespace zm::sync
