#include "zmprov/api/objects/table/table_object.h"

#include <cstring>
#include <new>

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/schema/table_schema.h"
#include "zmprov/api/objects/stream/exchange_types.h"
#include "zmprov/api/objects/table/table_column_stream.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/tables/open_table.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/datetime/calendar.h"
#include "zmprov/engine/schema/column_default.h"

namespace zm::api {
namespace {

using runtime::OpenTableEntry;
using runtime::TableMove;
using runtime::WithOpenTable;

// Texts and binaries exchanged in one piece are below this many units.
constexpr int32_t kMaxPieceUnits = 32768;

enum Move : int { kNext, kPrevious, kBeforeFirst, kFirst, kLast, kAfterLast, kRelative };
enum Direction : int { kForward = 1, kBackward = -1 };

CursorDirection DirectionOf(int direction) {
  return direction == kForward ? CursorDirection::kForward : CursorDirection::kBackward;
}

}  // namespace

ZMTableImpl::ZMTableImpl(ZMConnectionImpl& connection)
    : connection_(connection), schema_(connection), streams_(*this) {}

SQLCA& ZMTableImpl::Sqlca() { return connection_.GetSQLCA(); }

ZMTableImpl* ZMTableImpl::Open(ZMConnectionImpl& connection, const char* table, const char* index) {
  std::unique_ptr<ZMTableImpl> object(new (std::nothrow) ZMTableImpl(connection));
  if (object == nullptr) {
    SetErrorLocked(connection.GetSQLCA(), SqlCode::kOutOfMemory);
    return nullptr;
  }
  const int16_t handle = runtime::RuntimeOpenTable(connection.GetSQLCA(), table, index);
  if (handle == 0) return nullptr;
  object->handle_ = handle;
  object->name_ = table;
  object->schema_.Attach(handle);
  const uint16_t columns = object->schema_.GetColumnCount();
  object->streams_.Init(columns);
  connection.LinkChild(*object);
  return object.release();
}

ZMTableImpl* ZMTableImpl::Open(ZMConnectionImpl& connection, const char16_t* table,
                               const char16_t* index) {
  ZMTableImpl* opened = nullptr;
  {
    // Names convert to the database character set, which the lock makes current.
    EngineLockGuard lock(connection.GetSQLCA());
    runtime::CallNarrowForm<runtime::NarrowTarget::kDatabase>(
        [&](const char* narrow_table, const char* narrow_index) {
          if (narrow_table == nullptr) {
            SetError(SqlCode::kInvalidParameter);
            return 0;
          }
          opened = Open(connection, narrow_table, narrow_index);
          return 0;
        },
        table, index);
  }
  return opened;
}

void ZMTableImpl::Close() {
  {
    EngineLockGuard lock(Sqlca());
    CloseStreams();
    runtime::RuntimeCloseTable(Sqlca(), handle_);
  }
  if (Parent() != nullptr) Parent()->UnlinkChild(*this);
  delete this;
}

bool ZMTableImpl::CloseStreams() { return streams_.CloseAll(); }

std::unique_ptr<ColumnStream> ZMTableImpl::OpenColumnStream(uint16_t ordinal,
                                                            ColumnStreamKind kind) {
  return OpenTableColumnStream(Sqlca(), handle_, ordinal, kind);
}

ZMResultSetSchema* ZMTableImpl::GetSchema() {
  EngineLockGuard lock(Sqlca());
  return &schema_;
}

bool ZMTableImpl::Navigate(int move, int32_t offset) {
  EngineLockGuard lock(Sqlca());
  if (!CloseStreams()) return false;
  return WithOpenTable<bool>(Sqlca(), handle_, false,
                             [&](OpenTableEntry& entry) {
                               switch (move) {
                                 case kNext:
                                   return entry.Move(TableMove::kRelative, 1);
                                 case kPrevious:
                                   return entry.Move(TableMove::kRelative, -1);
                                 case kBeforeFirst:
                                   return entry.Move(TableMove::kBeforeFirst, 0);
                                 case kFirst:
                                   return entry.Move(TableMove::kAbsolute, 1);
                                 case kLast:
                                   return entry.Move(TableMove::kAbsolute, -1);
                                 case kAfterLast:
                                   return entry.Move(TableMove::kAfterLast, 0);
                                 default:
                                   return entry.Move(TableMove::kRelative, offset);
                               }
                             }) &&
         Sqlca().sqlcode != static_cast<int32_t>(SqlCode::kRowNotFound);
}

bool ZMTableImpl::Next() { return Navigate(kNext, 0); }
bool ZMTableImpl::Previous() { return Navigate(kPrevious, 0); }
bool ZMTableImpl::BeforeFirst() { return Navigate(kBeforeFirst, 0); }
bool ZMTableImpl::First() { return Navigate(kFirst, 0); }
bool ZMTableImpl::Last() { return Navigate(kLast, 0); }
bool ZMTableImpl::AfterLast() { return Navigate(kAfterLast, 0); }
bool ZMTableImpl::Relative(int32_t offset) { return Navigate(kRelative, offset); }

int16_t ZMTableImpl::GetState() {
  return WithOpenTable<int16_t>(Sqlca(), handle_, -1, [](OpenTableEntry& entry) {
    return static_cast<int16_t>(entry.Position());
  });
}

uint32_t ZMTableImpl::GetRowCount(uint32_t threshold) {
  return WithOpenTable<uint32_t>(Sqlca(), handle_, 0,
                                 [&](OpenTableEntry& entry) { return entry.CountRows(threshold); });
}

bool ZMTableImpl::UpdateBegin() {
  // A table's row buffer is always open to changes.
  EngineLockGuard lock(Sqlca());
  return CloseStreams();
}

bool ZMTableImpl::Update() {
  EngineLockGuard lock(Sqlca());
  if (!CloseStreams()) return false;
  return WithOpenTable<bool>(Sqlca(), handle_, false,
                             [](OpenTableEntry& entry) { return entry.UpdateRow(); });
}

bool ZMTableImpl::Delete() {
  EngineLockGuard lock(Sqlca());
  if (!CloseStreams()) return false;
  return WithOpenTable<bool>(Sqlca(), handle_, false,
                             [](OpenTableEntry& entry) { return entry.DeleteCurrentRow(); });
}

template <typename Result, typename Body>
Result ZMTableImpl::Read(uint16_t column, Result fallback, Body&& body) {
  return WithOpenTable<Result>(Sqlca(), handle_, fallback, [&](OpenTableEntry& entry) -> Result {
    if (!entry.CheckColumn(column) || !entry.CheckOnRow()) return fallback;
    if (entry.IsNull(column)) return fallback;
    return body(entry.Column(column));
  });
}

bool ZMTableImpl::IsNull(uint16_t column) {
  return WithOpenTable<bool>(Sqlca(), handle_, true, [&](OpenTableEntry& entry) {
    if (!entry.CheckColumn(column) || !entry.CheckOnRow()) return true;
    return entry.IsNull(column);
  });
}

int32_t ZMTableImpl::GetInt(uint16_t column) {
  return Read<int32_t>(column, 0, [](const ValueRef& value) { return value.GetInt(); });
}

uint64_t ZMTableImpl::GetIntWithType(uint16_t column, uint8_t kind) {
  if (!IsIntegerKind(kind)) {
    SetErrorLocked(Sqlca(), SqlCode::kIntegerKindInvalid);
    return 0;
  }
  return Read<uint64_t>(column, 0, [&](const ValueRef& value) -> uint64_t {
    switch (static_cast<ExchangeType>(kind)) {
      case ExchangeType::kInt32:
        return static_cast<uint64_t>(int64_t{value.GetInt()});
      case ExchangeType::kUInt32:
        return value.GetUnsignedInt();
      case ExchangeType::kInt16:
        return static_cast<uint64_t>(int64_t{value.GetSmallInt()});
      case ExchangeType::kUInt16:
        return value.GetUnsignedSmallInt();
      case ExchangeType::kInt64:
        return static_cast<uint64_t>(value.GetBigInt());
      case ExchangeType::kUInt64:
        return value.GetUnsignedBigInt();
      case ExchangeType::kUInt8:
        return value.GetTinyInt();
      default:
        return value.GetBit();
    }
  });
}

float ZMTableImpl::GetFloat(uint16_t column) {
  return Read<float>(column, 0.0F, [](const ValueRef& value) { return value.GetFloat(); });
}

double ZMTableImpl::GetDouble(uint16_t column) {
  return Read<double>(column, 0.0, [](const ValueRef& value) { return value.GetDouble(); });
}

bool ZMTableImpl::GetDateTime(uint16_t column, DateTimeParts* out) {
  if (out == nullptr) {
    SetErrorLocked(Sqlca(), SqlCode::kBadArgument);
    return false;
  }
  *out = DateTimeParts{};
  EngineLockGuard lock(Sqlca());
  Read<bool>(column, false, [&](const ValueRef& value) {
    PackedDateTimeParts packed{};
    value.GetTimestampParts(packed);
    TimestampRecordUnpack(packed, *out);
    return true;
  });
  return Sqlca().sqlcode >= 0;
}

bool ZMTableImpl::GetGuid(uint16_t column, uint8_t* out) {
  if (out == nullptr) {
    SetErrorLocked(Sqlca(), SqlCode::kBadArgument);
    return false;
  }
  std::memset(out, 0, kUuidSize);
  EngineLockGuard lock(Sqlca());
  Read<bool>(column, false, [&](const ValueRef& value) {
    value.GetUuid(out);
    return true;
  });
  return Sqlca().sqlcode >= 0;
}

bool ZMTableImpl::GetString(uint16_t column, char16_t* buffer, int32_t capacity) {
  EngineLockGuard lock(Sqlca());
  if (buffer == nullptr || capacity < 0 || capacity >= kMaxPieceUnits) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  if (capacity > 0) buffer[0] = u'\0';
  Read<bool>(column, false, [&](const ValueRef& value) {
    if (capacity > 0) value.GetTextWide(buffer, static_cast<size_t>(capacity), true);
    return true;
  });
  return Sqlca().sqlcode >= 0;
}

bool ZMTableImpl::GetString(uint16_t column, char* buffer, int32_t capacity) {
  EngineLockGuard lock(Sqlca());
  if (buffer == nullptr || capacity < 0 || capacity >= kMaxPieceUnits) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  if (capacity > 0) buffer[0] = '\0';
  Read<bool>(column, false, [&](const ValueRef& value) {
    if (capacity > 0) value.GetText(buffer, static_cast<size_t>(capacity), true);
    return true;
  });
  return Sqlca().sqlcode >= 0;
}

uint64_t ZMTableImpl::GetStringLength(uint16_t column) {
  return Read<uint64_t>(column, 0,
                        [](const ValueRef& value) { return value.GetTextLength(false); });
}

uint64_t ZMTableImpl::GetBinaryLength(uint16_t column) {
  return WithOpenTable<uint64_t>(Sqlca(), handle_, 0, [&](OpenTableEntry& entry) -> uint64_t {
    if (!entry.CheckColumn(column)) return 0;
    if (entry.Table().columns[column - 1u].Type() == SqlType::kUniqueidentifier) return kUuidSize;
    if (!entry.CheckOnRow() || entry.IsNull(column)) return 0;
    return entry.Column(column).GetBinaryLength();
  });
}

uint32_t ZMTableImpl::GetStringChunk(uint16_t column, char16_t* buffer, uint32_t count,
                                     uint32_t offset) {
  EngineLockGuard lock(Sqlca());
  return streams_.ReadWide(column, buffer, count, offset);
}

uint32_t ZMTableImpl::GetStringChunk(uint16_t column, char* buffer, uint32_t count,
                                     uint32_t offset) {
  EngineLockGuard lock(Sqlca());
  return streams_.ReadNarrow(column, buffer, count, offset);
}

uint32_t ZMTableImpl::GetByteChunk(uint16_t column, uint8_t* buffer, uint32_t count,
                                   uint32_t offset) {
  EngineLockGuard lock(Sqlca());
  return streams_.ReadBytes(column, buffer, count, offset);
}

template <typename Body>
bool ZMTableImpl::Write(uint16_t column, Body&& body) {
  EngineLockGuard lock(Sqlca());
  // A setter replaces what a stream on the column was appending.
  if (!streams_.CloseSlot(column)) return false;
  return WithOpenTable<bool>(Sqlca(), handle_, false, [&](OpenTableEntry& entry) {
    if (!entry.CheckColumn(column)) return false;
    // A value that fails to go in leaves the column as it was: an insert must not store what
    // the row buffer held before in place of the column's default.
    const bool was_null = entry.IsNull(column);
    body(entry);
    if (ErrorPending()) {
      entry.Row().SetColumnNull(column - 1u, was_null);
      return false;
    }
    entry.MarkSet(column);
    return true;
  });
}

template <typename Body>
bool ZMTableImpl::SetValue(uint16_t column, Body&& body) {
  // Every value clears the column's NULL mark first.
  return Write(column, [&](OpenTableEntry& entry) {
    if (!entry.Row().SetColumnNull(column - 1u, false)) return;
    ValueRef value = entry.Column(column);
    body(value);
  });
}

bool ZMTableImpl::SetNull(uint16_t column) {
  return Write(column,
               [&](OpenTableEntry& entry) { entry.Row().SetColumnNull(column - 1u, true); });
}

bool ZMTableImpl::SetDefault(uint16_t column) {
  return Write(column, [&](OpenTableEntry& entry) {
    ApplyColumnDefault(entry.Table(), static_cast<uint16_t>(column - 1u), entry.Row(), false);
  });
}

bool ZMTableImpl::SetInt(uint16_t column, int32_t v) {
  return SetValue(column, [&](ValueRef& value) { value.SetInt(v); });
}

bool ZMTableImpl::SetIntWithType(uint16_t column, uint64_t v, uint8_t kind) {
  if (!IsIntegerKind(kind)) {
    SetErrorLocked(Sqlca(), SqlCode::kIntegerKindInvalid);
    return false;
  }
  return SetValue(column, [&](ValueRef& value) {
    {
      switch (static_cast<ExchangeType>(kind)) {
        case ExchangeType::kInt32:
          value.SetInt(static_cast<int32_t>(v));
          break;
        case ExchangeType::kUInt32:
          value.SetUnsignedInt(static_cast<uint32_t>(v));
          break;
        case ExchangeType::kInt16:
          value.SetSmallInt(static_cast<int16_t>(v));
          break;
        case ExchangeType::kUInt16:
          value.SetUnsignedSmallInt(static_cast<uint16_t>(v));
          break;
        case ExchangeType::kInt64:
          value.SetBigInt(static_cast<int64_t>(v));
          break;
        case ExchangeType::kUInt64:
          value.SetUnsignedBigInt(v);
          break;
        case ExchangeType::kUInt8:
          value.SetTinyInt(static_cast<uint8_t>(v));
          break;
        default:
          value.SetBit(static_cast<uint8_t>(v));
          break;
      }
    };
  });
}

bool ZMTableImpl::SetFloat(uint16_t column, float v) {
  return SetValue(column, [&](ValueRef& value) { value.SetFloat(v); });
}

bool ZMTableImpl::SetDouble(uint16_t column, double v) {
  return SetValue(column, [&](ValueRef& value) { value.SetDouble(v); });
}

bool ZMTableImpl::SetDateTime(uint16_t column, const DateTimeParts* v) {
  if (v == nullptr) return SetNull(column);
  PackedDateTimeParts packed{};
  TimestampRecordPack(*v, packed);
  return SetValue(column, [&](ValueRef& value) { value.SetTimestampParts(packed); });
}

bool ZMTableImpl::SetGuid(uint16_t column, const uint8_t* v) {
  if (v == nullptr) return SetNull(column);
  return SetValue(column, [&](ValueRef& value) { value.SetUuid(v); });
}

bool ZMTableImpl::SetString(uint16_t column, const char16_t* text, int32_t length) {
  if (text == nullptr) return SetNull(column);
  const size_t units =
      length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
  if (units >= static_cast<size_t>(kMaxPieceUnits)) {
    SetErrorLocked(Sqlca(), SqlCode::kBadArgument);
    return false;
  }
  return SetValue(column,
                  [&](ValueRef& value) { value.SetWideTextN(text, static_cast<uint32_t>(units)); });
}

bool ZMTableImpl::SetString(uint16_t column, const char* text, int32_t length) {
  if (text == nullptr) return SetNull(column);
  const size_t bytes =
      length < 0 ? std::char_traits<char>::length(text) : static_cast<size_t>(length);
  if (bytes >= static_cast<size_t>(kMaxPieceUnits)) {
    SetErrorLocked(Sqlca(), SqlCode::kBadArgument);
    return false;
  }
  return SetValue(column,
                  [&](ValueRef& value) { value.SetTextN(text, static_cast<uint32_t>(bytes)); });
}

bool ZMTableImpl::SetBinary(uint16_t column, const uint8_t* prefixed) {
  if (prefixed == nullptr) return SetNull(column);
  return SetValue(column, [&](ValueRef& value) { value.SetBytesPrefixed(prefixed); });
}

bool ZMTableImpl::AppendStringChunk(uint16_t column, const char16_t* text, int32_t count) {
  EngineLockGuard lock(Sqlca());
  if (text == nullptr) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  return streams_.AppendWide(column, text, count) && !ErrorPending();
}

bool ZMTableImpl::AppendStringChunk(uint16_t column, const char* text, int32_t count) {
  EngineLockGuard lock(Sqlca());
  if (text == nullptr) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  return streams_.AppendNarrow(column, text, count) && !ErrorPending();
}

bool ZMTableImpl::AppendByteChunk(uint16_t column, const uint8_t* data, int32_t count) {
  EngineLockGuard lock(Sqlca());
  if (data == nullptr || count < 0) {
    SetError(SqlCode::kBadArgument);
    return false;
  }
  return streams_.AppendBytes(column, data, count) && !ErrorPending();
}

ZMResultSetSchema* ZMTableImpl::GetTableSchema() { return OpenTableSchema(connection_, name_); }

bool ZMTableImpl::InsertBegin() {
  EngineLockGuard lock(Sqlca());
  if (!CloseStreams()) return false;
  return WithOpenTable<bool>(Sqlca(), handle_, false, [](OpenTableEntry& entry) {
    entry.MarkAllNotSet();
    return true;
  });
}

bool ZMTableImpl::Insert() {
  EngineLockGuard lock(Sqlca());
  if (!CloseStreams()) return false;
  return WithOpenTable<bool>(Sqlca(), handle_, false,
                             [](OpenTableEntry& entry) { return entry.Insert(); });
}

bool ZMTableImpl::EmptyTable(bool truncate) {
  EngineLockGuard lock(Sqlca());
  if (!CloseStreams()) return false;
  return WithOpenTable<bool>(Sqlca(), handle_, false,
                             [&](OpenTableEntry& entry) { return entry.DeleteAllRows(truncate); });
}

bool ZMTableImpl::DeleteAllRows() { return EmptyTable(false); }
bool ZMTableImpl::TruncateTable() { return EmptyTable(true); }

bool ZMTableImpl::LookupBegin() {
  return WithOpenTable<bool>(Sqlca(), handle_, false, [](OpenTableEntry& entry) {
    if (entry.HasIndex()) return true;
    SetError(SqlCode::kNotUpdatable);
    return false;
  });
}

bool ZMTableImpl::FindBegin() { return LookupBegin(); }

bool ZMTableImpl::KeyedFind(bool lookup, int direction, int32_t key_columns, bool from_end) {
  EngineLockGuard lock(Sqlca());
  if (!CloseStreams()) return false;
  return WithOpenTable<bool>(Sqlca(), handle_, false,
                             [&](OpenTableEntry& entry) {
                               return lookup ? entry.Lookup(DirectionOf(direction), key_columns)
                                             : entry.Find(DirectionOf(direction), key_columns,
                                                          from_end);
                             }) &&
         Sqlca().sqlcode != static_cast<int32_t>(SqlCode::kRowNotFound);
}

bool ZMTableImpl::LookupForward(int32_t n) { return KeyedFind(true, kForward, n, true); }
bool ZMTableImpl::LookupBackward(int32_t n) { return KeyedFind(true, kBackward, n, true); }
bool ZMTableImpl::FindFirst(int32_t n) { return KeyedFind(false, kForward, n, true); }
bool ZMTableImpl::FindLast(int32_t n) { return KeyedFind(false, kBackward, n, true); }
bool ZMTableImpl::FindNext(int32_t n) { return KeyedFind(false, kForward, n, false); }
bool ZMTableImpl::FindPrevious(int32_t n) { return KeyedFind(false, kBackward, n, false); }

}  // namespace zm::api
