/*
 * Describes a table's columns from the definition behind an open-table handle. Queries go through
 * WithOpenTable with the connection's SQLCA and handle_, then ColumnOf or FindColumn picks the
 * column; a failed lookup sets an error and gives 0, false, empty or null. Attach must have
 * supplied an open handle first, since handle_ starts at 0. Ordinals seen by callers start at 1,
 * while the definition's column list starts at 0.
 */
#include "zmprov/api/objects/schema/table_columns_schema.h"

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/stream/exchange_types.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/tables/open_table.h"
#include "zmprov/engine/catalog/table_definition.h"

namespace zm::api {
namespace {

using runtime::OpenTableEntry;
using runtime::WithOpenTable;

// The name kinds of a column-name answer for a table.
enum class NameKind : int32_t {
  kName = 0,
  kLabel = 1,
  kTable = 2,
  kBaseColumn = 3,
  kQualifiedNarrow = 4,
  kBaseQualified = 5,
};

// The column's definition, or null with -143 for a bad ordinal.
const ColumnDefinition* ColumnOf(OpenTableEntry& entry, uint16_t column) {
  // The check must come before the subtraction: ordinal 0 would turn 0 - 1u into a huge unsigned
  // index.
  if (!entry.CheckColumn(column)) return nullptr;
  return &entry.Table().columns[column - 1u];
}

}  // namespace

uint16_t TableColumnsSchema::GetColumnCount() {
  return WithOpenTable<uint16_t>(connection_.GetSQLCA(), handle_, 0,
                                 [](OpenTableEntry& entry) { return entry.ColumnCount(); });
}

uint16_t TableColumnsSchema::GetColumnID(const char* name) {
  return WithOpenTable<uint16_t>(connection_.GetSQLCA(), handle_, 0,
                                 [&](OpenTableEntry& entry) -> uint16_t {
                                   if (name == nullptr) {
                                     SetError(SqlCode::kBadArgument);
                                     return 0;
                                   }
                                   const uint16_t n = entry.Table().FindColumn(name);
                                   if (n == kNoColumn) {
                                     SetErrorStr(SqlCode::kColumnNotFound, name);
                                     return 0;
                                   }
                                   // FindColumn counts from 0, so the third column comes back as 2
                                   // and is answered as 3, which leaves 0 free to mean failure.
                                   return static_cast<uint16_t>(n + 1);
                                 });
}

uint16_t TableColumnsSchema::GetColumnID(const char16_t* name) {
  return WithOpenTable<uint16_t>(connection_.GetSQLCA(), handle_, 0,
                                 [&](OpenTableEntry& entry) -> uint16_t {
                                   if (name == nullptr) {
                                     SetError(SqlCode::kBadArgument);
                                     return 0;
                                   }
                                   // The lookup and the error text both use the converted name, so
                                   // narrow has to outlive both.
                                   const runtime::DatabaseCopy narrow(name);
                                   const uint16_t n = entry.Table().FindColumn(narrow.View());
                                   if (n == kNoColumn) {
                                     SetErrorStr(SqlCode::kColumnNotFound, narrow.CStr());
                                     return 0;
                                   }
                                   return static_cast<uint16_t>(n + 1);
                                 });
}

// The name is copied out of the definition, so the caller's string does not depend on the table
// staying open.
std::string TableColumnsSchema::ColumnName(uint16_t column) {
  return WithOpenTable<std::string>(connection_.GetSQLCA(), handle_, std::string(),
                                    [&](OpenTableEntry& entry) -> std::string {
                                      const ColumnDefinition* c = ColumnOf(entry, column);
                                      return c != nullptr ? c->name : std::string();
                                    });
}

const char16_t* TableColumnsSchema::GetColumnName(uint16_t column, int32_t kind) {
  // NameKind has a fixed underlying type, so casting an out-of-range kind is well defined and the
  // range can be tested afterwards.
  const auto name_kind = static_cast<NameKind>(kind);
  // These kinds are turned away before WithOpenTable, so their null comes without an error being
  // set here, unlike the null for a bad ordinal, which comes with -143.
  if (kind < 0 || name_kind == NameKind::kQualifiedNarrow || kind > 5) return nullptr;
  const bool ok =
      WithOpenTable<bool>(connection_.GetSQLCA(), handle_, false, [&](OpenTableEntry& entry) {
        // The ordinal is checked whichever kind got this far, so a bad one fails even when just
        // the table's name is wanted.
        const ColumnDefinition* c = ColumnOf(entry, column);
        if (c == nullptr) return false;
        std::string text;
        // For column id of table orders, kinds 0, 1 and 3 give id, 2 gives orders and 5 gives
        // orders.id.
        switch (name_kind) {
          case NameKind::kTable:
            text = entry.Table().name;
            break;
          case NameKind::kBaseQualified:
            text = entry.Table().name + "." + c->name;
            break;
          default:
            text = c->name;
            break;
        }
        text_ = runtime::WideFrom<runtime::NarrowTarget::kDatabase>(text);
        return true;
      });
  return ok ? text_.c_str() : nullptr;
}

uint8_t TableColumnsSchema::GetColumnType(uint16_t column) {
  return WithOpenTable<uint8_t>(
      connection_.GetSQLCA(), handle_, 0, [&](OpenTableEntry& entry) -> uint8_t {
        const ColumnDefinition* c = ColumnOf(entry, column);
        return c != nullptr ? static_cast<uint8_t>(HostTypeOfType(c->Type())) : 0;
      });
}

// Starts from the same engine type as GetColumnType, but maps it to the SQL type numbering instead
// of the host type.
uint16_t TableColumnsSchema::GetColumnSQLType(uint16_t column) {
  return WithOpenTable<uint16_t>(
      connection_.GetSQLCA(), handle_, 0, [&](OpenTableEntry& entry) -> uint16_t {
        const ColumnDefinition* c = ColumnOf(entry, column);
        return c != nullptr ? static_cast<uint16_t>(ApiSqlTypeOfType(c->Type())) : 0;
      });
}

int32_t TableColumnsSchema::GetColumnSize(uint16_t column) {
  return WithOpenTable<int32_t>(connection_.GetSQLCA(), handle_, 0,
                                [&](OpenTableEntry& entry) -> int32_t {
                                  const ColumnDefinition* c = ColumnOf(entry, column);
                                  if (c == nullptr) return 0;
                                  const ApiSqlType type = ApiSqlTypeOfType(c->Type());
                                  // Just these three types answer their width. Others set
                                  // kIntegerKindInvalid and give 0, so a 0 has to be read together
                                  // with the SQLCA.
                                  if (type != ApiSqlType::kBinary && type != ApiSqlType::kVarchar &&
                                      type != ApiSqlType::kGeometry) {
                                    SetError(SqlCode::kIntegerKindInvalid);
                                    return 0;
                                  }
                                  return static_cast<int16_t>(c->width);
                                });
}

int32_t TableColumnsSchema::GetColumnScale(uint16_t column) {
  return WithOpenTable<int32_t>(connection_.GetSQLCA(), handle_, 0,
                                [&](OpenTableEntry& entry) -> int32_t {
                                  const ColumnDefinition* c = ColumnOf(entry, column);
                                  if (c == nullptr) return 0;
                                  // Scale and precision share the one width field, so the type
                                  // must be known to be NUMERIC before ScaleOf unpacks it.
                                  // NUMERIC(10,2) answers 2 here. A scale of 0 is also a valid
                                  // answer, which the error code tells apart from this failure.
                                  if (c->Type() != SqlType::kNumeric) {
                                    SetError(SqlCode::kIntegerKindInvalid);
                                    return 0;
                                  }
                                  return ScaleOf(c->width);
                                });
}

int32_t TableColumnsSchema::GetColumnPrecision(uint16_t column) {
  return WithOpenTable<int32_t>(connection_.GetSQLCA(), handle_, 0,
                                [&](OpenTableEntry& entry) -> int32_t {
                                  const ColumnDefinition* c = ColumnOf(entry, column);
                                  if (c == nullptr) return 0;
                                  if (c->Type() != SqlType::kNumeric) {
                                    SetError(SqlCode::kIntegerKindInvalid);
                                    return 0;
                                  }
                                  // The other part of the packed width: 10 for NUMERIC(10,2).
                                  return PrecisionOf(c->width);
                                });
}

bool TableColumnsSchema::IsAliased(uint16_t column) {
  // A table's column is never an expression with an alias.
  return WithOpenTable<bool>(connection_.GetSQLCA(), handle_, false, [&](OpenTableEntry& entry) {
    // Called for its error alone: a bad ordinal still sets -143, although the answer is false
    // either way.
    ColumnOf(entry, column);
    return false;
  });
}

}  // namespace zm::api
