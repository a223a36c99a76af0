/*
 * Drives one cursor: it opens it, moves it over rows and carries column values between the caller
 * and the runtime. OpenCursor has to succeed first, because it sets the handle and the output
 * descriptor that ordinal checks, name lookups and column streams rely on. Getters pass through
 * CheckColumn and Read, while setters pass through Write, which closes the column's stream, and
 * then Store. Moving, updating and deleting first close the open streams, so appended pieces reach
 * the row they were meant for. Errors are left in the connection's SQLCA, and Close finally gives
 * the object back to its statement or deletes it.
 */
#include "zmprov/api/objects/result_set/result_set.h"

#include <algorithm>
#include <cstring>

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/result_set/row_value_stream.h"
#include "zmprov/api/objects/statement/host_variable.h"
#include "zmprov/api/objects/statement/piece_stream.h"
#include "zmprov/api/objects/statement/prepared_statement.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"
#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::api {
namespace {

using runtime::HostType;
using runtime::SQLDA;

// An exclusive limit: the checks use >=, so 32767 is the largest capacity or length accepted.
constexpr int32_t kMaxTextLength = 32768;
constexpr int32_t kMeasureText = -1;
constexpr int32_t kNextRow = 1;
constexpr int32_t kPreviousRow = -1;
constexpr int32_t kFirstRow = 1;
// An absolute offset below zero counts from the end, so -1 is the last row.
constexpr int32_t kLastRow = -1;
// A two-byte length followed by the 16 GUID bytes, 18 in all.
constexpr uint16_t kGuidPrefixed = 2 + 16;

}  // namespace

ZMResultSetImpl::ZMResultSetImpl(ZMConnectionImpl& connection, ZMPreparedStatementImpl* owner)
    : connection_(connection),
      sqlca_(connection.GetSQLCA()),
      owner_(owner),
      streams_(*this),
      schema_(connection) {}

ZMResultSetImpl::~ZMResultSetImpl() = default;

// A descriptor passed in as output is borrowed and must outlive its use here; without one,
// DescribeColumns allocates a descriptor that this object owns.
bool ZMResultSetImpl::OpenCursor(uint16_t handle, const SQLDA* input, const SQLDA* output) {
  handle_ = handle;
  runtime::RuntimeOpenCursor(sqlca_, handle, input);
  // kStatementNotExecutable is tested by name, so it fails the open whatever its sign.
  if (sqlca_.sqlcode < 0 || sqlca_.Code() == SqlCode::kStatementNotExecutable) return false;
  if (output != nullptr) {
    output_ = output;
  } else if (!DescribeColumns()) {
    // The cursor is already open here, so a failed describe has to close it again. The guard spans
    // that close so that the describe error is what the caller sees.
    KeepNegativeStatus keep(sqlca_);
    runtime::RuntimeClose(sqlca_, handle_);
    return false;
  }
  schema_.Attach(handle_, output_);
  streams_.Init(output_->Allocated());
  // The object may be reused for a later execution of its statement, and a name remembered from
  // the earlier one could then lead to the wrong ordinal.
  narrow_names_.clear();
  wide_names_.clear();
  open_ = true;
  return true;
}

// Describes twice. The empty probe yields the column count, and the second call fills a descriptor
// of that size: with three columns, Described() gives 3 and SQLDA(3) is filled.
bool ZMResultSetImpl::DescribeColumns() {
  SQLDA probe(0);
  runtime::RuntimeDescribeHandle(sqlca_, handle_, &probe, runtime::kDescribeOutput);
  if (sqlca_.sqlcode < 0) return false;
  owned_output_ = std::make_unique<SQLDA>(probe.Described());
  runtime::RuntimeDescribeHandle(sqlca_, handle_, owned_output_.get(), runtime::kDescribeOutput);
  if (sqlca_.sqlcode < 0) {
    owned_output_.reset();
    return false;
  }
  output_ = owned_output_.get();
  return true;
}

// Cuts the tie to the statement, after which Close drops the runtime statement and deletes this
// object. The descriptor is kept just when it is the one in use; otherwise it is freed when the
// parameter goes out of scope.
void ZMResultSetImpl::TakeOverStatement(std::unique_ptr<SQLDA> output) {
  if (output != nullptr && output.get() == output_) owned_output_ = std::move(output);
  owner_ = nullptr;
}

void ZMResultSetImpl::Close() {
  // A second call does nothing. The flag is cleared before any other work, so a nested call during
  // the close returns here too.
  if (!open_) return;
  open_ = false;
  ZMPreparedStatementImpl* owner = owner_;
  {
    KeepNegativeStatus keep(sqlca_);
    // Streams go first: closing one that holds appended pieces stores them through the cursor
    // handle, which must still be open.
    streams_.CloseAll();
    runtime::RuntimeClose(sqlca_, handle_);
    if (Parent() != nullptr) Parent()->UnlinkChild(*this);
    // No statement refers to the runtime statement any more.
    if (owner == nullptr) runtime::RuntimeDropStatement(sqlca_, &handle_);
  }
  // The statement keeps the closed object for its next execution and frees it with itself.
  if (owner != nullptr) {
    // Nothing may touch a member after this branch, since the object may no longer exist. Without
    // an owner, the caller's pointer is invalid once Close returns.
    owner->ResultSetClosed(this);
  } else {
    delete this;
  }
}

ZMResultSetSchema* ZMResultSetImpl::GetSchema() {
  ResetSqlcaStatus(sqlca_);
  // The schema is a member of this object, so the pointer is not the caller's to free and dies
  // with the result set.
  return &schema_;
}

bool ZMResultSetImpl::NotTable() {
  ResetSqlcaStatus(sqlca_);
  SetErrorLocked(sqlca_, runtime::kUnsupportedHostForm);
  return false;
}

// Returns false with a cleared status, so the caller sees a refusal that carries no error code.
bool ZMResultSetImpl::NothingToEmpty() {
  ResetSqlcaStatus(sqlca_);
  return false;
}

bool ZMResultSetImpl::NoIndex() {
  ResetSqlcaStatus(sqlca_);
  SetErrorLocked(sqlca_, SqlCode::kNotUpdatable);
  return false;
}

bool ZMResultSetImpl::Fetch(int32_t direction, int32_t offset) {
  ResetSqlcaStatus(sqlca_);
  // A false from CloseAll stops the move just when it came with a negative code; anything milder
  // lets the fetch go on.
  if (!streams_.CloseAll() && sqlca_.sqlcode < 0) return false;
  runtime::RuntimeFetch(sqlca_, handle_, direction, offset, nullptr, nullptr);
  // False covers both an error and running off the rows. The caller tells them apart by the SQLCA,
  // where the second case is kRowNotFound.
  return sqlca_.sqlcode >= 0 && sqlca_.Code() != SqlCode::kRowNotFound;
}

bool ZMResultSetImpl::Next() { return Fetch(runtime::kFetchRelative, kNextRow); }
bool ZMResultSetImpl::Previous() { return Fetch(runtime::kFetchRelative, kPreviousRow); }
bool ZMResultSetImpl::BeforeFirst() { return Fetch(runtime::kFetchBeforeFirst, 0); }
bool ZMResultSetImpl::First() { return Fetch(runtime::kFetchAbsolute, kFirstRow); }
bool ZMResultSetImpl::Last() { return Fetch(runtime::kFetchAbsolute, kLastRow); }
bool ZMResultSetImpl::AfterLast() { return Fetch(runtime::kFetchAfterLast, 0); }
bool ZMResultSetImpl::Relative(int32_t offset) { return Fetch(runtime::kFetchRelative, offset); }

int16_t ZMResultSetImpl::GetState() {
  // Preset to kFailed, and a negative code also returns kFailed, so whatever was written during a
  // failed call is not passed on.
  int16_t state = static_cast<int16_t>(runtime::CursorState::kFailed);
  HostVariable answer(HostType::kInt16, sizeof(state), &state);
  runtime::RuntimeGetInfo(sqlca_, handle_, runtime::CursorInfo::kState, nullptr, answer.variable);
  return sqlca_.sqlcode < 0 ? static_cast<int16_t>(runtime::CursorState::kFailed) : state;
}

// The threshold travels in as a host variable and the count comes back through another, both bound
// to locals. The count stays 0 if the runtime writes none.
uint32_t ZMResultSetImpl::GetRowCount(uint32_t threshold) {
  uint32_t count = 0;
  HostVariable limit(HostType::kUInt32, sizeof(threshold), &threshold);
  HostVariable answer(HostType::kUInt32, sizeof(count), &count);
  runtime::RuntimeGetInfo(sqlca_, handle_, runtime::CursorInfo::kRowCount, &limit.variable,
                          answer.variable);
  return count;
}

bool ZMResultSetImpl::UpdateBegin() {
  ResetSqlcaStatus(sqlca_);
  if (!streams_.CloseAll() && sqlca_.sqlcode < 0) return false;
  runtime::RuntimeBeginUpdate(sqlca_, handle_);
  return sqlca_.sqlcode >= 0;
}

bool ZMResultSetImpl::Update() {
  ResetSqlcaStatus(sqlca_);
  // Closing the streams stores pending pieces in the row, so they have to be closed before the row
  // is sent.
  if (!streams_.CloseAll() && sqlca_.sqlcode < 0) return false;
  runtime::RuntimeUpdate(sqlca_, handle_, nullptr);
  return sqlca_.sqlcode >= 0;
}

// The cast selects the narrow overload; a bare nullptr would be ambiguous between the two forms of
// DeleteNamed.
bool ZMResultSetImpl::Delete() { return DeleteNamed(static_cast<const char*>(nullptr)); }

bool ZMResultSetImpl::DeleteNamed(const char* table) {
  ResetSqlcaStatus(sqlca_);
  if (!streams_.CloseAll() && sqlca_.sqlcode < 0) return false;
  runtime::RuntimeDeleteCurrent(sqlca_, handle_, table);
  return sqlca_.sqlcode >= 0;
}

bool ZMResultSetImpl::DeleteNamed(const char16_t* table) {
  ResetSqlcaStatus(sqlca_);
  if (!streams_.CloseAll() && sqlca_.sqlcode < 0) return false;
  runtime::RuntimeDeleteCurrentWide(sqlca_, handle_, table);
  return sqlca_.sqlcode >= 0;
}

// Ordinals start at 1: with three columns, 1 to 3 pass, while 0 and 4 raise kColumnNotFound with
// the ordinal. Clearing the status first keeps an older error from being taken for a failure of
// this call.
bool ZMResultSetImpl::CheckColumn(uint16_t column) {
  ResetSqlcaStatus(sqlca_);
  if (output_ != nullptr && column >= 1 && column <= output_->Allocated()) return true;
  SetOrdinalError(sqlca_, SqlCode::kColumnNotFound, column);
  return false;
}

// The runtime writes straight into the caller's data and indicator. A null column is a successful
// read, so getters must look at the indicator before using the value.
bool ZMResultSetImpl::Read(uint16_t column, HostType type, uint16_t length, void* data,
                           int16_t* indicator) {
  if (!CheckColumn(column)) return false;
  runtime::SqlVariable variable;
  variable.type = runtime::HostCode(type);
  variable.length = length;
  variable.data = data;
  variable.indicator = indicator;
  runtime::RuntimeGetColumn(sqlca_, handle_, column, variable);
  return sqlca_.sqlcode >= 0;
}

bool ZMResultSetImpl::IsNull(uint16_t column) {
  int16_t indicator = runtime::kIndicatorValue;
  // Asks for no data, just the indicator. A failed read also answers true, so the SQLCA has to be
  // checked to tell an error from a null.
  if (!Read(column, HostType::kNone, 0, nullptr, &indicator)) return true;
  return indicator == runtime::kIndicatorNull;
}

// A null column, a failed read and a stored zero all give 0; IsNull and the SQLCA distinguish
// them.
int32_t ZMResultSetImpl::GetInt(uint16_t column) {
  int32_t value = 0;
  int16_t indicator = 0;
  if (!Read(column, HostType::kInt32, sizeof(value), &value, &indicator)) return 0;
  return indicator == runtime::kIndicatorNull ? 0 : value;
}

// The kind picks the host type and width. The value is read into a zeroed eight-byte buffer, of
// which form->width bytes are requested, and then widened to 64 bits.
uint64_t ZMResultSetImpl::GetIntWithType(uint16_t column, uint8_t kind) {
  const std::optional<IntegerForm> form = IntegerFormOf(kind);
  if (!form) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kIntegerKindInvalid);
    return 0;
  }
  uint8_t bytes[sizeof(uint64_t)] = {};
  int16_t indicator = 0;
  if (!Read(column, form->type, form->width, bytes, &indicator)) return 0;
  if (indicator == runtime::kIndicatorNull) return 0;
  return WidenInteger(bytes, *form);
}

float ZMResultSetImpl::GetFloat(uint16_t column) {
  float value = 0;
  int16_t indicator = 0;
  if (!Read(column, HostType::kFloat, sizeof(value), &value, &indicator)) return 0;
  return indicator == runtime::kIndicatorNull ? 0 : value;
}

double ZMResultSetImpl::GetDouble(uint16_t column) {
  double value = 0;
  int16_t indicator = 0;
  if (!Read(column, HostType::kDouble, sizeof(value), &value, &indicator)) return 0;
  return indicator == runtime::kIndicatorNull ? 0 : value;
}

bool ZMResultSetImpl::GetDateTime(uint16_t column, DateTimeParts* out) {
  if (out == nullptr) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  PackedDateTimeParts packed{};
  int16_t indicator = 0;
  const bool ok = Read(column, HostType::kDateTime, sizeof(packed), &packed, &indicator);
  // A null column yields zeroed parts. The unpacking runs after a failed read as well, so out is
  // overwritten either way and counts just when the result is true.
  if (indicator == runtime::kIndicatorNull) packed = PackedDateTimeParts{};
  TimestampRecordUnpack(packed, *out);
  return ok;
}

bool ZMResultSetImpl::GetGuid(uint16_t column, uint8_t* out) {
  if (out == nullptr) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  uint8_t prefixed[kGuidPrefixed] = {};
  int16_t indicator = 0;
  const bool ok = Read(column, HostType::kBinary, kGuidPrefixed, prefixed, &indicator);
  // Cleared before the copy, so a null column or a failed read leaves 16 zero bytes. Otherwise the
  // GUID is taken from behind the two-byte length, and its fields are reversed as SetGuid does on
  // the way in.
  std::memset(out, 0, kUuidSize);
  if (ok && indicator != runtime::kIndicatorNull) {
    std::memcpy(out, prefixed + sizeof(uint16_t), kUuidSize);
    ReverseGuidFields(out);
  }
  return ok;
}

bool ZMResultSetImpl::GetString(uint16_t column, char16_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < 0 || capacity >= kMaxTextLength) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  int16_t indicator = 0;
  const bool ok =
      Read(column, HostType::kWideText, static_cast<uint16_t>(capacity), buffer, &indicator);
  // A null column reads as an empty string. With a capacity of 0 there is no room even for the
  // terminator, so nothing is written.
  if (ok && indicator == runtime::kIndicatorNull && capacity > 0) buffer[0] = u'\0';
  return ok;
}

bool ZMResultSetImpl::GetString(uint16_t column, char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < 0 || capacity >= kMaxTextLength) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  int16_t indicator = 0;
  const bool ok =
      Read(column, HostType::kText, static_cast<uint16_t>(capacity), buffer, &indicator);
  if (ok && indicator == runtime::kIndicatorNull && capacity > 0) buffer[0] = '\0';
  return ok;
}

bool ZMResultSetImpl::GetBinary(uint16_t column, uint8_t* prefixed, int32_t capacity) {
  if (prefixed == nullptr || capacity < 0 || capacity >= kMaxTextLength) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  int16_t indicator = 0;
  // The capacity leaves out the length prefix, so the buffer must hold two bytes more: a capacity
  // of 100 requests 102. The upper limit keeps the sum within 16 bits.
  return Read(column, HostType::kBinary, static_cast<uint16_t>(capacity + sizeof(uint16_t)),
              prefixed, &indicator);
}

uint64_t ZMResultSetImpl::PieceLength(uint16_t column, HostType piece_type) {
  // The zeroed header announces room for no data, so the runtime reports the full size in
  // untruncated_length without delivering the value. Null, empty and failed reads all give 0.
  runtime::LongPiece piece{};
  int16_t indicator = 0;
  if (!Read(column, piece_type, sizeof(piece), &piece, &indicator)) return 0;
  return indicator == runtime::kIndicatorNull ? 0 : piece.untruncated_length;
}

uint64_t ZMResultSetImpl::GetStringLength(uint16_t column) {
  if (!CheckColumn(column)) return 0;
  const SqlType type = TypeOfFlags(static_cast<uint8_t>((*output_)[column - 1u].type));
  // Long values are measured by a piece, because the 16-bit indicator used below cannot express a
  // length above 32767.
  if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) {
    return PieceLength(column, HostType::kLongText);
  }
  int16_t indicator = 0;
  // With a zero-length buffer no text is delivered, and the indicator carries the length instead.
  if (!Read(column, HostType::kText, 0, nullptr, &indicator)) return 0;
  return indicator == runtime::kIndicatorNull ? 0 : static_cast<uint64_t>(indicator);
}

uint64_t ZMResultSetImpl::GetBinaryLength(uint16_t column) {
  if (!CheckColumn(column)) return 0;
  const SqlType type = TypeOfFlags(static_cast<uint8_t>((*output_)[column - 1u].type));
  // The type alone settles the size, so no read is made.
  if (type == SqlType::kUniqueidentifier) return kUuidSize;
  if (type == SqlType::kLongVarchar || type == SqlType::kLongBinary) {
    return PieceLength(column, HostType::kLongBinary);
  }
  // There is room for the length prefix but for no data; the length is taken from the indicator.
  uint16_t prefix = 0;
  int16_t indicator = 0;
  if (!Read(column, HostType::kBinary, sizeof(prefix), &prefix, &indicator)) return 0;
  return indicator == runtime::kIndicatorNull ? 0 : static_cast<uint64_t>(indicator);
}

// Measures the value, allocates header and data in one buffer, then reads it as a single piece.
// Null and empty both end as empty bytes with a true result.
bool ZMResultSetImpl::ReadWholeValue(uint16_t column, bool text, std::string& bytes) {
  const uint64_t length =
      text ? PieceLength(column, HostType::kLongText) : PieceLength(column, HostType::kLongBinary);
  // A length of 0 may also mean that measuring failed, so the code has to be checked before going
  // on.
  if (sqlca_.sqlcode < 0) return false;
  std::string storage(runtime::kLongPieceHeader + static_cast<size_t>(length) + 1, '\0');
  auto* piece = reinterpret_cast<runtime::LongPiece*>(storage.data());
  piece->array_size = static_cast<uint32_t>(length);
  int16_t indicator = 0;
  // The variable's length has just 16 bits and is capped at 65535. The real room is given by
  // array_size, so for a value of 100000 bytes the two differ.
  if (!Read(column, text ? HostType::kLongText : HostType::kLongBinary,
            static_cast<uint16_t>(std::min<size_t>(storage.size(), UINT16_MAX)), piece,
            &indicator)) {
    return false;
  }
  if (indicator == runtime::kIndicatorNull) {
    bytes.clear();
    return true;
  }
  // Takes the count the runtime reports as stored, not the measured one, so unused buffer bytes
  // stay out of the result.
  bytes.assign(reinterpret_cast<const char*>(piece->data), piece->stored_length);
  return true;
}

// Beyond what a 16-bit length holds, a value goes as one long piece.
bool ZMResultSetImpl::StoreLongPiece(uint16_t column, bool bytes, const std::string& value) {
  const std::optional<std::string> piece = LongPiece(value);
  if (!piece) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  // The variable's length is passed as 0 because the piece carries its own size.
  return Store(column, bytes ? HostType::kLongBinary : HostType::kLongText, 0, piece->data(), 0);
}

// Append kinds get a stream that hands the gathered value to a callback, and the types that cannot
// take pieces are refused. Other kinds load the whole value now and then serve it from memory.
std::unique_ptr<ColumnStream> ZMResultSetImpl::OpenColumnStream(uint16_t ordinal,
                                                                ColumnStreamKind kind) {
  if (!CheckColumn(ordinal)) return nullptr;
  if (IsAppendKind(kind)) {
    const SqlType type = TypeOfFlags(static_cast<uint8_t>((*output_)[ordinal - 1u].type));
    if (!TakesPieces(type)) {
      SetOrdinalError(sqlca_, SqlCode::kNotPiecewiseColumn, ordinal);
      return nullptr;
    }
    const bool bytes = kind == ColumnStreamKind::kAppendBytes;
    // The callback captures this, so the stream must not outlive the result set.
    return std::make_unique<PieceStream>(
        [this, ordinal, bytes](const std::string& value) {
          // The stream is closing its own slot: the value is stored without closing it again.
          if (value.size() > UINT16_MAX) return StoreLongPiece(ordinal, bytes, value);
          const auto length = static_cast<uint16_t>(value.size());
          if (!bytes) return Store(ordinal, HostType::kFixedText, length, value.data(), 0);
          return Store(ordinal, HostType::kBinary, length, LengthPrefixed(value).data(), 0);
        },
        kind);
  }
  std::string value;
  if (!ReadWholeValue(ordinal, kind != ColumnStreamKind::kReadBytes, value)) return nullptr;
  return std::make_unique<RowValueStream>(std::move(value), kind);
}

uint32_t ZMResultSetImpl::GetStringChunk(uint16_t column, char16_t* buffer, uint32_t count,
                                         uint32_t offset) {
  // Checked before the streams are used, since their slots were sized by the number of columns.
  if (!CheckColumn(column)) return 0;
  return streams_.ReadWide(column, buffer, count, offset);
}

uint32_t ZMResultSetImpl::GetStringChunk(uint16_t column, char* buffer, uint32_t count,
                                         uint32_t offset) {
  if (!CheckColumn(column)) return 0;
  return streams_.ReadNarrow(column, buffer, count, offset);
}

uint32_t ZMResultSetImpl::GetByteChunk(uint16_t column, uint8_t* buffer, uint32_t count,
                                       uint32_t offset) {
  if (!CheckColumn(column)) return 0;
  return streams_.ReadBytes(column, buffer, count, offset);
}

namespace {

// Cached names match without regard to the case of ASCII letters.
template <class Char>
bool SameNameIgnoringAsciiCase(const std::basic_string<Char>& cached, const Char* name) {
  const auto lower = [](Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
  };
  size_t i = 0;
  for (; i < cached.size(); ++i) {
    if (name[i] == 0 || lower(cached[i]) != lower(name[i])) return false;
  }
  // The cached name is used up here, so the other must end as well: "Id" matches "ID" but not
  // "IDX". The zero test in the loop stops at the end of a shorter name.
  return name[i] == 0;
}

}  // namespace

// The name cache is sized at the first name looked up: most executions read by ordinal only.
template <typename Text, typename Char>
void ZMResultSetImpl::RememberName(std::vector<Text>& names, uint16_t column, const Char* name) {
  // An ordinal outside the columns, such as 0, is not cached, so the next lookup asks the runtime
  // again.
  if (column < 1 || output_ == nullptr || column > output_->Allocated()) return;
  if (names.size() < output_->Allocated()) names.resize(output_->Allocated());
  names[column - 1u] = name;
}

uint16_t ZMResultSetImpl::ColumnByName(const char* name) {
  ResetSqlcaStatus(sqlca_);
  if (name != nullptr) {
    for (size_t i = 0; i < narrow_names_.size(); ++i) {
      // An empty entry is a column whose name has not been looked up yet. It is skipped, as an
      // empty search name would otherwise match it.
      if (!narrow_names_[i].empty() && SameNameIgnoringAsciiCase(narrow_names_[i], name)) {
        return static_cast<uint16_t>(i + 1);
      }
    }
  }
  // Reached when the cache has no match; a valid answer is remembered, so the same name is then
  // found without a runtime call.
  const auto column = static_cast<uint16_t>(
      runtime::RuntimeColumnIndex(sqlca_, handle_, name == nullptr ? std::string_view() : name));
  RememberName(narrow_names_, column, name);
  return column;
}

// Wide names have a cache of their own, so a column found by its narrow name is still looked up
// once here.
uint16_t ZMResultSetImpl::ColumnByName(const char16_t* name) {
  ResetSqlcaStatus(sqlca_);
  if (name != nullptr) {
    for (size_t i = 0; i < wide_names_.size(); ++i) {
      if (!wide_names_[i].empty() && SameNameIgnoringAsciiCase(wide_names_[i], name)) {
        return static_cast<uint16_t>(i + 1);
      }
    }
  }
  const auto column = static_cast<uint16_t>(runtime::RuntimeColumnIndexWide(sqlca_, handle_, name));
  RememberName(wide_names_, column, name);
  return column;
}

// The entry for setters. Stream callbacks call Store directly, because closing the slot from
// inside its own closing would go round in a circle.
bool ZMResultSetImpl::Write(uint16_t column, HostType type, uint16_t length, const void* data,
                            int16_t indicator) {
  ResetSqlcaStatus(sqlca_);
  // A value set over pieces being appended replaces them.
  if (!streams_.CloseSlot(column) && sqlca_.sqlcode < 0) return false;
  return Store(column, type, length, data, indicator);
}

bool ZMResultSetImpl::Store(uint16_t column, HostType type, uint16_t length, const void* data,
                            int16_t indicator) {
  runtime::SqlVariable variable;
  variable.type = runtime::HostCode(type);
  variable.length = length;
  // The variable type serves reads as well and so has a pointer to non-const data. The indicator
  // is the address of a parameter, valid just for the duration of the call.
  variable.data = const_cast<void*>(data);
  variable.indicator = &indicator;
  runtime::RuntimeSetColumn(sqlca_, handle_, column, variable);
  return sqlca_.sqlcode >= 0;
}

bool ZMResultSetImpl::SetNull(uint16_t column) {
  // The check has to come first, because the ordinal indexes the descriptor on the next line to
  // find the column's own host type.
  if (!CheckColumn(column)) return false;
  const HostType type = runtime::HostTypeOf((*output_)[column - 1u].type);
  return Write(column, type, 0, nullptr, runtime::kIndicatorNull);
}

bool ZMResultSetImpl::SetDefault(uint16_t column) {
  return Write(column, HostType::kDefault, 0, nullptr, runtime::kIndicatorValue);
}

bool ZMResultSetImpl::SetInt(uint16_t column, int32_t value) {
  return Write(column, HostType::kInt32, sizeof(value), &value, 0);
}

bool ZMResultSetImpl::SetIntWithType(uint16_t column, uint64_t value, uint8_t kind) {
  const std::optional<IntegerForm> form = IntegerFormOf(kind);
  if (!form) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kIntegerKindInvalid);
    return false;
  }
  // The value is narrowed into a local buffer, and form->width bytes of it are sent.
  uint8_t bytes[sizeof(uint64_t)] = {};
  NarrowInteger(value, form->width, bytes);
  return Write(column, form->type, form->width, bytes, 0);
}

bool ZMResultSetImpl::SetFloat(uint16_t column, float value) {
  return Write(column, HostType::kFloat, sizeof(value), &value, 0);
}

bool ZMResultSetImpl::SetDouble(uint16_t column, double value) {
  return Write(column, HostType::kDouble, sizeof(value), &value, 0);
}

bool ZMResultSetImpl::SetDateTime(uint16_t column, const DateTimeParts* value) {
  if (value == nullptr) return SetNull(column);
  PackedDateTimeParts packed{};
  TimestampRecordPack(*value, packed);
  return Write(column, HostType::kDateTime, sizeof(packed), &packed, 0);
}

bool ZMResultSetImpl::SetGuid(uint16_t column, const uint8_t* value) {
  if (value == nullptr) return SetNull(column);
  // The reverse of GetGuid: bytes 0 and 1 hold the length 16, bytes 2 to 17 the GUID. The fields
  // are reversed in this copy, so the caller's bytes stay as they were.
  uint8_t prefixed[kGuidPrefixed];
  const uint16_t length = kUuidSize;
  std::memcpy(prefixed, &length, sizeof(length));
  std::memcpy(prefixed + sizeof(length), value, kUuidSize);
  ReverseGuidFields(prefixed + sizeof(length));
  return Write(column, HostType::kBinary, kGuidPrefixed, prefixed, 0);
}

bool ZMResultSetImpl::SetString(uint16_t column, const char16_t* text, int32_t length) {
  if (text == nullptr) return SetNull(column);
  const size_t n = length == kMeasureText ? std::char_traits<char16_t>::length(text)
                                          : static_cast<size_t>(length);
  // A length of -1 has been measured above. Something like -5 was cast to a huge count but is
  // refused by the first test before the count is used, and 32768 by the second.
  if (length < kMeasureText || n >= kMaxTextLength) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  return Write(column, HostType::kWideFixedText, static_cast<uint16_t>(n), text, 0);
}

bool ZMResultSetImpl::SetString(uint16_t column, const char* text, int32_t length) {
  if (text == nullptr) return SetNull(column);
  const size_t n = length == kMeasureText ? std::strlen(text) : static_cast<size_t>(length);
  if (length < kMeasureText || n >= kMaxTextLength) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  return Write(column, HostType::kFixedText, static_cast<uint16_t>(n), text, 0);
}

bool ZMResultSetImpl::SetBinary(uint16_t column, const uint8_t* prefixed) {
  if (prefixed == nullptr) return SetNull(column);
  uint16_t length = 0;
  std::memcpy(&length, prefixed, sizeof(length));
  // The prefix counts just the data, while the variable covers both: a prefix of 10 sends 12
  // bytes.
  return Write(column, HostType::kBinary, static_cast<uint16_t>(length + sizeof(length)), prefixed,
               0);
}

bool ZMResultSetImpl::AppendStringChunk(uint16_t column, const char16_t* text, int32_t count) {
  ResetSqlcaStatus(sqlca_);
  // The count must be given; unlike in SetString, -1 does not mean measured text but is refused.
  if (text == nullptr || count < 0) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  if (!CheckColumn(column)) return false;
  // Success needs both the stream's own answer and a code that is not negative. The gathered text
  // reaches the row when the stream is closed, for example by Update.
  return streams_.AppendWide(column, text, count) && sqlca_.sqlcode >= 0;
}

bool ZMResultSetImpl::AppendStringChunk(uint16_t column, const char* text, int32_t count) {
  ResetSqlcaStatus(sqlca_);
  if (text == nullptr || count < 0) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  if (!CheckColumn(column)) return false;
  return streams_.AppendNarrow(column, text, count) && sqlca_.sqlcode >= 0;
}

bool ZMResultSetImpl::AppendByteChunk(uint16_t column, const uint8_t* data, int32_t count) {
  ResetSqlcaStatus(sqlca_);
  if (data == nullptr || count < 0) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  if (!CheckColumn(column)) return false;
  return streams_.AppendBytes(column, data, count) && sqlca_.sqlcode >= 0;
}

}  // namespace zm::api
