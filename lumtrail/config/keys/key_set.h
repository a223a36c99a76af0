#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The four parts of a machine's keys, each selected by its flag: the RSA pair of scheme 3 (a
// 0x82 public blob and a 0x81 private blob) and the two parts of the older scheme 1, which is
// kept only so that its stored values are seen. Each part holds at most 65,535 bytes. A value
// type; one thread at a time.
enum KeyPartFlag : uint32_t {
  kOldPrivatePart = 0x01,
  kOldPublicPart = 0x02,
  kRsaPrivatePart = 0x04,
  kRsaPublicPart = 0x08,
};
inline constexpr uint32_t kAllKeyParts = 0x0F;
inline constexpr uint32_t kRsaKeyParts = kRsaPrivatePart | kRsaPublicPart;
inline constexpr uint32_t kOldKeyParts = kOldPrivatePart | kOldPublicPart;
inline constexpr size_t kMaxKeyPartSize = 65535;

class KeySet {
 public:
  // The part's bytes (empty for an unknown flag or an empty part).
  std::span<const uint8_t> GetPart(uint32_t flag) const;
  // Replaces the part with a copy; a null pointer or zero length clears it. kCryptoOk;
  // kCryptoFailed for an unknown flag; kCryptoBadInput for more than 65,535 bytes or a
  // negative length; kCryptoOutOfMemory.
  int SetPart(uint32_t flag, const uint8_t* bytes, int32_t length);
  int SetPart(uint32_t flag, std::span<const uint8_t> bytes);
  // True when every selected part holds bytes.
  bool HasParts(uint32_t flags) const;
  // Whether the public or private part of scheme 1 or 3 holds bytes (false for other schemes).
  bool HasPair(int32_t scheme, bool public_part) const;
  // Clears this set, then takes over all four parts of `source` (which is left empty) or
  // copies them. kCryptoOk or kCryptoOutOfMemory (this set is then empty).
  int CopyFrom(KeySet& source, bool move);
  // Frees the selected parts.
  void Clear(uint32_t flags = kAllKeyParts);

 private:
  static int IndexOf(uint32_t flag);

  std::array<std::vector<uint8_t>, 4> parts_;
};

// The flag of a scheme's public or private part; 0 for a scheme without parts.
uint32_t PartFlagOf(int32_t scheme, bool public_part);
