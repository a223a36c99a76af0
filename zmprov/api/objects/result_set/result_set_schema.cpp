/*
 * Answers questions about result columns from two sources: types, sizes, scale and precision are
 * read from the attached descriptor, while names, name look-ups and the alias flag are asked of
 * the runtime through the handle. Attach has to supply both before the column questions can
 * succeed; until then the column count is 0. Failures go to the connection's SQLCA, so a caller
 * reads the status there to tell a failed 0, null or false from a real one.
 */
#include "zmprov/api/objects/result_set/result_set_schema.h"

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/stream/exchange_types.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::api {
namespace {

using runtime::ColumnInfo;
using runtime::HostType;

// The first size of a name answer, with its terminator.
constexpr size_t kFirstNameCapacity = 129;

// The column kinds of the runtime for the schema's name kinds, narrow and UTF-16.
std::optional<ColumnInfo> RuntimeKind(int32_t kind, bool wide) {
  // The schema's numbers are mapped here and never cast straight to a runtime kind. No value makes
  // the caller answer null before the runtime is asked, with the status left as it was.
  switch (kind) {
    case ZMResultSetSchemaImpl::kNameAsQueried:
      return ColumnInfo::kNameWithTable;
    case ZMResultSetSchemaImpl::kNameLabel:
      return ColumnInfo::kLabel;
    case ZMResultSetSchemaImpl::kNameTable:
      return ColumnInfo::kBaseTable;
    case ZMResultSetSchemaImpl::kNameColumn:
      return ColumnInfo::kBaseColumn;
    case ZMResultSetSchemaImpl::kNameQualifiedNarrow:
      if (wide) return std::nullopt;
      return ColumnInfo::kCorrelatedName;
    case ZMResultSetSchemaImpl::kNameTableAndColumn:
      return ColumnInfo::kBaseTableAndColumn;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Both are kept as given, so the owner has to attach again when either changes, and with null
// before the descriptor goes away.
void ZMResultSetSchemaImpl::Attach(uint16_t handle, const runtime::SQLDA* descriptor) {
  handle_ = handle;
  descriptor_ = descriptor;
}

uint16_t ZMResultSetSchemaImpl::GetColumnCount() {
  ResetSqlcaStatus(connection_.GetSQLCA());
  return descriptor_ == nullptr ? 0 : descriptor_->Allocated();
}

uint16_t ZMResultSetSchemaImpl::GetColumnID(const char16_t* name) {
  SQLCA& sqlca = connection_.GetSQLCA();
  if (descriptor_ == nullptr || name == nullptr) {
    SetSqlcaErrorWithParams(sqlca, SqlCode::kColumnNotFound, "", {});
    return 0;
  }
  return static_cast<uint16_t>(runtime::RuntimeColumnIndexWide(sqlca, handle_, name));
}

uint16_t ZMResultSetSchemaImpl::GetColumnID(const char* name) {
  SQLCA& sqlca = connection_.GetSQLCA();
  if (descriptor_ == nullptr || name == nullptr) {
    SetSqlcaErrorWithParams(sqlca, SqlCode::kColumnNotFound, "", {});
    return 0;
  }
  return static_cast<uint16_t>(runtime::RuntimeColumnIndex(sqlca, handle_, name));
}

// Gets the name in at most two calls: when the length that comes back is larger than the buffer,
// the buffer grows to it and the name is fetched again. A length of 300 against the first 129, for
// example, resizes to 300 and repeats. The buffer never shrinks, so later names can reuse the
// room.
template <typename Char>
const Char* ZMResultSetSchemaImpl::Name(uint16_t column, int32_t runtime_kind,
                                        std::basic_string<Char>& buffer) {
  SQLCA& sqlca = connection_.GetSQLCA();
  if (descriptor_ == nullptr) {
    SetSqlcaErrorWithParams(sqlca, SqlCode::kColumnNotFound, "d", {int64_t{column}});
    return nullptr;
  }
  if (buffer.size() < kFirstNameCapacity) buffer.resize(kFirstNameCapacity);
  runtime::SqlVariable variable;
  variable.type = runtime::HostCode(sizeof(Char) == 1 ? HostType::kText : HostType::kWideText);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Both are set again on the second pass, because resize may move the storage and the length
    // field was used for the answer. The size counts elements of Char, not bytes, and is capped to
    // fit 16 bits.
    variable.data = buffer.data();
    variable.length = static_cast<uint16_t>(std::min<size_t>(buffer.size(), UINT16_MAX));
    runtime::RuntimeGetColumnInfo(sqlca, handle_, column, static_cast<ColumnInfo>(runtime_kind),
                                  variable);
    if (sqlca.sqlcode < 0) return nullptr;
    if (variable.length <= buffer.size()) break;
    buffer.resize(variable.length);
  }
  return buffer.data();
}

const char16_t* ZMResultSetSchemaImpl::GetColumnName(uint16_t column, int32_t kind) {
  const std::optional<ColumnInfo> runtime_kind = RuntimeKind(kind, true);
  if (!runtime_kind) return nullptr;
  return Name(column, static_cast<int32_t>(*runtime_kind), wide_name_);
}

const char* ZMResultSetSchemaImpl::GetColumnNameNarrow(uint16_t column, int32_t kind) {
  const std::optional<ColumnInfo> runtime_kind = RuntimeKind(kind, false);
  if (!runtime_kind) return nullptr;
  return Name(column, static_cast<int32_t>(*runtime_kind), narrow_name_);
}

const runtime::SqlVariable* ZMResultSetSchemaImpl::Column(uint16_t column) {
  SQLCA& sqlca = connection_.GetSQLCA();
  ResetSqlcaStatus(sqlca);
  // Ordinal 0 is refused before the subtraction below, which would wrap to a huge index. With 3
  // columns, ordinal 3 reads entry 2 and ordinal 4 fails.
  if (descriptor_ == nullptr || column == 0 || column > descriptor_->Allocated()) {
    SetSqlcaErrorWithParams(sqlca, SqlCode::kColumnNotFound, "d", {int64_t{column}});
    return nullptr;
  }
  return &(*descriptor_)[column - 1u];
}

uint8_t ZMResultSetSchemaImpl::GetColumnType(uint16_t column) {
  const runtime::SqlVariable* variable = Column(column);
  if (variable == nullptr) return 0;
  return static_cast<uint8_t>(HostTypeOfType(static_cast<uint8_t>(variable->type)));
}

uint16_t ZMResultSetSchemaImpl::GetColumnSQLType(uint16_t column) {
  const runtime::SqlVariable* variable = Column(column);
  if (variable == nullptr) return 0;
  return static_cast<uint16_t>(ApiSqlTypeOfType(static_cast<uint8_t>(variable->type)));
}

int32_t ZMResultSetSchemaImpl::GetColumnSize(uint16_t column) {
  const runtime::SqlVariable* variable = Column(column);
  if (variable == nullptr) return 0;
  const ApiSqlType type = ApiSqlTypeOfType(static_cast<uint8_t>(variable->type));
  // The length field holds a plain size or SRID for these three types alone here; the rest get an
  // error with the 0. A stored 65535 answers 65535 for a text column and -1 for a geometry one.
  if (type != ApiSqlType::kBinary && type != ApiSqlType::kVarchar &&
      type != ApiSqlType::kGeometry) {
    SetErrorLocked(connection_.GetSQLCA(), SqlCode::kIntegerKindInvalid);
    return 0;
  }
  // A geometry column's size is its SRID, read as the signed number it was written as; a text
  // or binary result may be wider than any declared column, up to 65,535.
  if (type == ApiSqlType::kGeometry) return static_cast<int16_t>(variable->length);
  return variable->length;
}

int32_t ZMResultSetSchemaImpl::GetColumnScale(uint16_t column) {
  const runtime::SqlVariable* variable = Column(column);
  if (variable == nullptr) return 0;
  // A numeric column packs precision and scale together in its length field, so decoding the
  // length of another type would give a meaningless number.
  if (TypeOfFlags(static_cast<uint8_t>(variable->type)) != SqlType::kNumeric) {
    SetErrorLocked(connection_.GetSQLCA(), SqlCode::kIntegerKindInvalid);
    return 0;
  }
  return ScaleOf(variable->length);
}

int32_t ZMResultSetSchemaImpl::GetColumnPrecision(uint16_t column) {
  const runtime::SqlVariable* variable = Column(column);
  if (variable == nullptr) return 0;
  if (TypeOfFlags(static_cast<uint8_t>(variable->type)) != SqlType::kNumeric) {
    SetErrorLocked(connection_.GetSQLCA(), SqlCode::kIntegerKindInvalid);
    return 0;
  }
  return PrecisionOf(variable->length);
}

// Column is called for its ordinal check and status reset; the flag itself comes from the runtime.
// It starts at 0, so a call that stores nothing reads as not aliased.
bool ZMResultSetSchemaImpl::IsAliased(uint16_t column) {
  if (Column(column) == nullptr) return false;
  uint8_t aliased = 0;
  runtime::SqlVariable variable;
  variable.type = runtime::HostCode(HostType::kBit);
  variable.data = &aliased;
  runtime::RuntimeGetColumnInfo(connection_.GetSQLCA(), handle_, column, ColumnInfo::kAliased,
                                variable);
  return connection_.GetSQLCA().sqlcode >= 0 && aliased == 1;
}

}  // namespace zm::api
