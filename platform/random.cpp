#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {
namespace {

constexpr uint16_t kVersionMask = 0x0FFF;
constexpr uint16_t kVersionRandom = 0x4000;
constexpr uint8_t kVariantMask = 0x3F;
constexpr uint8_t kVariantStandard = 0x80;

}  // namespace

SystemError FillRandom(std::span<std::byte> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastSystemError();
    }
    done += static_cast<size_t>(got);
  }
  return SystemError::kSuccess;
}

SystemError NewGuid(Guid* guid) {
  std::array<std::byte, 16> bytes;
  if (const SystemError error = FillRandom(bytes); error != SystemError::kSuccess) return error;
  auto at = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  guid->data1 = static_cast<uint32_t>(at(0)) << 24 | static_cast<uint32_t>(at(1)) << 16 |
                static_cast<uint32_t>(at(2)) << 8 | at(3);
  guid->data2 = static_cast<uint16_t>(at(4) << 8 | at(5));
  guid->data3 = static_cast<uint16_t>(((at(6) << 8 | at(7)) & kVersionMask) | kVersionRandom);
  for (size_t i = 0; i < guid->data4.size(); ++i) guid->data4[i] = at(8 + i);
  guid->data4[0] = static_cast<uint8_t>((guid->data4[0] & kVariantMask) | kVariantStandard);
  return SystemError::kSuccess;
}

}  // namespace platform
