// The table forms of the runtime's handle operations: moves, column values and descriptions
// exchanged through host variables.

#include <string>

#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/statements/host_values.h"
#include "zmprov/api/runtime/tables/open_table.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/schema/column_default.h"

namespace zm::runtime {
namespace {

// How Fetch moves.
enum FetchDirection : int32_t {
  kFetchAbsolute = 1,
  kFetchBeforeFirst = 3,
  kFetchAfterLast = 4,
};

// The items of GetColumnInfo and GetInfo.
enum ColumnInfoItem : int32_t {
  kInfoTableName = 2,
  kInfoQualified = 4,
  kInfoIsExpression = 5,
  kInfoQualifiedToo = 6,
};
enum HandleInfoItem : int32_t { kInfoRowCount = 1, kInfoState = 2, kInfoLastTableItem = 5 };

// A text answer into a string variable: cut to its room and terminated; the variable's length
// becomes the full length with the terminator.
void PutTextVariable(const std::string& text, SqlVariable& variable) {
  const HostType type = HostTypeOf(variable.type);
  const size_t needed = text.size() + 1;
  if (type == HostType::kText) {
    auto* out = static_cast<char*>(variable.data);
    const size_t n = variable.length == 0 ? 0 : std::min<size_t>(text.size(), variable.length - 1u);
    if (out != nullptr && variable.length > 0) {
      text.copy(out, n);
      out[n] = '\0';
    }
  } else {
    const std::u16string wide = WideFrom<NarrowTarget::kDatabase>(text);
    auto* out = static_cast<char16_t*>(variable.data);
    const size_t n = variable.length == 0 ? 0 : std::min<size_t>(wide.size(), variable.length - 1u);
    if (out != nullptr && variable.length > 0) {
      wide.copy(out, n);
      out[n] = u'\0';
    }
  }
  variable.length = static_cast<uint16_t>(std::min<size_t>(needed, UINT16_MAX));
}

}  // namespace

bool OpenTableEntry::CopyRowOut(SQLDA& output) {
  const size_t count = std::min<size_t>(output.InUse(), ColumnCount());
  for (size_t i = 0; i < count && !ErrorPending(); ++i)
    GetColumn(static_cast<uint32_t>(i + 1), output[i]);
  return !ErrorPending();
}

void OpenTableEntry::Fetch(int32_t direction, int32_t offset, SQLDA* output, bool* ok) {
  bool found = false;
  switch (direction) {
    case kFetchBeforeFirst:
      Move(TableMove::kBeforeFirst, 0);
      return;
    case kFetchAfterLast:
      Move(TableMove::kAfterLast, 0);
      return;
    case kFetchAbsolute:
      found = Move(TableMove::kAbsolute, offset);
      break;
    default:
      found = Move(TableMove::kRelative, offset);
      break;
  }
  if (!found || output == nullptr) return;
  if (ok == nullptr) {
    CopyRowOut(*output);
    return;
  }
  // The flag tells whether every copy worked; the copies' errors themselves are dropped.
  DisableErrorCallback();
  *ok = CopyRowOut(*output);
  EnableErrorCallback();
  if (!*ok) DiscardPendingError();
}

void OpenTableEntry::Close() { DiscardOpenTable(this); }

void OpenTableEntry::Describe(SQLDA& descriptor, uint8_t kinds, bool host_types) {
  (void)kinds;
  const uint16_t count = ColumnCount();
  descriptor.SetDescribed(count);
  for (size_t i = 0; i < count && i < descriptor.Allocated(); ++i) {
    const ColumnDefinition& column = Table().columns[i];
    SqlVariable& variable = descriptor[i];
    if (host_types) {
      variable.type = HostCode(HostTypeForSqlType(column.Type()));
      variable.length = HostLengthForSqlType(column.Type(), column.width);
    } else {
      variable.type = TypeCode(column.Type());
      variable.length = column.width;
    }
  }
}

uint32_t OpenTableEntry::ColumnIndex(std::string_view name) {
  const uint16_t n = Table().FindColumn(name);
  if (n == kNoColumn) {
    SetErrorStrLen(SqlCode::kColumnNotFound, name.data(), static_cast<uint32_t>(name.size()));
    return 0;
  }
  return n + 1u;
}

void OpenTableEntry::GetColumnInfo(uint32_t column, int32_t item, SqlVariable& variable) {
  if (!CheckColumn(column)) return;
  const HostType type = HostTypeOf(variable.type);
  if (item == kInfoIsExpression) {
    if (type != HostType::kBit || variable.data == nullptr) {
      SetError(SqlCode::kBadArgument);
      return;
    }
    *static_cast<uint8_t*>(variable.data) = 0;
    return;
  }
  if (type != HostType::kText && type != HostType::kWideText) {
    SetError(SqlCode::kBadArgument);
    return;
  }
  const std::string& name = Table().columns[column - 1].name;
  switch (item) {
    case kInfoTableName:
      PutTextVariable(Table().name, variable);
      return;
    case kInfoQualified:
    case kInfoQualifiedToo:
      PutTextVariable(Table().name + "." + name, variable);
      return;
    default:
      PutTextVariable(name, variable);
      return;
  }
}

void OpenTableEntry::GetColumn(uint32_t column, SqlVariable& variable) {
  if (!CheckColumn(column) || !CheckOnRow()) return;
  const auto n = static_cast<uint16_t>(column);
  if (IsNull(n)) {
    if (variable.indicator == nullptr) {
      SetError(SqlCode::kNoIndicator);
      return;
    }
    *variable.indicator = kIndicatorNull;
    return;
  }
  if (variable.indicator != nullptr) *variable.indicator = kIndicatorValue;
  FetchHostValue(Column(n), variable);
}

void OpenTableEntry::GetInfo(int32_t item, const SqlVariable* input, SqlVariable& output) {
  if (item == kInfoRowCount) {
    if (HostTypeOf(output.type) != HostType::kUInt32 || output.data == nullptr ||
        (input != nullptr && HostTypeOf(input->type) != HostType::kUInt32)) {
      SetError(SqlCode::kBadArgument);
      return;
    }
    uint32_t limit = 0;
    if (input != nullptr && input->data != nullptr)
      limit = *static_cast<const uint32_t*>(input->data);
    *static_cast<uint32_t*>(output.data) = CountRows(limit);
    return;
  }
  if (item == kInfoState) {
    if (HostTypeOf(output.type) != HostType::kInt16 || output.data == nullptr) {
      SetError(SqlCode::kBadArgument);
      return;
    }
    *static_cast<int16_t*>(output.data) = static_cast<int16_t>(Position());
    return;
  }
  if (item > kInfoState && item <= kInfoLastTableItem) {
    SetError(kUnsupportedHostForm);
    return;
  }
  SetError(SqlCode::kBadArgument);
}

void OpenTableEntry::StoreVariable(uint16_t column, const SqlVariable& variable) {
  const HostType type = HostTypeOf(variable.type);
  if (type == HostType::kNone) return;
  if (type == HostType::kDefault) {
    ApplyColumnDefault(Table(), static_cast<uint16_t>(column - 1), Row(), false);
    return;
  }
  if (variable.IsNull()) {
    Row().SetColumnNull(column - 1u, true);
    return;
  }
  if (!Row().SetColumnNull(column - 1u, false)) return;
  ValueRef value = Column(column);
  StoreHostValue(variable, value);
}

void OpenTableEntry::SetColumn(uint32_t column, const SqlVariable& variable) {
  if (!CheckColumn(column)) return;
  const auto n = static_cast<uint16_t>(column);
  MarkSet(n);
  StoreVariable(n, variable);
}

void OpenTableEntry::Update(const SQLDA* descriptor) {
  if (descriptor != nullptr) {
    const size_t count = std::min<size_t>(descriptor->InUse(), ColumnCount());
    for (size_t i = 0; i < count && !ErrorPending(); ++i) {
      StoreVariable(static_cast<uint16_t>(i + 1), (*descriptor)[i]);
    }
    if (ErrorPending()) return;
  }
  UpdateRow();
}

}  // namespace zm::runtime
