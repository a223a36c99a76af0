#include "tests/peers/sync/upload_rows.h"

namespace qv_peers {
namespace {

enum TypeCode : uint8_t {
  kSmallint = 1,
  kInteger = 2,
  kFloat = 4,
  kDouble = 5,
  kDate = 6,
  kVarchar = 9,
  kLongVarchar = 10,
  kBinary = 11,
  kLongBinary = 12,
  kTimestamp = 13,
  kTime = 14,
  kTinyint = 19,
  kBigint = 20,
  kUnsignedInt = 21,
  kUnsignedSmallint = 22,
  kUnsignedBigint = 23,
  kBit = 24,
  kUniqueidentifier = 29,
};
constexpr uint8_t kTypeMask = 0x1F;
constexpr uint8_t kNullableFlag = 0x80;
constexpr uint8_t kEndOfTable = 0;
constexpr uint8_t kDeleteOperation = 2;
constexpr uint8_t kLebMore = 0x80;
constexpr uint8_t kLebBits = 7;

class Reader {
 public:
  explicit Reader(const std::string& p) : p_(p) {}
  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ >= p_.size(); }
  size_t At() const { return at_; }
  uint64_t Little(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(Byte()) << (8 * i);
    return v;
  }
  uint64_t Big(size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | Byte();
    return v;
  }
  uint8_t Byte() {
    if (at_ >= p_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<uint8_t>(p_[at_++]);
  }
  std::string Bytes(size_t n) {
    if (n > p_.size() - std::min(at_, p_.size())) {
      ok_ = false;
      return {};
    }
    std::string s = p_.substr(at_, n);
    at_ += n;
    return s;
  }
  uint64_t Leb() {
    uint64_t v = 0;
    for (uint8_t shift = 0; shift < 64; shift = static_cast<uint8_t>(shift + kLebBits)) {
      const uint8_t b = Byte();
      v |= static_cast<uint64_t>(b & ~kLebMore) << shift;
      if ((b & kLebMore) == 0) return v;
    }
    ok_ = false;
    return 0;
  }

 private:
  const std::string& p_;
  size_t at_ = 0;
  bool ok_ = true;
};

bool HasValueFlag(uint8_t type) {
  return type == kSmallint || type == kInteger || type == kBigint || type == kBit;
}
bool IsLong(uint8_t type) { return type == kLongVarchar || type == kLongBinary; }

// The flag bitmap: for each column its null bit when nullable, then its value bit.
struct Flags {
  std::vector<bool> null;
  std::vector<bool> value;
};

size_t FlagBits(const SchemaTable& table, size_t columns) {
  size_t bits = 0;
  for (size_t i = 0; i < columns; ++i) {
    const SchemaColumn& c = table.columns[i];
    if ((c.flags & kNullableFlag) != 0) ++bits;
    if (HasValueFlag(c.type & kTypeMask)) ++bits;
  }
  return bits;
}

std::optional<std::string> Value(Reader& r, uint8_t type, bool flag) {
  switch (type) {
    case kSmallint:
    case kInteger:
    case kBigint: {
      const uint64_t magnitude = r.Leb();
      return (flag ? "-" : "") + std::to_string(magnitude);
    }
    case kTinyint:
    case kUnsignedInt:
    case kUnsignedSmallint:
    case kUnsignedBigint:
    case kDate:
      return std::to_string(r.Leb());
    case kTime:
    case kTimestamp: {
      const uint64_t micros = r.Leb();
      return std::to_string(r.Leb()) + ":" + std::to_string(micros);
    }
    case kBit:
      return flag ? "1" : "0";
    case kFloat:
      return r.Bytes(4);
    case kDouble:
      return r.Bytes(8);
    case kUniqueidentifier:
      return r.Bytes(16);
    case kVarchar:
    case kBinary:
      return r.Bytes(r.Leb());
    default:
      return std::nullopt;
  }
}

std::optional<UploadedRow> Row(Reader& r, const SchemaTable& table, uint8_t operation) {
  UploadedRow row;
  row.table = table.name;
  row.operation = operation;
  const size_t columns = table.columns.size();
  const std::string flags = r.Bytes((FlagBits(table, columns) + 7) / 8);
  size_t bit = 0;
  const auto next_flag = [&] {
    const bool on = ((static_cast<uint8_t>(flags[bit / 8]) >> (bit % 8)) & 1) != 0;
    ++bit;
    return on;
  };
  std::vector<size_t> longs;
  for (size_t i = 0; i < columns && r.Ok(); ++i) {
    const SchemaColumn& c = table.columns[i];
    const uint8_t type = c.type & kTypeMask;
    if ((c.flags & kNullableFlag) != 0 && next_flag()) {
      row.values.emplace_back(std::nullopt);
      continue;
    }
    const bool flag = HasValueFlag(type) && next_flag();
    if (IsLong(type)) {
      longs.push_back(i);
      row.values.emplace_back(std::string());
      continue;
    }
    std::optional<std::string> value = Value(r, type, flag);
    if (!value) return std::nullopt;
    row.values.push_back(std::move(value));
  }
  if (operation != kDeleteOperation) {
    for (size_t i : longs) {
      std::string value;
      while (r.Ok()) {
        const auto n = static_cast<size_t>(r.Big(2));
        if (n == 0) break;
        value += r.Bytes(n);
      }
      row.values[i] = std::move(value);
    }
  }
  if (!r.Ok()) return std::nullopt;
  return row;
}

}  // namespace

std::optional<std::vector<SchemaTable>> DecodeSchema(const std::string& payload) {
  Reader r(payload);
  std::vector<SchemaTable> tables;
  while (!r.AtEnd() && r.Ok()) {
    SchemaTable table;
    table.name = r.Bytes(r.Little(2));
    const auto bits = static_cast<size_t>(r.Little(2));
    r.Bytes(bits == 0 ? 1 : (bits - 1) / 8 + 1);
    const auto count = static_cast<size_t>(r.Little(2));
    for (size_t i = 0; i < count && r.Ok(); ++i) {
      SchemaColumn c;
      c.name = r.Bytes(r.Little(2));
      c.type = r.Byte();
      c.flags = r.Byte();
      c.size = static_cast<uint16_t>(r.Little(2));
      table.columns.push_back(std::move(c));
    }
    tables.push_back(std::move(table));
  }
  if (!r.Ok()) return std::nullopt;
  return tables;
}

std::optional<std::vector<UploadedRow>> DecodeUpload(const std::vector<SchemaTable>& schema,
                                                     const std::string& payload) {
  Reader r(payload);
  std::vector<UploadedRow> rows;
  for (const SchemaTable& table : schema) {
    for (;;) {
      const uint8_t operation = r.Byte();
      if (!r.Ok()) return std::nullopt;
      if (operation == kEndOfTable) break;
      const size_t start = r.At();
      std::optional<UploadedRow> row = Row(r, table, operation);
      if (!row) return std::nullopt;
      row->packed = payload.substr(start, r.At() - start);
      rows.push_back(std::move(*row));
    }
  }
  if (!r.AtEnd()) return std::nullopt;
  return rows;
}

}  // namespace qv_peers
