#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry_internal {

// The byte forms of registry values: UTF-16LE strings and little-endian numbers. Reading never
// goes past the data; a string ends at its first zero character or at the end of the data
// (an odd last byte is ignored).

std::u16string DecodeUtf16Le(std::span<const uint8_t> data);
// The text and a terminator.
void AppendUtf16Le(std::u16string_view text, std::vector<uint8_t>* data);

// Strings each ended by a zero character, the list ended by an empty string (or the data).
std::vector<std::u16string> DecodeMultiString(std::span<const uint8_t> data);
std::vector<uint8_t> EncodeMultiString(const std::vector<std::u16string>& texts);

uint64_t LoadLittleEndian(std::span<const uint8_t> data);
void AppendLittleEndian(uint64_t value, size_t size, std::vector<uint8_t>* data);

}  // namespace platform::registry_internal
