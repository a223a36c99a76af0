#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zmprov/api/objects/stream/column_stream_table.h"
#include "zmprov/engine/value/sql_type.h"

namespace zm::api {

// The pieces appended to one parameter or column, gathered until the stream closes (the next
// execution, navigation or change, or a new value set), then handed whole to the sink, which
// stores them as the value. UTF-16 pieces go to the database character set; a surrogate pair
// split between two pieces is joined first.
class PieceStream final : public ColumnStream {
 public:
  // Stores the gathered bytes (text in the database character set); false with the status set.
  using Sink = std::function<bool(const std::string& bytes)>;
  PieceStream(Sink sink, ColumnStreamKind kind) : sink_(std::move(sink)), kind_(kind) {}

  void Seek(uint32_t) override {}
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Remaining() override { return 0; }
  bool Append(const void* data, uint32_t count) override;
  bool Close() override;

 private:
  Sink sink_;
  ColumnStreamKind kind_;
  std::string bytes_;
  char16_t held_high_surrogate_ = 0;
};

// Whether a parameter or column of the type takes appended pieces: the text, byte and UUID types.
bool TakesPieces(SqlType type);
// Bytes behind their u16 length, the form of a byte value up to 65,535 bytes.
std::string LengthPrefixed(const std::string& bytes);
// A value beyond what a 16-bit length holds, as one long piece: {u32 array size, u32 stored
// length, u32 untruncated length, bytes}. Nothing when the value is too long for a piece.
std::optional<std::string> LongPiece(const std::string& bytes);

}  // namespace zm::api
