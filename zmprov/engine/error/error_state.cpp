/*
 * Keeps the engine's current status and decides which error survives. The setters format a record
 * and hand it to RecordStatus, which writes it to the current SQLCA unless an error is already
 * there, then runs the failure bookkeeping and the user's callback. The status from before is kept
 * so that a pending error can be undone, and a stack of saved statuses lets cleanup work run in
 * between. A database that is failing changes the rules: its first failure may displace an
 * ordinary error and is stored with the database. Apart from the functions that take the lock
 * themselves, the code expects it to be held.
 */
#include "zmprov/engine/error/error_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zmprov/engine/lock/engine_lock.h"

namespace zm {

EngineContext engine_context;

namespace {

constexpr const char* kNullText = "<NULL>";
// One byte of the area is held back for the NUL that Finish writes.
constexpr size_t kMaxParamText = kErrorParamBytes - 1;
constexpr int kFatalExitCode = 3;
constexpr size_t kFatalParamChars = 79;

// The user's callback and the buffer it gets its text in. capacity counts characters of the
// buffer's own type, and wide tells CallCallback which type to cast back to.
struct CallbackRegistration {
  ErrorCallback function = nullptr;
  void* context = nullptr;
  void* buffer = nullptr;
  size_t capacity = 0;
  // Nested count of holds; the callback runs only while it is 0.
  uint8_t hold_back = 0;
  bool wide = false;
};
CallbackRegistration callback_registration;

// Appends to the parameter area, keeping room for the final NUL.
class ParamBuilder {
 public:
  explicit ParamBuilder(ErrorRecord& record) : record_(record) {}

  // Text that does not fit is cut without notice. used_ never exceeds kMaxParamText, so room
  // cannot wrap below zero.
  void Append(std::string_view text) {
    const size_t room = kMaxParamText - used_;
    const size_t n = std::min(text.size(), room);
    std::memcpy(record_.params.data() + used_, text.data(), n);
    used_ += n;
  }
  // The explicit length of 1 matters: built from a plain C string, the view would be empty. In a
  // full area the separator is dropped too.
  void Separator() { Append(std::string_view("\0", 1)); }
  // The length includes the last NUL: "ab" and "c" are stored as ab, NUL, c, NUL, which makes 5.
  void Finish() {
    record_.params[used_] = '\0';
    record_.param_length = static_cast<uint16_t>(used_ + 1);
  }

 private:
  ErrorRecord& record_;
  size_t used_ = 0;
};

// A null pointer yields "<NULL>" whatever its length says. Without counted the length is ignored.
std::string_view ParamText(const ErrorParam& param, bool counted) {
  if (param.text == nullptr) return kNullText;
  if (!counted || param.length == kTextToNul) return std::string_view(param.text);
  return std::string_view(param.text, param.length);
}

// Decimal text without allocating.
std::string_view Decimal(std::array<char, 24>& buffer, bool is_signed, const ErrorParam& p) {
  // The view points into buffer, so it must be used before the next number is formatted. The
  // longest 64-bit value takes 20 characters, which fits in 24 with the NUL.
  const int n = is_signed ? std::snprintf(buffer.data(), buffer.size(), "%lld",
                                          static_cast<long long>(p.signed_value))
                          : std::snprintf(buffer.data(), buffer.size(), "%llu",
                                          static_cast<unsigned long long>(p.unsigned_value));
  return std::string_view(buffer.data(), static_cast<size_t>(std::max(n, 0)));
}

DatabaseFailureState* FailureState() { return engine_context.database_failure; }

bool FailureRecorded() {
  const DatabaseFailureState* state = FailureState();
  return state != nullptr && state->recorded;
}

// The span between noticing a database failure and storing its status; in it a new status may
// displace an earlier error.
bool FailingUnrecorded() {
  const DatabaseFailureState* state = FailureState();
  return state != nullptr && state->IsFailing() && !state->recorded;
}

// Undoes the last recorded status with the copy that RecordStatus took. The flag is cleared even
// without an SQLCA.
void RestoreStatusBefore() {
  if (engine_context.sqlca != nullptr) {
    CopyErrorRecordToSqlca(*engine_context.sqlca, engine_context.status_before);
  }
  engine_context.error_pending = false;
}

// The first error wins: with a negative code in place, a later status is dropped. The exception is
// a failing database whose status is not stored yet.
bool ShouldRecordStatus() {
  const SQLCA* sqlca = engine_context.sqlca;
  if (sqlca == nullptr) return false;
  if (sqlca->sqlcode >= 0) return true;
  if (FailingUnrecorded()) {
    // Puts the older status back first, because RecordStatus next saves the SQLCA as the status to
    // return to. Otherwise a later discard would bring the displaced error back.
    if (engine_context.error_pending) RestoreStatusBefore();
    return true;
  }
  if (engine_context.ignore_count > 0) --engine_context.ignore_count;
  return false;
}

// Runs after the status is in the SQLCA, so the callback can read it there. With no buffer
// registered the callback gets a null text. Needs a current SQLCA.
int32_t CallCallback() {
  CallbackRegistration& reg = callback_registration;
  if (reg.function == nullptr || reg.hold_back != 0) return 0;
  SQLCA& sqlca = *engine_context.sqlca;
  if (reg.buffer != nullptr) {
    if (reg.wide) {
      ErrorParamListWide(sqlca, std::span(static_cast<char16_t*>(reg.buffer), reg.capacity));
    } else {
      ErrorParamList(sqlca, std::span(static_cast<char*>(reg.buffer), reg.capacity));
    }
  }
  return reg.function(&sqlca, reg.context, reg.buffer);
}

int32_t AfterStatusRecorded() {
  // Stored before the callback runs, so nothing the callback does to the SQLCA reaches the saved
  // failure status. A plain warning does not count as the failure.
  if (engine_context.error_pending && FailingUnrecorded()) RecordDatabaseFailure();
  const int32_t answer = CallCallback();
  if (engine_context.ignore_count > 0) --engine_context.ignore_count;
  return answer;
}

}  // namespace

// Lays the parameters out as NUL-ended texts, one per kind letter: "sd" with "T" and 42 gives T,
// NUL, 42, NUL and a param_length of 5. With no kinds the length stays 0.
void FormatErrorRecordV(ErrorRecord& record, SqlCode code, std::string_view kinds,
                        const ErrorParam* params, size_t count) {
  record.sqlcode = ToInt(code);
  record.sql_count = 0;
  record.param_length = 0;
  if (kinds.empty()) return;
  ParamBuilder builder(record);
  std::array<char, 24> number{};
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) builder.Separator();
    // A kind without a parameter still has its separator, so it reads as empty and later positions
    // do not shift.
    if (i >= count) continue;
    const ErrorParam& p = params[i];
    switch (kinds[i]) {
      case 's':
        builder.Append(ParamText(p, false));
        break;
      case 'S':
        builder.Append(ParamText(p, true));
        break;
      case 'd':
        builder.Append(Decimal(number, true, p));
        break;
      case 'u':
        builder.Append(Decimal(number, false, p));
        break;
      default:
        break;
    }
  }
  builder.Finish();
}

void FormatErrorRecord(ErrorRecord& record, SqlCode code, std::string_view kinds,
                       std::initializer_list<ErrorParam> params) {
  FormatErrorRecordV(record, code, kinds, params.begin(), params.size());
}

int32_t RecordStatus(const ErrorRecord& record) {
  if (!ShouldRecordStatus()) return 0;
  SQLCA& sqlca = *engine_context.sqlca;
  // Must come before the SQLCA is overwritten; DiscardPendingError restores from this copy.
  CopySqlcaToErrorRecord(engine_context.status_before, sqlca);
  CopyErrorRecordToSqlca(sqlca, record);
  if (record.sqlcode < 0) {
    engine_context.error_pending = true;
    ++engine_context.error_count;
  } else {
    // Formatted records carry a count of 0, so a warning or OK status gets the earlier count back:
    // if it was 5, it stays 5. An error keeps the record's own count.
    sqlca.SetSqlCount(engine_context.status_before.sql_count);
  }
  return AfterStatusRecorded();
}

int32_t SetErrorWithParamsV(SqlCode code, std::string_view kinds, const ErrorParam* params,
                            size_t count) {
  // Parameter texts are copied into the record here, so callers may pass pointers that live no
  // longer than the call.
  ErrorRecord record;
  FormatErrorRecordV(record, code, kinds, params, count);
  return RecordStatus(record);
}

int32_t SetErrorWithParams(SqlCode code, std::string_view kinds,
                           std::initializer_list<ErrorParam> params) {
  return SetErrorWithParamsV(code, kinds, params.begin(), params.size());
}

int32_t SetError(SqlCode code) { return SetErrorWithParamsV(code, "", nullptr, 0); }

int32_t SetErrorStr(SqlCode code, const char* text) {
  return SetErrorWithParams(code, "s", {ErrorParam(text)});
}

int32_t SetErrorStrLen(SqlCode code, const char* text, uint32_t length) {
  return SetErrorWithParams(code, "S", {ErrorParam(text, length)});
}

int32_t SetErrorStr2(SqlCode code, const char* first, const char* second) {
  return SetErrorWithParams(code, "ss", {ErrorParam(first), ErrorParam(second)});
}

int32_t SetErrorStrLen2(SqlCode code, const char* first, uint32_t first_length, const char* second,
                        uint32_t second_length) {
  return SetErrorWithParams(code, "SS",
                            {ErrorParam(first, first_length), ErrorParam(second, second_length)});
}

int32_t SetErrorInt(SqlCode code, int64_t value) {
  return SetErrorWithParams(code, "d", {ErrorParam(value)});
}

int32_t SetErrorInt2(SqlCode code, int64_t first, int64_t second) {
  return SetErrorWithParams(code, "dd", {ErrorParam(first), ErrorParam(second)});
}

int32_t SetErrorIntStrLen(SqlCode code, int64_t value, const char* text, uint32_t length) {
  return SetErrorWithParams(code, "dS", {ErrorParam(value), ErrorParam(text, length)});
}

// Each letter must match the constructor used: 'u' reads unsigned_value, which only the unsigned
// constructors fill, so 'd' here would print 0.
int32_t SetErrorStr2Uint(SqlCode code, const char* first, const char* second, uint64_t value) {
  return SetErrorWithParams(code, "ssu",
                            {ErrorParam(first), ErrorParam(second), ErrorParam(value)});
}

// SetError writes to the context's current SQLCA, not to an argument, so the guard has to be alive
// around it. The callback's answer is dropped.
void SetErrorLocked(SQLCA& sqlca, SqlCode code) {
  EngineLockGuard guard(sqlca);
  SetError(code);
}

void SetSqlcaErrorWithParams(SQLCA& sqlca, SqlCode code, std::string_view kinds,
                             std::initializer_list<ErrorParam> params) {
  EngineLockGuard guard(sqlca);
  SetErrorWithParams(code, kinds, params);
}

// Marking the database first lets this status replace an ordinary error already in the SQLCA and
// be stored as the failure's status.
int32_t RaiseStorageFailure(int32_t reason) {
  SetDatabaseFailing();
  return SetErrorInt(SqlCode::kStorageFailure, kStorageFailureBase + reason);
}

// Discarding comes first because a pending error would otherwise win over this one. Marking comes
// last because it copies the status from the SQLCA.
void InternalError(int32_t number) {
  DiscardPendingError();
  SetErrorInt(SqlCode::kInternalError, kInternalErrorBase + number);
  MarkDatabaseFailed();
}

// Parameters are cut to 79 characters. Without an SQLCA the line shows code 0 and empty brackets.
void FatalError() {
  std::array<char, kFatalParamChars + 1> params{};
  SqlCode code = SqlCode::kOk;
  if (engine_context.sqlca != nullptr) {
    ErrorParamList(*engine_context.sqlca, params);
    code = engine_context.sqlca->Code();
  }
  std::fprintf(stderr, "FATAL ERROR: SQLCODE=%d [%s]\n", ToInt(code), params.data());
  // _Exit runs no exit handlers or destructors and need not flush streams, so the message is
  // pushed out first.
  std::fflush(stderr);
  std::_Exit(kFatalExitCode);
}

SqlCode PendingErrorCode() {
  if (!engine_context.error_pending || engine_context.sqlca == nullptr) return SqlCode::kOk;
  return engine_context.sqlca->Code();
}

// Unlike PendingErrorCode, this also reports warnings.
SqlCode CurrentSqlcode() {
  return engine_context.sqlca != nullptr ? engine_context.sqlca->Code() : SqlCode::kOk;
}

void DiscardPendingError() {
  if (engine_context.error_pending) RestoreStatusBefore();
}

// Once a failure is recorded, its error stays pending so that callers keep returning.
void DiscardPendingErrorUnlessFailed() {
  if (!FailureRecorded()) DiscardPendingError();
}

// Saves the status, then clears a pending error so cleanup can run; pair it with
// RestoreSavedError. The depth counts on past the last slot to keep the pairs matched, and deeper
// levels share that slot.
void SaveAndClearError() {
  EngineContext& ctx = engine_context;
  const size_t slot = std::min<size_t>(ctx.saved_depth, kSavedStatusDepth - 1);
  if (ctx.sqlca != nullptr) CopySqlcaToErrorRecord(ctx.saved_status[slot], *ctx.sqlca);
  if (ctx.saved_depth < UINT8_MAX) ++ctx.saved_depth;
  if (!FailureRecorded()) DiscardPendingError();
}

void RestoreSavedError() {
  EngineContext& ctx = engine_context;
  if (ctx.saved_depth == 0) return;
  // Lowered before the slot is chosen, mirroring the save: a save at depth 0 fills slot 0 and
  // leaves depth 1, and the restore returns to 0 and reads slot 0. It happens even if nothing is
  // copied back, so pairs stay balanced.
  --ctx.saved_depth;
  const size_t slot = std::min<size_t>(ctx.saved_depth, kSavedStatusDepth - 1);
  if (FailureRecorded() || ctx.sqlca == nullptr) return;
  const ErrorRecord& saved = ctx.saved_status[slot];
  CopyErrorRecordToSqlca(*ctx.sqlca, saved);
  if (saved.sqlcode < 0) ctx.error_pending = true;
}

void IgnoreNextError() { ++engine_context.ignore_count; }
void DisableErrorCallback() { ++callback_registration.hold_back; }
void EnableErrorCallback() {
  if (callback_registration.hold_back > 0) --callback_registration.hold_back;
}

// Only a strictly worse status replaces the held one, so among equals the first stays: after a
// warning and two ordinary errors, the first error is held. The pending error is then discarded so
// the next operation can start.
void ErrorHolder::KeepWorst() {
  if (engine_context.sqlca == nullptr) return;
  const SQLCA& sqlca = *engine_context.sqlca;
  int32_t current = StatusSeverity(sqlca.Code());
  if (current == kError && FailingUnrecorded()) current = kErrorWhileFailing;
  if (current > severity) {
    CopySqlcaToErrorRecord(record, sqlca);
    severity = current;
  }
  DiscardPendingError();
}

// Writes straight to the SQLCA, past RecordStatus: it overwrites what is there, calls no callback
// and does not raise error_count.
void ErrorHolder::Reraise() const {
  if (severity == kNothing || engine_context.sqlca == nullptr) return;
  CopyErrorRecordToSqlca(*engine_context.sqlca, record);
  if (record.sqlcode < 0) engine_context.error_pending = true;
}

void EnterFailureSection() {
  if (DatabaseFailureState* state = FailureState()) ++state->sensitive_depth;
}

void LeaveFailureSection() {
  DatabaseFailureState* state = FailureState();
  if (state != nullptr && state->sensitive_depth > 0) --state->sensitive_depth;
}

void SetDatabaseFailing() {
  if (DatabaseFailureState* state = FailureState()) state->failing = true;
}

// The check on recorded keeps the first failure's status; RecordDatabaseFailure on its own
// overwrites it.
void MarkDatabaseFailed() {
  DatabaseFailureState* state = FailureState();
  if (state == nullptr) return;
  state->failing = true;
  if (!state->recorded) RecordDatabaseFailure();
}

void RecordDatabaseFailure() {
  DatabaseFailureState* state = FailureState();
  if (state == nullptr) return;
  state->recorded = true;
  if (engine_context.sqlca != nullptr) CopySqlcaToErrorRecord(state->status, *engine_context.sqlca);
}

// Gives a later operation the stored failure as its own pending error, unless its SQLCA already
// holds an error.
void ReraiseDatabaseFailure() {
  const DatabaseFailureState* state = FailureState();
  if (state == nullptr || !state->recorded || engine_context.sqlca == nullptr) return;
  if (engine_context.sqlca->sqlcode < 0) return;
  CopyErrorRecordToSqlca(*engine_context.sqlca, state->status);
  engine_context.error_pending = true;
}

bool CurrentDatabaseFailed() { return FailureRecorded(); }

namespace {

// Replaces the whole registration, so holds made with DisableErrorCallback end here. The buffer
// remains the caller's and must outlive the registration.
void InstallCallback(SQLCA& sqlca, ErrorCallback callback, void* context, void* buffer,
                     size_t capacity, bool wide) {
  EngineLockGuard guard(sqlca);
  if (callback == nullptr) {
    callback_registration = CallbackRegistration{};
    return;
  }
  callback_registration = CallbackRegistration{callback, context, buffer, capacity, 0, wide};
}

}  // namespace

void SetErrorCallback(SQLCA& sqlca, ErrorCallback callback, void* context, char* buffer,
                      size_t capacity) {
  InstallCallback(sqlca, callback, context, buffer, capacity, false);
}

void SetErrorCallbackWide(SQLCA& sqlca, ErrorCallback callback, void* context, char16_t* buffer,
                          size_t capacity) {
  InstallCallback(sqlca, callback, context, buffer, capacity, true);
}

// Takes no lock itself, unlike InstallCallback.
void ClearErrorCallback() { callback_registration = CallbackRegistration{}; }

}  // namespace zm
