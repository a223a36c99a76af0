#pragma once

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <array>
#include <cstddef>
#include <span>

namespace zm {

// AES-256-CBC with one key schedule and one running IV per direction (0 encrypt, 1 decrypt).
// Successive Process calls continue one chain: afterwards the direction's IV is the last
// cipher block. Used by the page encryption and the deploy files.
class AesCbcCipher {
 public:
  static constexpr size_t kKeySize = 32;
  static constexpr size_t kBlockSize = 16;
  enum Direction : int { kEncrypt = 0, kDecrypt = 1 };

  ~AesCbcCipher() { Wipe(); }
  // Schedules the key and sets the direction's IV to zero.
  void SetKey(Direction direction, std::span<const std::byte, kKeySize> key);
  void SetIv(Direction direction, std::span<const std::byte, kBlockSize> iv);
  // Whole blocks in place; false when length is not a multiple of 16 or no key is set.
  bool Process(Direction direction, std::span<std::byte> data);
  void Wipe();

 private:
  CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption encrypt_;
  CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption decrypt_;
  std::array<bool, 2> ready_{};
};

}  // namespace zm
