#include "zmprov/engine/crypto/aes_cbc_cipher.h"

namespace zm {
namespace {

const CryptoPP::byte* Raw(std::span<const std::byte> s) {
  return reinterpret_cast<const CryptoPP::byte*>(s.data());
}

constexpr std::array<CryptoPP::byte, AesCbcCipher::kBlockSize> kZeroIv{};

}  // namespace

void AesCbcCipher::SetKey(Direction direction, std::span<const std::byte, kKeySize> key) {
  if (direction == kEncrypt) {
    encrypt_.SetKeyWithIV(Raw(key), key.size(), kZeroIv.data());
  } else {
    decrypt_.SetKeyWithIV(Raw(key), key.size(), kZeroIv.data());
  }
  ready_[direction] = true;
}

void AesCbcCipher::SetIv(Direction direction, std::span<const std::byte, kBlockSize> iv) {
  if (direction == kEncrypt) {
    encrypt_.Resynchronize(Raw(iv), kBlockSize);
  } else {
    decrypt_.Resynchronize(Raw(iv), kBlockSize);
  }
}

bool AesCbcCipher::Process(Direction direction, std::span<std::byte> data) {
  if (!ready_[direction] || data.size() % kBlockSize != 0) return false;
  auto* p = reinterpret_cast<CryptoPP::byte*>(data.data());
  if (direction == kEncrypt) {
    encrypt_.ProcessData(p, p, data.size());
  } else {
    decrypt_.ProcessData(p, p, data.size());
  }
  return true;
}

void AesCbcCipher::Wipe() {
  // Rescheduling with a zero key overwrites the schedules.
  const std::array<CryptoPP::byte, kKeySize> zero{};
  if (ready_[kEncrypt]) encrypt_.SetKeyWithIV(zero.data(), zero.size(), kZeroIv.data());
  if (ready_[kDecrypt]) decrypt_.SetKeyWithIV(zero.data(), zero.size(), kZeroIv.data());
  ready_ = {};
}

}  // namespace zm
