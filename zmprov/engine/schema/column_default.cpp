#include "zmprov/engine/schema/column_default.h"

#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/datetime/timestamp.h"
#include "zmprov/engine/error/error_state.h"

namespace zm {
namespace {

constexpr uint64_t kAutoIncrementStep = 1;

bool RaiseNotNullable(const TableDefinition& table, uint16_t column) {
  SetErrorStr2(SqlCode::kColumnNotNullable, table.columns[column].name.c_str(), table.name.c_str());
  return false;
}

}  // namespace

bool ApplyColumnDefault(TableDefinition& table, uint16_t column, RowBuffer& row, bool allow_zero) {
  if (ErrorPending() || column >= table.columns.size()) return false;
  const ColumnDefinition& c = table.columns[column];
  DatabaseObject& db = *table.database;
  auto set_null = [&]() {
    row.SetNullBit(column, true);
    return true;
  };
  ValueRef v = row.Column(column);
  switch (c.default_kind) {
    case DefaultKind::kNone:
      if (c.Nullable()) return set_null();
      if (!allow_zero) return RaiseNotNullable(table, column);
      row.SetNullBit(column, false);
      v.SetZero();
      break;
    case DefaultKind::kAutoIncrement:
    case DefaultKind::kGlobalAutoIncrement: {
      uint64_t value = 0;
      // True when no value could be had: the column takes NULL where it may.
      const bool failed =
          c.default_kind == DefaultKind::kAutoIncrement
              ? db.NextAutoIncrement(value, table.table_id, kAutoIncrementStep)
              : db.NextGlobalAutoIncrement(value, table.table_id, kAutoIncrementStep);
      if (failed) {
        if (ErrorPending()) return false;
        if (c.Nullable()) return set_null();
        return RaiseNotNullable(table, column);
      }
      row.SetNullBit(column, false);
      v.SetUnsignedBigInt(value);
      break;
    }
    case DefaultKind::kCurrentDate:
    case DefaultKind::kCurrentTime:
    case DefaultKind::kCurrentTimestamp:
    case DefaultKind::kCurrentUtcTimestamp: {
      StoredTimestamp now;
      if (c.default_kind == DefaultKind::kCurrentDate) {
        CurrentDate(now);
      } else if (c.default_kind == DefaultKind::kCurrentUtcTimestamp) {
        CurrentUtcTimestamp(now);
      } else {
        CurrentTimestamp(now);
      }
      row.SetNullBit(column, false);
      if (c.default_kind == DefaultKind::kCurrentUtcTimestamp) {
        v.SetTimestampTz(now);
      } else {
        v.SetTimestamp(now);
      }
      break;
    }
    case DefaultKind::kNewId: {
      uint8_t prefixed[kLengthPrefixSize + 16] = {};
      if (!NewUuidValue(prefixed)) return false;
      row.SetNullBit(column, false);
      v.SetUuidPrefixed(prefixed);
      break;
    }
    case DefaultKind::kLiteral:
      row.SetNullBit(column, false);
      v.SetTextN(c.default_text.data(), static_cast<uint32_t>(c.default_text.size()));
      break;
    default:
      return false;
  }
  return !ErrorPending();
}

bool NoteExplicitAutoincrement(TableDefinition& table, uint16_t column, const RowBuffer& row) {
  if (ErrorPending()) return false;
  const ColumnDefinition& c = table.columns[column];
  if (c.default_kind != DefaultKind::kAutoIncrement &&
      c.default_kind != DefaultKind::kGlobalAutoIncrement) {
    return true;
  }
  if (row.IsColumnNull(column)) return true;
  DisableErrorCallback();
  const uint64_t value = row.Column(column).GetUnsignedBigInt();
  EnableErrorCallback();
  if (ErrorPending()) {
    DiscardPendingError();
    return true;
  }
  if (c.default_kind == DefaultKind::kAutoIncrement) {
    table.database->NoteAutoIncrementValue(value, table.table_id);
  } else {
    table.database->NoteGlobalAutoIncrementValue(value, table.table_id);
  }
  return true;
}

bool ApplyRowDefaults(TableDefinition& table, std::vector<uint8_t>& needs_default, RowBuffer& row,
                      bool allow_zero) {
  for (uint16_t i = 0; i < static_cast<uint16_t>(table.columns.size()); ++i) {
    if (i < needs_default.size() && needs_default[i] != 0) {
      if (!ApplyColumnDefault(table, i, row, allow_zero)) return false;
      needs_default[i] = 0;
    } else if (!NoteExplicitAutoincrement(table, i, row)) {
      return false;
    }
  }
  return true;
}

}  // namespace zm
