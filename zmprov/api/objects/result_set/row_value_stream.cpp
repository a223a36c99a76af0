/*
 * Serves one column value in pieces from memory, held as bytes or, for wide reads, as UTF-16 units
 * converted once in the constructor. Position, sizes and counts are all in the element held, so
 * Seek, Remaining and Read agree with each other.
 */
#include "zmprov/api/objects/result_set/row_value_stream.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/collation/utf.h"

namespace zm::api {

RowValueStream::RowValueStream(std::string bytes, ColumnStreamKind kind)
    : kind_(kind), bytes_(std::move(bytes)) {
  if (kind_ != ColumnStreamKind::kReadWide) return;
  const auto* in = reinterpret_cast<const uint8_t*>(bytes_.data());
  const auto length = static_cast<uint32_t>(bytes_.size());
  // Makes room for one unit more than measured; the next resize cuts the string to the count the
  // conversion returns.
  units_.resize(DbToWideCharLength(in, length) + 1);
  units_.resize(DbToWideChars(units_.data(), units_.size(), in, length, false, nullptr));
  bytes_.clear();
}

void RowValueStream::Seek(uint32_t offset) {
  const size_t size = kind_ == ColumnStreamKind::kReadWide ? units_.size() : bytes_.size();
  position_ = std::min<size_t>(offset, size);
}

uint32_t RowValueStream::Remaining() {
  const size_t size = kind_ == ColumnStreamKind::kReadWide ? units_.size() : bytes_.size();
  return static_cast<uint32_t>(size - position_);
}

uint32_t RowValueStream::Read(void* buffer, uint32_t count) {
  size_t n = std::min<size_t>(count, Remaining());
  // A high surrogate that is the value's last unit is still delivered, since no partner follows
  // it. Asking 3 units of A, B and a pair reads 2.
  if (kind_ == ColumnStreamKind::kReadWide) {
    // A pair is read whole or not at all.
    if (n > 0 && n < Remaining() && IsHighSurrogate(units_[position_ + n - 1])) --n;
    std::memcpy(buffer, units_.data() + position_, n * sizeof(char16_t));
  } else {
    const auto* start = reinterpret_cast<const uint8_t*>(bytes_.data()) + position_;
    if (kind_ == ColumnStreamKind::kReadNarrow) n = WholeCharPrefix(start, Remaining(), n);
    std::memcpy(buffer, start, n);
  }
  position_ += n;
  return static_cast<uint32_t>(n);
}

}  // namespace zm::api
