#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Named window messages: every name has one number, the same in every process of the user,
// from kFirstRegisteredMessage on in the order names were first registered. The numbers live
// in a table file in the user's runtime folder, read and extended under a file lock.

inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr uint32_t kLastRegisteredMessage = 0xFFFF;
// The longest name, in UTF-16 units.
inline constexpr size_t kMaxMessageNameChars = 255;

// The number of the name (letters compared ignoring case), registering it when it is new; 0
// for an empty name, a name too long or holding a line break, a full table, or a table file
// that cannot be used.
uint32_t RegisterWindowMessage(std::u16string_view name);

}  // namespace platform
