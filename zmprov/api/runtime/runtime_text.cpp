/*
 * Converts text between the database character set and UTF-16 and compares it, by handing the
 * caller's buffers to the engine's collation functions. Those functions are passed no database, so
 * both conversions and the comparison first enter the engine lock with the caller's SQLCA.
 * Negative lengths are translated for the engine before the call.
 */
#include "zmprov/api/runtime/runtime_text.h"

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/collation/utf.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm::runtime {
namespace {

uint32_t EngineLength(int32_t length) {
  return length < 0 ? kNulTerminated : static_cast<uint32_t>(length);
}

// The comparison takes plain byte counts, so a NUL-terminated text is measured here; a negative
// length needs a terminator in the text.
size_t ByteLength(const char* text, int32_t length) {
  return length < 0 ? std::char_traits<char>::length(text) : static_cast<size_t>(length);
}

}  // namespace

size_t RuntimeToWideText(SQLCA& sqlca, char16_t* out, size_t capacity, const char* text,
                         int32_t length) {
  EngineLockGuard lock(sqlca);
  if (text == nullptr) return 0;
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  if (out == nullptr) return DbToWideCharLength(in, EngineLength(length));
  // Termination is asked for only when the buffer has room for at least one unit.
  return DbToWideChars(out, capacity, in, EngineLength(length), capacity > 0, nullptr);
}

size_t RuntimeToNarrowText(SQLCA& sqlca, char* out, size_t capacity, const char16_t* text,
                           int32_t length) {
  EngineLockGuard lock(sqlca);
  if (text == nullptr) return 0;
  if (out == nullptr) return WideToDbCharLength(text, EngineLength(length));
  return WideToDbChars(reinterpret_cast<uint8_t*>(out), capacity, text, EngineLength(length),
                       capacity > 0, nullptr);
}

int RuntimeCompareText(SQLCA& sqlca, const char* a, const char* b, int32_t a_length,
                       int32_t b_length) {
  EngineLockGuard lock(sqlca);
  const char* empty = "";
  if (a == nullptr) a = empty;
  if (b == nullptr) b = empty;
  return CollationCompareData(reinterpret_cast<const uint8_t*>(a), ByteLength(a, a_length),
                              reinterpret_cast<const uint8_t*>(b), ByteLength(b, b_length));
}

uint32_t RuntimeVersionCode() { return kRuntimeVersionCode; }

}  // namespace zm::runtime
