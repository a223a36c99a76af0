#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace vo {

// Single registry values of the client's keys: each helper opens the key, does one thing and
// reports success. An empty path or name is the key or value itself. Nothing here creates the
// key path: writes to a key that does not exist fail.
using RegRoot = platform::RegistryHive;

// How old a setting that is read on every call may be when the process did not change it
// itself (platform::Registry's recent reads): other programs' changes show within this time.
constexpr std::chrono::milliseconds kPerCallSettingAge{1000};

// Any value as text, ending at the value's size or at its first zero character.
bool RegReadStringValue(RegRoot root, std::u16string_view key, std::u16string_view name,
                        std::u16string* out);
bool RegReadDwordValue(RegRoot root, std::u16string_view key, std::u16string_view name,
                       uint32_t* out);
// True for any value other than 0.
bool RegReadBoolValue(RegRoot root, std::u16string_view key, std::u16string_view name, bool* out);
// On failure the output is the default and the result false.
bool RegReadBoolValueWithDefault(RegRoot root, std::u16string_view key, std::u16string_view name,
                                 bool default_value, bool* out);
// Creates (or opens) a sub-key of an existing key.
bool RegCreateSubKey(RegRoot root, std::u16string_view key, std::u16string_view sub_key);
bool RegDeleteValue(RegRoot root, std::u16string_view key, std::u16string_view name);
bool RegWriteStringValue(RegRoot root, std::u16string_view key, std::u16string_view name,
                         std::u16string_view value);
bool RegWriteDwordValue(RegRoot root, std::u16string_view key, std::u16string_view name,
                        uint32_t value);

}  // namespace vo
