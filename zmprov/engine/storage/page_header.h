#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zmprov/engine/file/little_endian.h"

namespace zm {

// The 16 bytes that open every page. A view: the cache owns the bytes.
class PageHeader {
 public:
  static constexpr size_t kSize = 16;
  static constexpr size_t kCheckWordOffset = 0;
  // The check word covers the page from just past itself.
  static constexpr size_t kCheckWordSize = 4;
  static constexpr size_t kNumberOffset = 4;
  static constexpr size_t kOwnerOffset = 8;
  static constexpr size_t kFlagsOffset = 10;
  static constexpr size_t kSealOffset = 12;

  static constexpr uint16_t kKindShift = 12;
  static constexpr uint16_t kEncryptable = 0x800;
  static constexpr uint16_t kChecksummed = 0x400;
  static constexpr uint16_t kHasDeletions = 1;
  static constexpr uint16_t kRecordKind = 1;
  static constexpr uint16_t kRecordFlags = (kRecordKind << kKindShift) | kEncryptable;

  explicit PageHeader(std::span<std::byte> page) : page_(page) {}

  uint32_t CheckWord() const { return LoadLittle<uint32_t>(page_, kCheckWordOffset); }
  uint32_t Number() const { return LoadLittle<uint32_t>(page_, kNumberOffset); }
  uint16_t Owner() const { return LoadLittle<uint16_t>(page_, kOwnerOffset); }
  uint16_t Flags() const { return LoadLittle<uint16_t>(page_, kFlagsOffset); }
  uint32_t Seal() const { return LoadLittle<uint32_t>(page_, kSealOffset); }
  uint16_t Kind() const { return Flags() >> kKindShift; }
  bool Has(uint16_t flag) const { return (Flags() & flag) != 0; }

  void SetCheckWord(uint32_t v) { StoreLittle(page_, kCheckWordOffset, v); }
  void SetNumber(uint32_t v) { StoreLittle(page_, kNumberOffset, v); }
  void SetOwner(uint16_t v) { StoreLittle(page_, kOwnerOffset, v); }
  void SetFlags(uint16_t v) { StoreLittle(page_, kFlagsOffset, v); }
  void SetSeal(uint32_t v) { StoreLittle(page_, kSealOffset, v); }

 private:
  std::span<std::byte> page_;
};

// Encrypts or decrypts a page after its header; the storage seals pages through it.
class PageCipher {
 public:
  virtual ~PageCipher() = default;
  virtual bool Active() const = 0;
  // False with the status recorded when the provider fails.
  virtual bool CryptPage(bool encrypt, std::span<std::byte> page) = 0;
};

}  // namespace zm
