/*
 * Compiles a SQL statement, binds values to its parameters and runs it, reporting through the
 * connection's SQLCA. Make builds the object and PrepareText fills its descriptors. The setters
 * check the ordinal, close a pending append on that parameter and hand the runtime one host
 * variable. Appended pieces wait in streams_ and come back through BindPieces when a stream
 * closes, so both execute calls close the streams before running. The statement owns the runtime
 * handle and the output descriptor until Close, which passes them to a result set that is still
 * open.
 */
#include "zmprov/api/objects/statement/prepared_statement.h"

#include <new>
#include <string>

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/result_set/result_set.h"
#include "zmprov/api/objects/statement/host_variable.h"
#include "zmprov/api/objects/statement/piece_stream.h"
#include "zmprov/api/objects/stream/exchange_types.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"
#include "zmprov/engine/error/error_state.h"

namespace zm::api {
namespace {

using runtime::HostType;
using runtime::SQLDA;

// Texts of this many characters or more are refused (-735).
constexpr int32_t kMaxTextLength = 32768;
// The length that asks for a count up to the terminator; anything below it is refused.
constexpr int32_t kMeasureText = -1;
// A two-byte length followed by the 16 bytes of the UUID.
constexpr uint16_t kGuidPrefixed = 2 + 16;

// Reads up to the terminator, so the callers rule out null first.
template <typename Char>
size_t Measure(const Char* text) {
  return std::char_traits<Char>::length(text);
}

// A query's result set takes changes when the query can be updated.
bool PrepareRuntime(SQLCA& sqlca, uint16_t* handle, const char16_t* sql, SQLDA* output) {
  return runtime::RuntimePrepareWide(sqlca, handle, sql, output, runtime::ReuseMode::kNew,
                                     runtime::kDescribeInput, runtime::kPrepareUpdatable);
}

bool PrepareRuntime(SQLCA& sqlca, uint16_t* handle, const char* sql, SQLDA* output) {
  // A null text is prepared as an empty one, because a string_view must not be built from a null
  // pointer.
  return runtime::RuntimePrepare(sqlca, handle, sql == nullptr ? std::string_view() : sql, output,
                                 runtime::ReuseMode::kNew, runtime::kDescribeInput,
                                 runtime::kPrepareUpdatable);
}

}  // namespace

// Leaves handle_ at 0, meaning no runtime statement yet; PrepareText fills in the rest.
ZMPreparedStatementImpl::ZMPreparedStatementImpl(ZMConnectionImpl& connection)
    : connection_(connection),
      sqlca_(connection.GetSQLCA()),
      streams_(*this),
      schema_(connection) {}

// Defined here because the header only forward-declares ZMResultSetImpl, and destroying the spare
// result set needs the complete type.
ZMPreparedStatementImpl::~ZMPreparedStatementImpl() = default;

template <typename Char>
ZMPreparedStatementImpl* ZMPreparedStatementImpl::Make(ZMConnectionImpl& connection,
                                                       const Char* sql) {
  std::unique_ptr<ZMPreparedStatementImpl> statement(new (std::nothrow)
                                                         ZMPreparedStatementImpl(connection));
  if (statement == nullptr) {
    SetErrorLocked(connection.GetSQLCA(), SqlCode::kOutOfMemory);
    return nullptr;
  }
  // Linking waits until the text has compiled, so a failed statement is simply deleted by the
  // unique_ptr and never appears among the connection's children. After release, Close is what
  // frees the object.
  if (!statement->PrepareText(sql)) return nullptr;
  connection.LinkChild(*statement);
  return statement.release();
}

ZMPreparedStatementImpl* ZMPreparedStatementImpl::Prepare(ZMConnectionImpl& connection,
                                                          const char16_t* sql) {
  return Make(connection, sql);
}

ZMPreparedStatementImpl* ZMPreparedStatementImpl::Prepare(ZMConnectionImpl& connection,
                                                          const char* sql) {
  return Make(connection, sql);
}

// Each descriptor is sized in two steps: a describe into zero slots learns the count, then a
// second describe fills a descriptor of that size. With three parameters the probe reports 3 and
// input_ gets three slots, which is also what GetParameterCount and CheckOrdinal go by.
template <typename Char>
bool ZMPreparedStatementImpl::PrepareText(const Char* sql) {
  SQLDA probe(0);
  if (!PrepareRuntime(sqlca_, &handle_, sql, &probe) || sqlca_.sqlcode < 0) return false;
  const uint16_t parameters = probe.Described();
  input_ = SQLDA(parameters);
  runtime::RuntimeDescribeHandle(sqlca_, handle_, &input_, runtime::kDescribeInput);
  // Only a query gets an output descriptor; for other statements output_ stays null.
  if (sqlca_.sqlcode >= 0 && HasResultSet()) {
    SQLDA columns(0);
    runtime::RuntimeDescribeHandle(sqlca_, handle_, &columns, runtime::kDescribeOutput);
    if (sqlca_.sqlcode >= 0) {
      output_ = std::make_unique<SQLDA>(columns.Described());
      runtime::RuntimeDescribeHandle(sqlca_, handle_, output_.get(), runtime::kDescribeOutput);
    }
  }
  // Catches a failure of any describe above. The guard saves that error first and puts it back on
  // return, since dropping the statement may overwrite the status.
  if (sqlca_.sqlcode < 0) {
    KeepNegativeStatus keep(sqlca_);
    ReleaseDescriptorsAndStatement();
    return false;
  }
  // The status of the last describe (the has-result-set bit) is not the prepare's.
  ResetSqlcaStatus(sqlca_);
  // The schema is given a plain pointer to the descriptor, which output_ goes on owning.
  schema_.Attach(handle_, output_.get());
  streams_.Init(parameters);
  return true;
}

void ZMPreparedStatementImpl::ReleaseDescriptorsAndStatement() {
  input_ = SQLDA(0);
  output_.reset();
  // Handle 0 means there is no runtime statement to drop, so a repeated call does nothing.
  if (handle_ != 0) runtime::RuntimeDropStatement(sqlca_, &handle_);
  handle_ = 0;
}

void ZMPreparedStatementImpl::Close() {
  // Comes first because closing a stream binds its pieces through handle_, which must still be
  // valid. A failure here does not stop the close.
  streams_.CloseAll();
  input_ = SQLDA(0);
  if (result_set_ != nullptr) {
    // The result set reads on: it takes the descriptor and the runtime statement.
    result_set_->TakeOverStatement(std::move(output_));
    result_set_ = nullptr;
  } else {
    output_.reset();
    if (handle_ != 0) runtime::RuntimeDropStatement(sqlca_, &handle_);
  }
  // The object has to leave the connection's list before it is deleted, or the list would keep a
  // dangling entry. Callers must not touch the statement after Close.
  if (Parent() != nullptr) Parent()->UnlinkChild(*this);
  delete this;
}

ZMResultSetSchema* ZMPreparedStatementImpl::GetResultSetSchema() {
  ResetSqlcaStatus(sqlca_);
  // Points at a member, so it is never null, even for a statement that is not a query, and it is
  // valid only until the statement is closed.
  return &schema_;
}

bool ZMPreparedStatementImpl::ExecuteStatement() {
  // Pending pieces must be bound before the run, or it would use the empty value the append
  // started from. A failed close stops the run only when it left a negative status.
  if (!streams_.CloseAll() && sqlca_.sqlcode < 0) return false;
  runtime::RuntimeExecute(sqlca_, &handle_, nullptr);
  // The not-executable code, 111, is positive, so the sign test alone would let a query pass as
  // success.
  return sqlca_.sqlcode >= 0 && sqlca_.Code() != SqlCode::kStatementNotExecutable;
}

ZMResultSetImpl* ZMPreparedStatementImpl::ExecuteQuery() {
  // Checked before the streams are closed, so a refused call leaves pending appends open.
  if (result_set_ != nullptr) {
    SetErrorLocked(sqlca_, SqlCode::kCursorAlreadyOpen);
    return nullptr;
  }
  if (!streams_.CloseAll() && sqlca_.sqlcode < 0) return nullptr;
  // Takes the result set kept from an earlier close, if there is one, and allocates only when
  // there is none.
  std::unique_ptr<ZMResultSetImpl> result = std::move(spare_result_set_);
  if (result == nullptr) {
    result.reset(new (std::nothrow) ZMResultSetImpl(connection_, this));
    if (result == nullptr) {
      SetErrorLocked(sqlca_, SqlCode::kOutOfMemory);
      return nullptr;
    }
  }
  // The cursor reads through the statement's own output descriptor, which is why Close has to move
  // output_ to a result set that is still open. If opening fails, the object is kept as the spare
  // for the next try.
  if (!result->OpenCursor(handle_, nullptr, output_.get())) {
    spare_result_set_ = std::move(result);
    return nullptr;
  }
  // Only a plain pointer stays here: the open result set is the connection's child and comes back
  // through ResultSetClosed.
  result_set_ = result.get();
  connection_.LinkChild(*result);
  return result.release();
}

void ZMPreparedStatementImpl::ResultSetClosed(ZMResultSetImpl* result_set) {
  // Clears the link only if it still names this result set.
  if (result_set_ == result_set) result_set_ = nullptr;
  // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
  // dangling pointer, so that case is skipped. A different spare is freed by the reset.
  if (result_set != nullptr && spare_result_set_.get() != result_set) {
    spare_result_set_.reset(result_set);
  }
}

// Asks the runtime and so overwrites the status in the SQLCA. If the call fails the answer is
// false, the same as for a statement that is not a query.
bool ZMPreparedStatementImpl::HasResultSet() {
  uint8_t is_query = 0;
  HostVariable answer(HostType::kBit, sizeof(is_query), &is_query);
  runtime::RuntimeGetInfo(sqlca_, handle_, runtime::CursorInfo::kHasResultSet, nullptr,
                          answer.variable);
  return sqlca_.sqlcode >= 0 && is_query != 0;
}

// The count lives in the connection's shared SQLCA, so read it before another operation on that
// connection replaces it.
int32_t ZMPreparedStatementImpl::GetRowsAffectedCount() { return sqlca_.SqlCount(); }

template <typename Char>
uint16_t ZMPreparedStatementImpl::ParameterId(const Char* name) {
  ResetSqlcaStatus(sqlca_);
  // The null test has to come first, since Measure would read through the pointer.
  if (name == nullptr || Measure(name) >= kMaxTextLength) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return 0;
  }
  // The character width picks the host type, so one body serves both narrow and UTF-16 names.
  const HostType type = sizeof(Char) == 1 ? HostType::kText : HostType::kWideText;
  HostVariable input(type, 0, name);
  int16_t ordinal = 0;
  HostVariable output(HostType::kInt16, sizeof(ordinal), &ordinal);
  runtime::RuntimeGetInfo(sqlca_, handle_, runtime::CursorInfo::kParameterIndex, &input.variable,
                          output.variable);
  // Ordinals start at 1, so 0 cannot be mistaken for a parameter.
  return sqlca_.sqlcode < 0 ? 0 : static_cast<uint16_t>(ordinal);
}

uint16_t ZMPreparedStatementImpl::GetParameterID(const char16_t* name) { return ParameterId(name); }
uint16_t ZMPreparedStatementImpl::GetParameterID(const char* name) { return ParameterId(name); }

// Guards each input_[ordinal - 1] access: with three parameters, 1 to 3 pass, while 0 and 4 are
// refused. Resetting first matters because callers judge success by the sign of the status, and an
// old error would otherwise look like theirs.
bool ZMPreparedStatementImpl::CheckOrdinal(uint16_t ordinal) {
  ResetSqlcaStatus(sqlca_);
  if (ordinal >= 1 && ordinal <= input_.Allocated()) return true;
  SetOrdinalError(sqlca_, SqlCode::kParameterNotFound, ordinal);
  return false;
}

uint8_t ZMPreparedStatementImpl::GetParameterType(uint16_t ordinal) {
  if (!CheckOrdinal(ordinal)) return 0;
  return static_cast<uint8_t>(HostTypeOfType(static_cast<uint8_t>(input_[ordinal - 1u].type)));
}

// The common path of the typed setters. data is only pointed to by the host variable, so it must
// stay valid until the call returns.
bool ZMPreparedStatementImpl::Bind(uint16_t ordinal, HostType type, uint16_t length,
                                   const void* data) {
  if (!CheckOrdinal(ordinal)) return false;
  // A bound value replaces the pieces of an append that has not run yet.
  streams_.CloseSlot(ordinal);
  HostVariable value(type, length, data);
  // Must follow the closing of the slot: the closing stream binds its own pieces, and in the other
  // order they would overwrite the new value.
  runtime::RuntimeSetColumn(sqlca_, handle_, ordinal, value.variable);
  return sqlca_.sqlcode >= 0;
}

bool ZMPreparedStatementImpl::SetParameterNull(uint16_t ordinal) {
  if (!CheckOrdinal(ordinal)) return false;
  streams_.CloseSlot(ordinal);
  // The type comes from the parameter's own descriptor, as a null has no value to take one from;
  // the indicator set next marks it as NULL.
  HostVariable value(runtime::HostTypeOf(input_[ordinal - 1u].type), 0, nullptr);
  value.indicator = runtime::kIndicatorNull;
  runtime::RuntimeSetColumn(sqlca_, handle_, ordinal, value.variable);
  return sqlca_.sqlcode >= 0;
}

bool ZMPreparedStatementImpl::SetParameterInt(uint16_t ordinal, int32_t value) {
  return Bind(ordinal, HostType::kInt32, sizeof(value), &value);
}

bool ZMPreparedStatementImpl::SetParameterIntWithType(uint16_t ordinal, uint64_t value,
                                                      uint8_t kind) {
  const std::optional<IntegerForm> form = IntegerFormOf(kind);
  if (!form) {
    // This path returns before Bind, so it has to clear the old status itself.
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kIntegerKindInvalid);
    return false;
  }
  uint8_t bytes[sizeof(uint64_t)] = {};
  // Keeps the low bytes without a range check: 70,000 as kind 3, a signed 16-bit integer, is bound
  // as 4,464.
  NarrowInteger(value, form->width, bytes);
  return Bind(ordinal, form->type, form->width, bytes);
}

bool ZMPreparedStatementImpl::SetParameterFloat(uint16_t ordinal, float value) {
  return Bind(ordinal, HostType::kFloat, sizeof(value), &value);
}

bool ZMPreparedStatementImpl::SetParameterDouble(uint16_t ordinal, double value) {
  return Bind(ordinal, HostType::kDouble, sizeof(value), &value);
}

bool ZMPreparedStatementImpl::SetParameterDateTime(uint16_t ordinal, const DateTimeParts* value) {
  if (value == nullptr) return SetParameterNull(ordinal);
  PackedDateTimeParts packed{};
  TimestampRecordPack(*value, packed);
  return Bind(ordinal, HostType::kDateTime, sizeof(packed), &packed);
}

bool ZMPreparedStatementImpl::SetParameterGuid(uint16_t ordinal, const uint8_t* guid) {
  if (guid == nullptr) return SetParameterNull(ordinal);
  // The UUID is copied behind its length, so the field reversal changes this copy and not the
  // caller's bytes.
  uint8_t prefixed[kGuidPrefixed];
  const uint16_t length = kUuidSize;
  std::memcpy(prefixed, &length, sizeof(length));
  std::memcpy(prefixed + sizeof(length), guid, kUuidSize);
  ReverseGuidFields(prefixed + sizeof(length));
  // The length counts the UUID's bytes alone, though the data starts at the prefix.
  return Bind(ordinal, HostType::kBinary, kUuidSize, prefixed);
}

bool ZMPreparedStatementImpl::SetParameterString(uint16_t ordinal, const char16_t* text,
                                                 int32_t length) {
  if (text == nullptr) return SetParameterNull(ordinal);
  const size_t n = length == kMeasureText ? Measure(text) : static_cast<size_t>(length);
  // A length of -2 or lower is refused here, before any text is read. What passes is at most
  // 32,767, so the cast to 16 bits below loses nothing.
  if (length < kMeasureText || n >= kMaxTextLength) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  return Bind(ordinal, HostType::kWideFixedText, static_cast<uint16_t>(n), text);
}

bool ZMPreparedStatementImpl::SetParameterString(uint16_t ordinal, const char* text,
                                                 int32_t length) {
  if (text == nullptr) return SetParameterNull(ordinal);
  // With an explicit length the text needs no terminator; only -1 makes the code look for one.
  const size_t n = length == kMeasureText ? Measure(text) : static_cast<size_t>(length);
  if (length < kMeasureText || n >= kMaxTextLength) {
    ResetSqlcaStatus(sqlca_);
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  return Bind(ordinal, HostType::kFixedText, static_cast<uint16_t>(n), text);
}

bool ZMPreparedStatementImpl::SetParameterBytes(uint16_t ordinal, const uint8_t* prefixed) {
  if (prefixed == nullptr) return SetParameterNull(ordinal);
  uint16_t length = 0;
  // Copied rather than read through a cast pointer, as the caller's buffer may not be aligned for
  // a 16-bit integer. The prefix is taken in native byte order.
  std::memcpy(&length, prefixed, sizeof(length));
  return Bind(ordinal, HostType::kBinary, length, prefixed);
}

std::unique_ptr<ColumnStream> ZMPreparedStatementImpl::OpenColumnStream(uint16_t ordinal,
                                                                        ColumnStreamKind kind) {
  if (!CheckOrdinal(ordinal)) return nullptr;
  const SqlType type = TypeOfFlags(static_cast<uint8_t>(input_[ordinal - 1u].type));
  // Both must hold: the parameter's type accepts pieces, and the stream is opened for appending
  // rather than reading.
  if (!TakesPieces(type) || !IsAppendKind(kind)) {
    SetSqlcaErrorWithParams(sqlca_, SqlCode::kNotPiecewiseColumn, "d", {int64_t{ordinal}});
    return nullptr;
  }
  // The parameter starts from its empty value.
  const uint16_t empty = 0;
  const bool binary = kind == ColumnStreamKind::kAppendBytes;
  // An empty byte value still needs its two-byte zero length to point at, while an empty text is
  // just an empty string.
  HostVariable value(binary ? HostType::kBinary : HostType::kFixedText, 0,
                     binary ? static_cast<const void*>(&empty) : "");
  runtime::RuntimeSetColumn(sqlca_, handle_, ordinal, value.variable);
  if (sqlca_.sqlcode < 0) return nullptr;
  // The sink captures a plain this, so the stream must not outlive the statement; closing the
  // streams first in Close respects that.
  return std::make_unique<PieceStream>(
      [this, ordinal, kind](const std::string& bytes) { return BindPieces(ordinal, kind, bytes); },
      kind);
}

bool ZMPreparedStatementImpl::BindPieces(uint16_t ordinal, ColumnStreamKind kind,
                                         const std::string& bytes) {
  // 65,535 bytes still go with a 16-bit length; 65,536 take the long form.
  if (bytes.size() > UINT16_MAX) return BindLongPieces(ordinal, kind, bytes);
  const auto length = static_cast<uint16_t>(bytes.size());
  if (kind == ColumnStreamKind::kAppendBytes) {
    const std::string prefixed = LengthPrefixed(bytes);
    HostVariable value(HostType::kBinary, length, prefixed.data());
    // Goes straight to the runtime because Bind would close the very slot whose closing stream is
    // calling.
    runtime::RuntimeSetColumn(sqlca_, handle_, ordinal, value.variable);
  } else {
    // One host type serves both text kinds, since the stream has already converted UTF-16 pieces
    // to the database character set.
    HostVariable value(HostType::kFixedText, length, bytes.data());
    runtime::RuntimeSetColumn(sqlca_, handle_, ordinal, value.variable);
  }
  return sqlca_.sqlcode >= 0;
}

// Beyond what a 16-bit length holds, the value goes as one long piece.
bool ZMPreparedStatementImpl::BindLongPieces(uint16_t ordinal, ColumnStreamKind kind,
                                             const std::string& bytes) {
  const std::optional<std::string> piece = LongPiece(bytes);
  if (!piece) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  const runtime::HostType type = kind == ColumnStreamKind::kAppendBytes
                                     ? runtime::HostType::kLongBinary
                                     : runtime::HostType::kLongText;
  // The length is 0 because the piece carries its own 32-bit lengths in its header.
  HostVariable value(type, 0, piece->data());
  runtime::RuntimeSetColumn(sqlca_, handle_, ordinal, value.variable);
  return sqlca_.sqlcode >= 0;
}

bool ZMPreparedStatementImpl::AppendParameterStringChunk(uint16_t ordinal, const char16_t* text,
                                                         int32_t length) {
  ResetSqlcaStatus(sqlca_);
  // Unlike SetParameterString, a null text is an error here and does not set NULL.
  if (text == nullptr) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  // The append must succeed and the status must not be negative, since opening the stream also
  // binds the empty starting value.
  return streams_.AppendWide(ordinal, text, length) && sqlca_.sqlcode >= 0;
}

bool ZMPreparedStatementImpl::AppendParameterStringChunk(uint16_t ordinal, const char* text,
                                                         int32_t length) {
  ResetSqlcaStatus(sqlca_);
  if (text == nullptr) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  return streams_.AppendNarrow(ordinal, text, length) && sqlca_.sqlcode >= 0;
}

bool ZMPreparedStatementImpl::AppendParameterByteChunk(uint16_t ordinal, const uint8_t* data,
                                                       int32_t length) {
  ResetSqlcaStatus(sqlca_);
  // Bytes have no terminator to measure to, so -1 is refused along with every other negative
  // length.
  if (data == nullptr || length < 0) {
    SetErrorLocked(sqlca_, SqlCode::kBadArgument);
    return false;
  }
  return streams_.AppendBytes(ordinal, data, length) && sqlca_.sqlcode >= 0;
}

// Both forms pass the runtime's count back unchanged and do not reset the status first.
uint32_t ZMPreparedStatementImpl::GetPlan(char16_t* buffer, uint32_t capacity) {
  return runtime::RuntimeGetPlanWide(sqlca_, handle_, buffer, capacity);
}

uint32_t ZMPreparedStatementImpl::GetPlan(char* buffer, uint32_t capacity) {
  return runtime::RuntimeGetPlan(sqlca_, handle_, buffer, capacity);
}

}  // namespace zm::api
