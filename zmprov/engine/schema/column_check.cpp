#include "zmprov/engine/schema/column_check.h"

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/number/integer_text.h"

namespace zm {
namespace {

constexpr uint64_t kBigintPartition = 4294967296ULL;
constexpr uint64_t kSmallPartition = 65536;
constexpr uint16_t kUuidBytes = 16;
constexpr uint16_t kUuidTextWidth = 36;

bool TakesAutoincrement(SqlType type) {
  switch (type) {
    case SqlType::kTinyint:
    case SqlType::kSmallint:
    case SqlType::kInteger:
    case SqlType::kBigint:
    case SqlType::kUnsignedInt:
    case SqlType::kUnsignedSmallint:
    case SqlType::kUnsignedBigint:
    case SqlType::kNumeric:
      return true;
    default:
      return false;
  }
}

bool TakesNewId(const ColumnDefinition& c) {
  switch (c.Type()) {
    case SqlType::kBinary:
      return c.width == kUuidBytes;
    case SqlType::kUniqueidentifier:
      return true;
    case SqlType::kVarchar:
      return c.width >= kUuidTextWidth;
    default:
      return false;
  }
}

}  // namespace

bool CheckTableColumn(TableDefinition& table, ColumnDefinition& column, uint16_t replacing) {
  for (uint16_t i = 0; i < static_cast<uint16_t>(table.columns.size()); ++i) {
    if (i != replacing && CatalogNamesEqual(table.columns[i].name, column.name)) {
      SetErrorStr(SqlCode::kDuplicateColumnName, column.name.c_str());
      return false;
    }
  }
  switch (column.default_kind) {
    case DefaultKind::kExplicitNull:
      column.default_kind = DefaultKind::kNone;
      column.default_text.clear();
      break;
    case DefaultKind::kAutoIncrement:
      if (!TakesAutoincrement(column.Type())) {
        SetErrorStr(SqlCode::kSyntaxError, column.name.c_str());
        return false;
      }
      column.default_text.clear();
      break;
    case DefaultKind::kGlobalAutoIncrement: {
      if (!TakesAutoincrement(column.Type())) {
        SetErrorStr(SqlCode::kSyntaxError, column.name.c_str());
        return false;
      }
      uint64_t partition = 0;
      if (!column.default_text.empty()) {
        if (!ParseIntegerText(column.default_text.data(), column.default_text.size(), partition,
                              SqlType::kUnsignedBigint)) {
          return false;
        }
      } else {
        const bool big =
            column.Type() == SqlType::kBigint || column.Type() == SqlType::kUnsignedBigint;
        partition = big ? kBigintPartition : kSmallPartition;
      }
      table.partition_size = partition;
      column.default_text.clear();
      break;
    }
    case DefaultKind::kNewId:
      if (!TakesNewId(column)) {
        SetErrorStr(SqlCode::kSyntaxError, column.name.c_str());
        return false;
      }
      column.default_text.clear();
      break;
    case DefaultKind::kLiteral:
      if (column.default_text.size() > kMaxDefaultText) column.default_text.resize(kMaxDefaultText);
      break;
    default:
      if (!IsKnownDefaultKind(static_cast<uint8_t>(column.default_kind))) {
        column.default_kind = DefaultKind::kNone;
      }
      column.default_text.clear();
      break;
  }
  return true;
}

}  // namespace zm
