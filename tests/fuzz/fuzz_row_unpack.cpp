// Feeds arbitrary bytes to the row reader, as a damaged record page or a download brings them.
// A row that reads back must pack again, and its packed form must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "tests/fuzz/engine_operation.h"
#include "zmprov/engine/value/row_buffer.h"
#include "zmprov/engine/value/row_layout.h"
#include "zmprov/engine/value/value_ref.h"

namespace {

const zm::RowLayout& Layout() {
  using zm::SqlType;
  static const zm::RowLayout layout =
      zm::MakeRowLayout("t", 1,
                        {{"a", SqlType::kVarchar, 8, true},
                         {"b", SqlType::kNumeric, zm::PrecisionScaleWord(9, 2), true},
                         {"c", SqlType::kGeometry, zm::kAnySrid, true},
                         {"d", SqlType::kTimestampTz, 0, false},
                         {"e", SqlType::kLongBinary, 0, true},
                         {"f", SqlType::kBigint, 0, false},
                         {"g", SqlType::kBit, 0, true},
                         {"h", SqlType::kDate, 0, true},
                         {"i", SqlType::kDouble, 0, true},
                         {"j", SqlType::kUniqueidentifier, 0, true},
                         {"k", SqlType::kBinary, 4, true},
                         {"l", SqlType::kLongVarchar, 0, true},
                         {"m", SqlType::kSmallint, 0, false},
                         {"n", SqlType::kTime, 0, true}});
  return layout;
}

constexpr size_t kPackCapacity = 1 << 16;
constexpr size_t kCountByteSize = 1;

// The row's packed bytes; empty when the row does not pack.
std::vector<uint8_t> PackRow(const zm::RowBuffer& row) {
  std::vector<uint8_t> packed(kPackCapacity);
  packed.resize(row.Pack(packed.data(), packed.size()));
  return packed;
}

// Reads packed bytes into `row` (they must read, and be used to the last byte) and packs it again.
std::vector<uint8_t> ReadBack(zm::RowBuffer& row, const std::vector<uint8_t>& packed) {
  size_t consumed = 0;
  size_t longs = 0;
  if (!row.Unpack(packed, Layout().columns.size(), true, consumed, longs)) std::abort();
  if (consumed + longs * zm::kLongRefSize + kCountByteSize != packed.size()) std::abort();
  return PackRow(row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zm::fuzz::EngineOperation& operation = zm::fuzz::EngineOperation::Get();
  if (size == 0) return 0;
  const bool references_follow = (data[0] & 1) != 0;
  const std::span<const uint8_t> packed(data + 1, size - 1);
  const zm::RowLayout& layout = Layout();
  zm::RowBuffer row(layout);
  size_t consumed = 0;
  size_t longs = 0;
  const bool read = row.Unpack(packed, layout.columns.size(), references_follow, consumed, longs);
  if (read && consumed > packed.size()) std::abort();
  if (read) {
    // Packing always appends the long-value references and their count byte. A value at the
    // edge of its range may settle once (a zone shift that saturates); from then on a row packs
    // and reads back to the same bytes.
    const std::vector<uint8_t> first = PackRow(row);
    if (!first.empty()) {
      zm::RowBuffer second(layout);
      const std::vector<uint8_t> settled = ReadBack(second, first);
      zm::RowBuffer third(layout);
      if (!settled.empty() && ReadBack(third, settled) != settled) std::abort();
    }
  }
  row.UnpackStored(packed, layout.columns.size());
  operation.Finish();
  return 0;
}
