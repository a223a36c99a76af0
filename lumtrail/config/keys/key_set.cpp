#include "lumtrail/config/keys/key_set.h"

#include "common/crypto/asym_context.h"
#include "common/crypto/crypto_status.h"

namespace {
constexpr int kNoIndex = -1;
}  // namespace

int KeySet::IndexOf(uint32_t flag) {
  switch (flag) {
    case kOldPrivatePart:
      return 0;
    case kOldPublicPart:
      return 1;
    case kRsaPrivatePart:
      return 2;
    case kRsaPublicPart:
      return 3;
    default:
      return kNoIndex;
  }
}

std::span<const uint8_t> KeySet::GetPart(uint32_t flag) const {
  const int index = IndexOf(flag);
  if (index == kNoIndex) return {};
  return parts_[static_cast<size_t>(index)];
}

int KeySet::SetPart(uint32_t flag, const uint8_t* bytes, int32_t length) {
  if (length < 0) return kCryptoBadInput;
  if (bytes == nullptr) length = 0;
  return SetPart(flag, std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
}

int KeySet::SetPart(uint32_t flag, std::span<const uint8_t> bytes) {
  const int index = IndexOf(flag);
  if (index == kNoIndex) return kCryptoFailed;
  if (bytes.size() > kMaxKeyPartSize) return kCryptoBadInput;
  try {
    parts_[static_cast<size_t>(index)].assign(bytes.begin(), bytes.end());
  } catch (...) {
    parts_[static_cast<size_t>(index)].clear();
    return kCryptoOutOfMemory;
  }
  return kCryptoOk;
}

bool KeySet::HasParts(uint32_t flags) const {
  for (uint32_t flag : {kOldPrivatePart, kOldPublicPart, kRsaPrivatePart, kRsaPublicPart}) {
    if ((flags & flag) != 0 && GetPart(flag).empty()) return false;
  }
  return true;
}

bool KeySet::HasPair(int32_t scheme, bool public_part) const {
  const uint32_t flag = PartFlagOf(scheme, public_part);
  return flag != 0 && !GetPart(flag).empty();
}

int KeySet::CopyFrom(KeySet& source, bool move) {
  if (&source == this) return kCryptoOk;
  Clear();
  if (move) {
    for (size_t i = 0; i < parts_.size(); ++i) parts_[i].swap(source.parts_[i]);
    return kCryptoOk;
  }
  try {
    parts_ = source.parts_;
  } catch (...) {
    Clear();
    return kCryptoOutOfMemory;
  }
  return kCryptoOk;
}

void KeySet::Clear(uint32_t flags) {
  for (uint32_t flag : {kOldPrivatePart, kOldPublicPart, kRsaPrivatePart, kRsaPublicPart}) {
    if ((flags & flag) != 0) {
      std::vector<uint8_t>().swap(parts_[static_cast<size_t>(IndexOf(flag))]);
    }
  }
}

uint32_t PartFlagOf(int32_t scheme, bool public_part) {
  if (scheme == kSchemeOld) return public_part ? kOldPublicPart : kOldPrivatePart;
  if (scheme == kSchemeRsa || scheme == kSchemeCompatible) {
    return public_part ? kRsaPublicPart : kRsaPrivatePart;
  }
  return 0;
}
