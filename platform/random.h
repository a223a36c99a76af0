#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/system_error.h"

namespace platform {

// Fills the bytes from the operating system's random source, fit for keys and identifiers.
SystemError FillRandom(std::span<std::byte> bytes);

// A globally unique identifier in its usual parts: one 32-bit, two 16-bit and eight single
// bytes. New ones are random (version 4, variant 1).
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
};

SystemError NewGuid(Guid* guid);

}  // namespace platform
