#include "vexa/api/frame/task_memory.h"

#include <cstdlib>
#include <cstring>

namespace vo {

void FreeTaskMemory(void** out) {
  std::free(*out);
  *out = nullptr;
}

void CopyToTaskMemory(char16_t** out, std::u16string_view text) {
  if (out == nullptr) return;
  FreeTaskMemory(reinterpret_cast<void**>(out));
  auto* block = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  if (block == nullptr) return;
  if (!text.empty()) std::memcpy(block, text.data(), text.size() * sizeof(char16_t));
  block[text.size()] = u'\0';
  *out = block;
}

bool CopyBytesToTaskMemory(uint8_t** out, std::span<const uint8_t> bytes) {
  if (out == nullptr) return false;
  FreeTaskMemory(reinterpret_cast<void**>(out));
  auto* block = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (block == nullptr) return false;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  *out = block;
  return true;
}

}  // namespace vo
