/*
 * Lowers text one whole character at a time into a length-prefixed buffer, by the current
 * collation.
 */
#include "zmprov/query/eval/lower_case_text.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/char_cell.h"

namespace zm {

namespace {
constexpr size_t kCountSize = 2;
}

size_t TextToLowerCase(std::span<const uint8_t> text, size_t n, std::span<uint8_t> out) {
  if (out.size() < kCountSize) return 0;
  const Collation c = CurrentCollation();
  const std::span<const uint8_t> source = text.first(std::min(n, text.size()));
  const size_t capacity = out.size() - kCountSize;
  size_t length = 0;
  size_t at = 0;
  while (at < source.size()) {
    CharCell cell;
    const size_t used = cell.Load(c, source.subspan(at));
    if (used == 0) break;
    at += used;
    cell.ToLower(c);
    const size_t bytes = cell.Length(c);
    // Checked after lowering, since the mapped character's size is what counts. A 5-byte buffer
    // holds 3 text bytes, so of two 2-byte characters only the first is stored and 2 is returned.
    if (length + bytes > capacity) break;
    for (size_t i = 0; i < bytes; ++i) out[kCountSize + length + i] = cell.Byte(c, i);
    length += bytes;
  }
  const uint16_t stored = static_cast<uint16_t>(length);
  std::memcpy(out.data(), &stored, kCountSize);
  return length;
}

}  // namespace zm
