#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm {

// The engine's error state. Every operation records its status in the current SQLCA; the first
// error of an operation wins and sets the pending flag. Raising never unwinds: the raiser
// records and returns, and every caller tests ErrorPending() and returns at once. All of it runs
// under the engine lock.

// One parameter of a status. Kind letters: 's' NUL-terminated text, 'S' text with a length
// (kTextToNul means NUL-terminated), 'd' signed, 'u' unsigned; other letters write nothing.
inline constexpr uint32_t kTextToNul = 0xFFFFFFFF;
struct ErrorParam {
  const char* text = nullptr;
  uint32_t length = kTextToNul;
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;

  ErrorParam(const char* t) : text(t) {}  // NOLINT: a parameter list reads as plain values.
  ErrorParam(const char* t, uint32_t n) : text(t), length(n) {}
  ErrorParam(std::string_view t) : text(t.data()), length(static_cast<uint32_t>(t.size())) {}
  ErrorParam(int32_t v) : signed_value(v) {}     // NOLINT
  ErrorParam(int64_t v) : signed_value(v) {}     // NOLINT
  ErrorParam(uint32_t v) : unsigned_value(v) {}  // NOLINT
  ErrorParam(uint64_t v) : unsigned_value(v) {}  // NOLINT
};

void FormatErrorRecord(ErrorRecord& record, SqlCode code, std::string_view kinds,
                       std::initializer_list<ErrorParam> params);
void FormatErrorRecordV(ErrorRecord& record, SqlCode code, std::string_view kinds,
                        const ErrorParam* params, size_t count);

// All setters return RecordStatus's result: the error callback's answer, or 0.
int32_t RecordStatus(const ErrorRecord& record);
int32_t SetErrorWithParams(SqlCode code, std::string_view kinds,
                           std::initializer_list<ErrorParam> params);
int32_t SetErrorWithParamsV(SqlCode code, std::string_view kinds, const ErrorParam* params,
                            size_t count);
int32_t SetError(SqlCode code);
int32_t SetErrorStr(SqlCode code, const char* text);
int32_t SetErrorStrLen(SqlCode code, const char* text, uint32_t length);
int32_t SetErrorStr2(SqlCode code, const char* first, const char* second);
int32_t SetErrorStrLen2(SqlCode code, const char* first, uint32_t first_length, const char* second,
                        uint32_t second_length);
int32_t SetErrorInt(SqlCode code, int64_t value);
int32_t SetErrorInt2(SqlCode code, int64_t first, int64_t second);
int32_t SetErrorIntStrLen(SqlCode code, int64_t value, const char* text, uint32_t length);
int32_t SetErrorStr2Uint(SqlCode code, const char* first, const char* second, uint64_t value);

// Sets a status on an SQLCA from outside an engine operation: enters the engine lock for it.
void SetErrorLocked(SQLCA& sqlca, SqlCode code);
void SetSqlcaErrorWithParams(SQLCA& sqlca, SqlCode code, std::string_view kinds,
                             std::initializer_list<ErrorParam> params);

// -305 with 200000 + reason; marks the current database failing first.
int32_t RaiseStorageFailure(int32_t reason);
// -301 with 100000 + number after discarding any pending error; marks the database failed.
void InternalError(int32_t number);
// Writes "FATAL ERROR: SQLCODE=..." to standard error and ends the process with code 3.
[[noreturn]] void FatalError();

inline bool ErrorPending() { return engine_context.error_pending; }
SqlCode PendingErrorCode();
SqlCode CurrentSqlcode();
void DiscardPendingError();
void DiscardPendingErrorUnlessFailed();
void SaveAndClearError();
void RestoreSavedError();
void IgnoreNextError();
void DisableErrorCallback();
void EnableErrorCallback();

// The worst status of several operations.
struct ErrorHolder {
  static constexpr int32_t kNothing = 0;
  static constexpr int32_t kWarning = 1;
  static constexpr int32_t kError = 2;
  static constexpr int32_t kErrorWhileFailing = 3;

  ErrorRecord record;
  int32_t severity = kNothing;

  void Clear() { *this = ErrorHolder{}; }
  void KeepWorst();
  void Reraise() const;
};

// Failure state of the current database.
void EnterFailureSection();
void LeaveFailureSection();
void SetDatabaseFailing();
void MarkDatabaseFailed();
void RecordDatabaseFailure();
void ReraiseDatabaseFailure();
bool CurrentDatabaseFailed();

// The user's error callback: called as callback(sqlca, context, text) with the parameter list
// in text; an answer of 2 after -974 or -975 asks for a retry. A null function removes it.
using ErrorCallback = int32_t (*)(SQLCA* sqlca, void* context, void* text);
inline constexpr int32_t kCallbackRetry = 2;
void SetErrorCallback(SQLCA& sqlca, ErrorCallback callback, void* context, char* buffer,
                      size_t capacity);
void SetErrorCallbackWide(SQLCA& sqlca, ErrorCallback callback, void* context, char16_t* buffer,
                          size_t capacity);
// Clears the callback registration; the last engine user's departure calls it.
void ClearErrorCallback();

}  // namespace zm
