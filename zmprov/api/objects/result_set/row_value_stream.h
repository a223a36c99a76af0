#pragma once

#include <cstdint>
#include <string>

#include "zmprov/api/objects/stream/column_stream_table.h"

namespace zm::api {

// A read stream over one column value of the current row, in bytes, bytes of narrow text or
// UTF-16 units. The value is read once when the stream opens; pieces never end inside a
// character. Offsets past the end read and measure 0.
class RowValueStream final : public ColumnStream {
 public:
  RowValueStream(std::string bytes, ColumnStreamKind kind);

  void Seek(uint32_t offset) override;
  uint32_t Read(void* buffer, uint32_t count) override;
  uint32_t Remaining() override;
  bool Append(const void*, uint32_t) override { return false; }
  bool Close() override { return true; }

 private:
  ColumnStreamKind kind_;
  std::string bytes_;
  std::u16string units_;
  size_t position_ = 0;
};

}  // namespace zm::api
