/*
 * Gathers appended pieces into one byte string and shapes finished values for binding. Append
 * collects bytes or converts UTF-16 as it arrives, and Close flushes what is held back and passes
 * the whole value to the sink.
 */
#include "zmprov/api/objects/statement/piece_stream.h"

#include <cstring>
#include <vector>

#include "zmprov/api/runtime/statements/sqlda.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/collation/utf.h"

namespace zm::api {

bool TakesPieces(SqlType type) {
  return type == SqlType::kVarchar || type == SqlType::kLongVarchar || type == SqlType::kBinary ||
         type == SqlType::kLongBinary || type == SqlType::kUniqueidentifier;
}

// The cast keeps 16 bits of the size, so callers must pass at most 65,535 bytes.
std::string LengthPrefixed(const std::string& bytes) {
  const auto length = static_cast<uint16_t>(bytes.size());
  std::string prefixed(sizeof(length), '\0');
  std::memcpy(prefixed.data(), &length, sizeof(length));
  prefixed += bytes;
  return prefixed;
}

std::optional<std::string> LongPiece(const std::string& bytes) {
  // Leaves room for the header, so header and bytes together still fit a 32-bit size.
  if (bytes.size() > UINT32_MAX - runtime::kLongPieceHeader) return std::nullopt;
  const auto length = static_cast<uint32_t>(bytes.size());
  std::string piece(runtime::kLongPieceHeader, '\0');
  const uint32_t header[] = {length, length, length};
  std::memcpy(piece.data(), header, sizeof(header));
  piece += bytes;
  return piece;
}

bool PieceStream::Append(const void* data, uint32_t count) {
  if (kind_ != ColumnStreamKind::kAppendWide) {
    bytes_.append(static_cast<const char*>(data), count);
    return true;
  }
  std::u16string units;
  // The unit held from the last piece goes first: D83D ending one piece and DE00 starting the next
  // convert together as one character.
  if (held_high_surrogate_ != 0) units.push_back(held_high_surrogate_);
  held_high_surrogate_ = 0;
  units.append(static_cast<const char16_t*>(data), count);
  if (!units.empty() && IsHighSurrogate(units.back())) {
    held_high_surrogate_ = units.back();
    units.pop_back();
  }
  const auto n = static_cast<uint32_t>(units.size());
  // The extra byte keeps the buffer non-empty when no unit is left to convert.
  std::vector<uint8_t> out(WideToDbCharLength(units.data(), n) + 1);
  const size_t written = WideToDbChars(out.data(), out.size(), units.data(), n, false, nullptr);
  bytes_.append(reinterpret_cast<const char*>(out.data()), written);
  return true;
}

bool PieceStream::Close() {
  if (held_high_surrogate_ != 0) {
    // A lone high surrogate at the end is written as it stands.
    const char16_t unit = held_high_surrogate_;
    held_high_surrogate_ = 0;
    std::vector<uint8_t> out(WideToDbCharLength(&unit, 1) + 1);
    bytes_.append(reinterpret_cast<const char*>(out.data()),
                  WideToDbChars(out.data(), out.size(), &unit, 1, false, nullptr));
  }
  // Runs even when nothing was gathered, which stores an empty value.
  return sink_(bytes_);
}

}  // namespace zm::api
