// Result sets and tables: navigation, typed getters and setters, pieces of long values.

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/connection_call.h"
#include "zmprov/api/exports/object_call.h"
#include "zmprov/api/exports/prefixed_bytes.h"
#include "zmprov/api/exports/timestamp_convert.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/statement/host_variable.h"
#include "zmprov/api/objects/stream/exchange_types.h"
#include "zmprov/api/objects/table/result_set_interface.h"
#include "zmprov/engine/error/error_state.h"

using zm::api::ExchangeType;
using zm::api::ObjectCall;
using zm::api::OrdinalOf;
using zm::api::Put;

namespace {

// Passed to SetString in place of a length, because the string setter of the interface receives
// text without one.
constexpr int32_t kMeasureText = -1;
// The two cursor states that GetState reports for a cursor standing on no row. Only at these ends
// do the position questions below have to move the cursor to find an answer.
constexpr int16_t kStateBeforeFirst = 2;
constexpr int16_t kStateAfterLast = 3;

// The frame of nearly all exports here. The handle is dereferenced before the frame is entered, so
// it must not be null. An exception from body is turned into a status on the connection instead of
// crossing the C boundary, and the status is read only after body has finished.
template <typename Body>
int32_t RowCall(ZMResultSet* handle, Body&& body) noexcept {
  return ObjectCall(handle->GetConnection(), [&] { body(*handle); });
}

// Reads several integer widths through one 64-bit getter: kind names the type wanted, and the cast
// keeps the low bits that fit T. For int16_t, both 0xFFFF and 0xFFFFFFFFFFFFFFFF come out as -1.
// The value is written whatever status the getter left, so a caller has to look at the status
// before using it.
template <typename T>
int32_t GetTyped(ZMResultSet* handle, int32_t index, T* value, ExchangeType kind) {
  return RowCall(handle, [&](ZMResultSet& rows) {
    const uint64_t wide = rows.GetIntWithType(OrdinalOf(index), static_cast<uint8_t>(kind));
    Put(value, static_cast<T>(wide));
  });
}

// The value travels as 64 raw bits, and kind says how to read them: an int64_t of -1 and a
// uint64_t of 18446744073709551615 are the same bits and differ only in kind.
template <typename T>
int32_t SetTyped(ZMResultSet* handle, int32_t index, T value, ExchangeType kind) {
  return RowCall(handle, [&](ZMResultSet& rows) {
    rows.SetIntWithType(OrdinalOf(index), static_cast<uint64_t>(value), static_cast<uint8_t>(kind));
  });
}

// The frame of the moves that can miss: found is 1 when the move returned true and 0 otherwise.
template <typename Move>
int32_t MoveCall(ZMResultSet* handle, uint8_t* found, Move&& move) {
  // Cleared before the frame, so that an exception inside the move leaves 0 and not the caller's
  // old value.
  Put(found, 0);
  return RowCall(handle, [&](ZMResultSet& rows) { Put(found, move(rows) ? 1 : 0); });
}

// Whether a move reached a row, then the move back to where the cursor stood. A failed move
// keeps its status across the move back; a row not found (100) does not.
template <typename Probe, typename Restore>
bool ProbeAndRestore(ZMResultSet& rows, Probe&& probe, Restore&& restore) {
  const bool found = probe(rows);
  // The guard has to be made between the two moves. Made before the probe it would hold an older
  // status, and made after the restore it would come too late. It lives until the function
  // returns, and so spans the whole restore.
  zm::api::KeepNegativeStatus keep(rows.GetConnection().GetSQLCA());
  restore(rows);
  return found;
}

// Moves in the form ProbeAndRestore takes. They are used in pairs: Next with ToBeforeFirst,
// Previous with ToAfterLast. Each probe steps inward from the end where the cursor stands, and its
// partner returns to that same end; a mixed pair would leave the cursor at the other end.
bool Next(ZMResultSet& rows) { return rows.Next(); }
bool Previous(ZMResultSet& rows) { return rows.Previous(); }
void ToBeforeFirst(ZMResultSet& rows) { rows.BeforeFirst(); }
void ToAfterLast(ZMResultSet& rows) { rows.AfterLast(); }

}  // namespace

extern "C" {

// Closing returns nothing, so a caller gets no status from this call.
void ZMNativeResultSetClose(ZMResultSet* result_set) {
  zm::api::NoThrowVoid([&] { result_set->CloseResultSet(); });
}

int32_t ZMNativeResultSetGetSchema(ZMResultSet* result_set, ZMResultSetSchema** schema) {
  // Null first, so that an exception in the body does not leave the caller holding an old pointer.
  Put(schema, nullptr);
  return RowCall(result_set, [&](ZMResultSet& rows) { Put(schema, rows.GetSchema()); });
}

int32_t ZMNativeResultSetUpdateBegin(ZMResultSet* result_set) {
  return RowCall(result_set, [](ZMResultSet& rows) { rows.UpdateBegin(); });
}

int32_t ZMNativeResultSetUpdate(ZMResultSet* result_set) {
  return RowCall(result_set, [](ZMResultSet& rows) { rows.Update(); });
}

int32_t ZMNativeResultSetDelete(ZMResultSet* result_set) {
  return RowCall(result_set, [](ZMResultSet& rows) { rows.Delete(); });
}

int32_t ZMNativeResultSetBeforeFirst(ZMResultSet* result_set) {
  return RowCall(result_set, [](ZMResultSet& rows) { rows.BeforeFirst(); });
}

int32_t ZMNativeResultSetAfterLast(ZMResultSet* result_set) {
  return RowCall(result_set, [](ZMResultSet& rows) { rows.AfterLast(); });
}

int32_t ZMNativeResultSetFirst(ZMResultSet* result_set, uint8_t* found) {
  return MoveCall(result_set, found, [](ZMResultSet& rows) { return rows.First(); });
}

int32_t ZMNativeResultSetLast(ZMResultSet* result_set, uint8_t* found) {
  return MoveCall(result_set, found, [](ZMResultSet& rows) { return rows.Last(); });
}

int32_t ZMNativeResultSetNext(ZMResultSet* result_set, uint8_t* found) {
  return MoveCall(result_set, found, [](ZMResultSet& rows) { return rows.Next(); });
}

int32_t ZMNativeResultSetPrevious(ZMResultSet* result_set, uint8_t* found) {
  return MoveCall(result_set, found, [](ZMResultSet& rows) { return rows.Previous(); });
}

// The signed offset is passed on as it is, zero and negative values included.
int32_t ZMNativeResultSetRelative(ZMResultSet* result_set, int32_t offset, uint8_t* found) {
  return MoveCall(result_set, found, [&](ZMResultSet& rows) { return rows.Relative(offset); });
}

// Answers without a move when the cursor is away from both ends. At an end the state says nothing
// about the rows, so one row is fetched and the cursor put back.
int32_t ZMNativeResultSetHasRows(ZMResultSet* result_set, uint8_t* has_rows) {
  return RowCall(result_set, [&](ZMResultSet& rows) {
    const int16_t state = rows.GetState();
    // This stands for the states other than the two ends: a negative state gives no, any other
    // gives yes.
    bool answer = state >= 0;
    // With two rows, Next reaches the first one, the answer is 1 and BeforeFirst undoes the move.
    // In an empty set Next reaches nothing and the answer is 0.
    if (state == kStateBeforeFirst) {
      answer = ProbeAndRestore(rows, Next, ToBeforeFirst);
    } else if (state == kStateAfterLast) {
      answer = ProbeAndRestore(rows, Previous, ToAfterLast);
    }
    Put(has_rows, answer ? 1 : 0);
  });
}

// An empty set gives 1 here and in ZMNativeResultSetIsAfterLast, whichever end the cursor stands
// at. A probe that fails without reaching a row also gives 1, so the answer has to be read
// together with the status.
int32_t ZMNativeResultSetIsBeforeFirst(ZMResultSet* result_set, uint8_t* answer) {
  return RowCall(result_set, [&](ZMResultSet& rows) {
    const int16_t state = rows.GetState();
    bool before = state == kStateBeforeFirst;
    // After the last row of an empty set is also before its first.
    if (state == kStateAfterLast) before = !ProbeAndRestore(rows, Previous, ToAfterLast);
    Put(answer, before ? 1 : 0);
  });
}

int32_t ZMNativeResultSetIsAfterLast(ZMResultSet* result_set, uint8_t* answer) {
  return RowCall(result_set, [&](ZMResultSet& rows) {
    const int16_t state = rows.GetState();
    bool after = state == kStateAfterLast;
    // The mirror case: before the first row with no row to step to is also after the last. With
    // one row or more, Next succeeds and the answer stays 0.
    if (state == kStateBeforeFirst) after = !ProbeAndRestore(rows, Next, ToBeforeFirst);
    Put(answer, after ? 1 : 0);
  });
}

// Does not use RowCall because it judges the status itself: codes 0 and 100 count as success, and
// any other code, positive ones included, gives kExportFalse.
int32_t ZMNativeResultSetGetRowCount(ZMResultSet* result_set, int32_t threshold, int32_t* count) {
  ZMResultSet& rows = *result_set;
  zm::api::ZMConnectionImpl& connection = rows.GetConnection();
  // A negative threshold becomes 0. Cast directly, -1 would turn into 4294967295.
  zm::api::NoThrowVoid(
      [&] { Put(count, rows.GetRowCount(static_cast<uint32_t>(threshold < 0 ? 0 : threshold))); });
  // The code is taken from the connection, not from the count, so no other operation on this
  // connection may come between the count and this read.
  const int32_t code = connection.GetLastError().sqlcode;
  return code == 0 || code == static_cast<int32_t>(zm::SqlCode::kRowNotFound)
             ? zm::api::kExportTrue
             : zm::api::kExportFalse;
}

// Like the other column exports, this takes a 0-based index: 0 asks for ordinal 1. An index of -1
// becomes ordinal 0, which the object itself refuses, so no range check is needed here.
int32_t ZMNativeResultSetIsNull(ZMResultSet* result_set, int32_t index, uint8_t* is_null) {
  return RowCall(result_set,
                 [&](ZMResultSet& rows) { Put(is_null, rows.IsNull(OrdinalOf(index)) ? 1 : 0); });
}

// The bool and byte getters share the same out type, so kind is the only thing that tells the two
// requests apart.
int32_t ZMNativeResultSetGetBool(ZMResultSet* result_set, int32_t index, uint8_t* value) {
  return GetTyped(result_set, index, value, ExchangeType::kBool);
}

int32_t ZMNativeResultSetGetByte(ZMResultSet* result_set, int32_t index, uint8_t* value) {
  return GetTyped(result_set, index, value, ExchangeType::kUInt8);
}

int32_t ZMNativeResultSetGetInt16(ZMResultSet* result_set, int32_t index, int16_t* value) {
  return GetTyped(result_set, index, value, ExchangeType::kInt16);
}

int32_t ZMNativeResultSetGetUInt16(ZMResultSet* result_set, int32_t index, uint16_t* value) {
  return GetTyped(result_set, index, value, ExchangeType::kUInt16);
}

// A 32-bit signed value has its own getter, so no kind is passed and nothing is narrowed.
int32_t ZMNativeResultSetGetInt32(ZMResultSet* result_set, int32_t index, int32_t* value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { Put(value, rows.GetInt(OrdinalOf(index))); });
}

int32_t ZMNativeResultSetGetUInt32(ZMResultSet* result_set, int32_t index, uint32_t* value) {
  return GetTyped(result_set, index, value, ExchangeType::kUInt32);
}

int32_t ZMNativeResultSetGetInt64(ZMResultSet* result_set, int32_t index, int64_t* value) {
  return GetTyped(result_set, index, value, ExchangeType::kInt64);
}

int32_t ZMNativeResultSetGetUInt64(ZMResultSet* result_set, int32_t index, uint64_t* value) {
  return GetTyped(result_set, index, value, ExchangeType::kUInt64);
}

int32_t ZMNativeResultSetGetFloat(ZMResultSet* result_set, int32_t index, float* value) {
  return RowCall(result_set,
                 [&](ZMResultSet& rows) { Put(value, rows.GetFloat(OrdinalOf(index))); });
}

int32_t ZMNativeResultSetGetDouble(ZMResultSet* result_set, int32_t index, double* value) {
  return RowCall(result_set,
                 [&](ZMResultSet& rows) { Put(value, rows.GetDouble(OrdinalOf(index))); });
}

// The caller's structure is written only when the getter returns true; otherwise it keeps its
// former content.
int32_t ZMNativeResultSetGetDateTime(ZMResultSet* result_set, int32_t index,
                                     NativeTimestamp* value) {
  return RowCall(result_set, [&](ZMResultSet& rows) {
    zm::DateTimeParts parts{};
    // The getter stands first in the condition, so it runs and sets the status even when value is
    // null.
    if (rows.GetDateTime(OrdinalOf(index), &parts) && value != nullptr) {
      *value = zm::api::FromEngineParts(parts);
    }
  });
}

int32_t ZMNativeResultSetGetGuid(ZMResultSet* result_set, int32_t index, uint8_t* value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.GetGuid(OrdinalOf(index), value); });
}

// Here the object receives the buffer and its capacity and writes the text itself; PutText plays
// no part.
int32_t ZMNativeResultSetGetString(ZMResultSet* result_set, int32_t index, char16_t* buffer,
                                   int32_t capacity) {
  return RowCall(result_set,
                 [&](ZMResultSet& rows) { rows.GetString(OrdinalOf(index), buffer, capacity); });
}

int32_t ZMNativeResultSetGetStringLength(ZMResultSet* result_set, int32_t index, uint64_t* length) {
  return RowCall(result_set,
                 [&](ZMResultSet& rows) { Put(length, rows.GetStringLength(OrdinalOf(index))); });
}

int32_t ZMNativeResultSetGetBinaryLength(ZMResultSet* result_set, int32_t index, uint64_t* length) {
  return RowCall(result_set,
                 [&](ZMResultSet& rows) { Put(length, rows.GetBinaryLength(OrdinalOf(index))); });
}

// Reads one piece of a long text. buffer_offset counts char16_t units, so 10 starts writing 20
// bytes into the buffer; zero or a negative value means its start. offset is the position in the
// column's value and has nothing to do with the buffer.
int32_t ZMNativeResultSetGetChars(ZMResultSet* result_set, int32_t index, int64_t offset,
                                  char16_t* buffer, int32_t buffer_offset, int32_t count,
                                  uint64_t* read) {
  return RowCall(result_set, [&](ZMResultSet& rows) {
    // A null buffer stays null: with an offset added it would pass for a buffer.
    char16_t* destination =
        buffer != nullptr && buffer_offset > 0 ? buffer + buffer_offset : buffer;
    // A negative count asks for nothing: cast directly, -1 would claim room for 4294967295
    // characters.
    const uint32_t n = rows.GetStringChunk(OrdinalOf(index), destination,
                                           count < 0 ? 0u : static_cast<uint32_t>(count),
                                           static_cast<uint32_t>(static_cast<uint64_t>(offset)));
    Put(read, n);
  });
}

// The byte counterpart of ZMNativeResultSetGetChars, except that a null buffer is answered here
// and not passed on to the chunk getter.
int32_t ZMNativeResultSetGetBytes(ZMResultSet* result_set, int32_t index, int64_t offset,
                                  uint8_t* buffer, int32_t buffer_offset, int32_t count,
                                  uint64_t* read) {
  return RowCall(result_set, [&](ZMResultSet& rows) {
    // A null buffer asks for the size: read receives the length of the whole value, and offset,
    // buffer_offset and count are ignored. A caller can size a buffer this way and then call again
    // to fill it.
    if (buffer == nullptr) {
      Put(read, rows.GetBinaryLength(OrdinalOf(index)));
      return;
    }
    uint8_t* destination = buffer_offset > 0 ? buffer + buffer_offset : buffer;
    Put(read, rows.GetByteChunk(OrdinalOf(index), destination,
                                count < 0 ? 0u : static_cast<uint32_t>(count),
                                static_cast<uint32_t>(static_cast<uint64_t>(offset))));
  });
}

int32_t ZMNativeResultSetSetNull(ZMResultSet* result_set, int32_t index) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetNull(OrdinalOf(index)); });
}

int32_t ZMNativeResultSetSetDefault(ZMResultSet* result_set, int32_t index) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetDefault(OrdinalOf(index)); });
}

// The integer goes on unchanged and is not reduced to 0 or 1 here.
int32_t ZMNativeResultSetSetBool(ZMResultSet* result_set, int32_t index, int32_t value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetInt(OrdinalOf(index), value); });
}

// The setters up to 16 bits need no kind, since all their values, 255 or 65535 included, fit a
// 32-bit signed integer unchanged.
int32_t ZMNativeResultSetSetByte(ZMResultSet* result_set, int32_t index, uint8_t value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetInt(OrdinalOf(index), value); });
}

int32_t ZMNativeResultSetSetInt16(ZMResultSet* result_set, int32_t index, int16_t value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetInt(OrdinalOf(index), value); });
}

int32_t ZMNativeResultSetSetUInt16(ZMResultSet* result_set, int32_t index, uint16_t value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetInt(OrdinalOf(index), value); });
}

int32_t ZMNativeResultSetSetInt32(ZMResultSet* result_set, int32_t index, int32_t value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetInt(OrdinalOf(index), value); });
}

// From here a kind is needed: 4294967295 does not fit a signed 32-bit integer, so the value goes
// the 64-bit way.
int32_t ZMNativeResultSetSetUInt32(ZMResultSet* result_set, int32_t index, uint32_t value) {
  return SetTyped(result_set, index, value, ExchangeType::kUInt32);
}

int32_t ZMNativeResultSetSetInt64(ZMResultSet* result_set, int32_t index, int64_t value) {
  return SetTyped(result_set, index, value, ExchangeType::kInt64);
}

int32_t ZMNativeResultSetSetUInt64(ZMResultSet* result_set, int32_t index, uint64_t value) {
  return SetTyped(result_set, index, value, ExchangeType::kUInt64);
}

int32_t ZMNativeResultSetSetFloat(ZMResultSet* result_set, int32_t index, float value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetFloat(OrdinalOf(index), value); });
}

int32_t ZMNativeResultSetSetDouble(ZMResultSet* result_set, int32_t index, double value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetDouble(OrdinalOf(index), value); });
}

int32_t ZMNativeResultSetSetDateTime(ZMResultSet* result_set, int32_t index,
                                     const NativeTimestamp* value) {
  return RowCall(result_set, [&](ZMResultSet& rows) {
    // The column is set from inside the conversion, through the callback. The conversion also gets
    // the connection's SQLCA, the same one from which RowCall then takes the status.
    zm::api::SetEngineTimestamp(
        rows.GetConnection().GetSQLCA(), value,
        [&](const zm::DateTimeParts* parts) { rows.SetDateTime(OrdinalOf(index), parts); });
  });
}

int32_t ZMNativeResultSetSetGuid(ZMResultSet* result_set, int32_t index, const uint8_t* value) {
  return RowCall(result_set, [&](ZMResultSet& rows) { rows.SetGuid(OrdinalOf(index), value); });
}

int32_t ZMNativeResultSetSetString(ZMResultSet* result_set, int32_t index, const char16_t* value) {
  return RowCall(result_set,
                 [&](ZMResultSet& rows) { rows.SetString(OrdinalOf(index), value, kMeasureText); });
}

// Does not use RowCall because BindPrefixedBytes brings its own frame and checks the length before
// entering it. The bytes 01 02 03 reach SetBinary as 03 00 01 02 03 on a little-endian machine.
// The length is checked even when data is null, so null with -1 is refused, while null with 0 sets
// NULL.
int32_t ZMNativeResultSetSetBytes(ZMResultSet* result_set, int32_t index, const uint8_t* data,
                                  int32_t length) {
  return zm::api::BindPrefixedBytes(
      result_set->GetConnection(), data, length,
      [&](const uint8_t* prefixed) { result_set->SetBinary(OrdinalOf(index), prefixed); });
}

// Adds a piece to a long text. Unlike the chunk getters, it does not clamp a negative count but
// leaves it to the object.
int32_t ZMNativeResultSetAppendChars(ZMResultSet* result_set, int32_t index, const char16_t* text,
                                     int32_t start, int32_t count) {
  return RowCall(result_set, [&](ZMResultSet& rows) {
    // With the text abcdef, a start of 2 and a count of 3, the piece added is cde. A start of zero
    // or less means the beginning, and a null text stays null, since a moved null would look like
    // a real address.
    const char16_t* from = text != nullptr && start > 0 ? text + start : text;
    rows.AppendStringChunk(OrdinalOf(index), from, count);
  });
}

int32_t ZMNativeResultSetAppendBytes(ZMResultSet* result_set, int32_t index, const uint8_t* data,
                                     int32_t start, int32_t count) {
  return RowCall(result_set, [&](ZMResultSet& rows) {
    // The same rule as for characters, with start counted in bytes.
    const uint8_t* from = data != nullptr && start > 0 ? data + start : data;
    rows.AppendByteChunk(OrdinalOf(index), from, count);
  });
}

}  // extern "C"
