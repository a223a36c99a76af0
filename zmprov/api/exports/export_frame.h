#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "zmprov/engine/error/sqlca.h"

namespace zm::api {

// What every exported function shares: the result of a status export, the bounded text copy,
// the error-parameter text, and the barrier that keeps exceptions inside the library.

inline constexpr int32_t kExportTrue = 1;
inline constexpr int32_t kExportFalse = 0;
// The error-parameter text of the open, close and manager functions: the caller's buffer holds
// this many characters with the terminator.
inline constexpr size_t kErrorTextChars = 128;

// 1 when the status is success (0), else 0: a warning fails an export like an error.
inline int32_t StatusResult(const ErrorRecord& record) {
  return record.sqlcode == 0 ? kExportTrue : kExportFalse;
}

// The same read from the status block itself, without copying it into a record first.
inline int32_t StatusResult(const SQLCA& sqlca) {
  return sqlca.sqlcode == 0 ? kExportTrue : kExportFalse;
}

// The status of the connection an object belongs to, read after the object's operation.
// Owner has GetConnection(), which answers a connection with GetSQLCA().
template <typename Owner>
int32_t ReportStatus(Owner& object) {
  return StatusResult(object.GetConnection().GetSQLCA());
}

// Clean-up after a failed step (closing a statement, repositioning a cursor) runs with a fresh
// status, which would erase the failure. Held across the clean-up, this puts a failure (a
// negative status) back, unless the clean-up failed itself: the first error wins. A warning is
// not kept, so a fetch that ended with 100 leaves the status of its clean-up.
class KeepFailure {
 public:
  explicit KeepFailure(SQLCA& sqlca) : sqlca_(sqlca), saved_(StatusOf(sqlca)) {}
  ~KeepFailure() {
    if (saved_.sqlcode < 0 && sqlca_.sqlcode >= 0) CopyErrorRecordToSqlca(sqlca_, saved_);
  }
  KeepFailure(const KeepFailure&) = delete;
  KeepFailure& operator=(const KeepFailure&) = delete;

 private:
  SQLCA& sqlca_;
  const ErrorRecord saved_;
};

// Copies a terminated text into out of capacity characters: cut to capacity - 1 and terminated;
// capacity 0 (or less) writes nothing. Returns the source's length.
size_t CopyTextBounded(char16_t* out, int32_t capacity, std::u16string_view text);

// The parameters of a status joined by "," into out (kErrorTextChars characters): a parameter
// that does not fit ends the text after the last one that did. A null out writes nothing.
void WriteErrorText(const ErrorRecord& record, char16_t* out);
// Stores the status code and its parameter text in the out-arguments of the open, close and
// manager functions (either may be null).
void ReportRecord(const ErrorRecord& record, int32_t* sqlcode, char16_t* text);

// The error functions of a connection, over its error record: the number of parameters, and
// parameter index (0-based) copied into buffer of capacity characters, answering its length
// plus one, or 0 with the buffer untouched when there is no such parameter.
int32_t ErrorParameterCount(const ErrorRecord& record);
int32_t CopyErrorParameter(const ErrorRecord& record, int32_t index, char16_t* buffer,
                           int32_t capacity);

// Runs body; an exception (memory running out is the only one expected) gives fallback. No
// exception crosses an exported function.
template <typename Result, typename Body>
Result NoThrow(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}
template <typename Body>
void NoThrowVoid(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace zm::api
