#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vo {

// Texts and blocks handed to the application live in task memory (malloc), which the
// application releases with free(). The out pointer must be null or hold a block that the
// library handed out earlier: that block is freed before the new one is stored. When memory
// runs out the out pointer becomes null and the caller's result stands.
void CopyToTaskMemory(char16_t** out, std::u16string_view text);
// A block of the bytes' size (at least one byte, so that an empty value is not null). False
// when memory ran out.
bool CopyBytesToTaskMemory(uint8_t** out, std::span<const uint8_t> bytes);
// Frees the block that the out pointer holds and leaves it null.
void FreeTaskMemory(void** out);

}  // namespace vo
