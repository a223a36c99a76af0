#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zmprov/api/runtime/statements/compiled_statement.h"
#include "zmprov/api/runtime/statements/sqlda.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm::runtime {

// The statement side of the runtime: prepared statements behind 16-bit handles, their cursors,
// and the exchange of values through host variables. Each operation enters the engine lock with
// the caller's SQLCA, needs a current connection and reports only through the SQLCA. A handle
// names a prepared statement of the caller's connection or an open table (RuntimeTableHandle);
// the table's own forms answer for it. Handles come from one counter shared with the open
// tables; 0 is never one.

// What a describe fills: result columns, input parameters.
inline constexpr uint8_t kDescribeOutput = 1;
inline constexpr uint8_t kDescribeInput = 2;

// Prepare: a new handle, the statement under the handle replaced, or one-shot (dropped when its
// cursor closes or after it executes).
enum class ReuseMode : uint8_t { kNew = 0, kReplace = 1, kOneShot = 2 };
// Prepare flags: bit 1 prepares with option 0 (read-only unless FOR UPDATE); none, or 0x1000
// alone, with option 2 (updatable when the query can be updated); others are -749.
inline constexpr uint32_t kPrepareUpdatable = 0;
inline constexpr uint32_t kPreparePlain = 0x2;
inline constexpr uint32_t kPrepareDefault = 0x1000;

// Fetch directions; any other moves relative by the offset.
inline constexpr int32_t kFetchAbsolute = 1;
inline constexpr int32_t kFetchRelative = 2;
inline constexpr int32_t kFetchBeforeFirst = 3;
inline constexpr int32_t kFetchAfterLast = 4;

// Items of RuntimeGetInfo, and the host type each answers in.
enum class CursorInfo : int32_t {
  kRowCount = 1,        // 612; input 612 holds a limit (0: none)
  kState = 2,           // 500
  kHasResultSet = 3,    // 624
  kPlan = 4,            // 460 or 700, capacity in the length; the length becomes the text's
  kParameterIndex = 5,  // 500; input 460 or 700 holds the name
};

// Items of RuntimeGetColumnInfo (into 460 or 700; 624 for kAliased).
enum class ColumnInfo : int32_t {
  kNameWithTable = 0,
  kLabel = 1,
  kBaseTable = 2,
  kBaseColumn = 3,
  kBaseTableAndColumn = 4,
  kAliased = 5,
  kCorrelatedName = 6,
};

bool RuntimePrepare(SQLCA& sqlca, uint16_t* handle, std::string_view text, SQLDA* output,
                    ReuseMode reuse, uint8_t describe_kinds, uint32_t flags);
// The text goes to the database character set first.
bool RuntimePrepareWide(SQLCA& sqlca, uint16_t* handle, const char16_t* text, SQLDA* output,
                        ReuseMode reuse, uint8_t describe_kinds, uint32_t flags);
void RuntimeDeclareCursor(SQLCA& sqlca, const char* name, uint16_t handle);
// Host types and names.
void RuntimeDescribe(SQLCA& sqlca, const uint16_t* handle, SQLDA* descriptor, uint8_t kinds);
// Engine type codes and declared sizes (and names).
void RuntimeDescribeHandle(SQLCA& sqlca, uint16_t handle, SQLDA* descriptor, uint8_t kinds);
void RuntimeExecute(SQLCA& sqlca, const uint16_t* handle, const SQLDA* input);
void RuntimeExecuteImmediate(SQLCA& sqlca, std::string_view text, const SQLDA* input,
                             SQLDA* output);
void RuntimeOpenCursor(SQLCA& sqlca, uint16_t handle, const SQLDA* input);
void RuntimeFetch(SQLCA& sqlca, uint16_t handle, int32_t direction, int32_t offset, SQLDA* output,
                  bool* ok);
void RuntimeFetchByName(SQLCA& sqlca, const char* name, int32_t direction, int32_t offset,
                        SQLDA* output);
void RuntimeClose(SQLCA& sqlca, uint16_t handle);
void RuntimeCloseCursorByName(SQLCA& sqlca, const char* name);
void RuntimeDropStatement(SQLCA& sqlca, const uint16_t* handle);
// The 1-based column of that name, or 0 with -143 and the name.
uint32_t RuntimeColumnIndex(SQLCA& sqlca, uint16_t handle, std::string_view name);
uint32_t RuntimeColumnIndexWide(SQLCA& sqlca, uint16_t handle, const char16_t* name);
void RuntimeGetColumnInfo(SQLCA& sqlca, uint16_t handle, uint32_t column, ColumnInfo item,
                          SqlVariable& variable);
void RuntimeGetColumn(SQLCA& sqlca, uint16_t handle, uint32_t column, SqlVariable& variable);
void RuntimeGetInfo(SQLCA& sqlca, uint16_t handle, CursorInfo item, const SqlVariable* input,
                    SqlVariable& output);
void RuntimeSetColumn(SQLCA& sqlca, uint16_t handle, uint32_t column, const SqlVariable& variable);
void RuntimeUpdate(SQLCA& sqlca, uint16_t handle, const SQLDA* descriptor);
void RuntimeUpdateByName(SQLCA& sqlca, const char* name, const SQLDA* descriptor);
void RuntimeBeginUpdate(SQLCA& sqlca, uint16_t handle);
void RuntimeInsertByName(SQLCA& sqlca, const char* name, const SQLDA* descriptor, uint32_t options);
void RuntimeDeleteCurrent(SQLCA& sqlca, uint16_t handle, const char* table);
void RuntimeDeleteCurrentWide(SQLCA& sqlca, uint16_t handle, const char16_t* table);
void RuntimeDeleteCurrentByName(SQLCA& sqlca, const char* name, const char* table);
// The statement's plan text. Narrow: cut to capacity bytes and terminated when there is room;
// the text's full length. UTF-16: the characters written, or with no buffer the characters the
// whole text needs with its terminator. Lengths and capacities are 32 bits wide.
uint32_t RuntimeGetPlan(SQLCA& sqlca, uint16_t handle, char* buffer, uint32_t capacity);
uint32_t RuntimeGetPlanWide(SQLCA& sqlca, uint16_t handle, char16_t* buffer, uint32_t capacity);
// Destroys the prepared statements of sqlca's current connection.
void RuntimeFreeConnectionStatements(SQLCA& sqlca);

}  // namespace zm::runtime
