#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "zmprov/query/expr/ds_arena.h"
#include "zmprov/query/expr/ds_expr.h"
#include "zmprov/query/operators/result_columns.h"
#include "zmprov/query/statement_tree/ds_dfo.h"

namespace zm {

class DatabaseObject;
class DsPubSync;
class ResultCursor;
class DsCompiledStatement;
class SchemaStatement;
struct SQLCA;

// Statement kinds.
enum class SqlStatementKind : uint8_t {
  kQuery = 0,
  kInsertSelect = 1,
  kInsertValues = 2,
  kUpdate = 3,
  kDelete = 4,
  kCreateTable = 5,
  kCreateIndex = 6,
  kCreatePublication = 7,
  kDropTable = 8,
  kDropIndex = 9,
  kDropPublication = 10,
  kCommit = 11,
  kCheckpoint = 12,
  kRollback = 13,
  kStartSyncDelete = 14,
  kStopSyncDelete = 15,
  kRowFilter = 16,
  kAddColumn = 17,
  kAddForeignKey = 18,
  kAddUnique = 19,
  kAlterColumn = 20,
  kDropColumn = 23,
  kDropConstraint = 24,
  kRenameTable = 25,
  kRenameColumn = 26,
  kRenameConstraint = 27,
  kRenamePublication = 28,
  kAddArticle = 29,
  kAlterArticle = 30,
  kDropArticle = 31,
  kTruncate = 32,
  kSetOption = 33,
  kSchemaFromFile = 34,
  kLoadTable = 35,
  kCreateSyncProfile = 36,
  kDropSyncProfile = 37,
  kSynchronize = 38,
  kMergeSyncProfile = 39,
  kReplaceSyncProfile = 40,
  kAlterSynchronize = 41,
  kNoOperation = 42,
  kCreateOrReplaceSyncProfile = 43,
  kCreateUser = 44,
  kDropUser = 45,
  kAlterUser = 46,
};

// Default kinds of a column.
enum class DsDefaultKind : uint8_t {
  kNone = 0,
  kAutoincrement = 1,
  kGlobalAutoincrement = 2,
  kCurrentDate = 3,
  kCurrentTime = 4,
  kCurrentTimestamp = 5,
  kNewId = 6,
  kNull = 7,
  kCurrentUtcTimestamp = 8,
  kLiteral = 255,
};

// Synchronization type bytes of a table.
inline constexpr uint8_t kSyncOn = 0;
inline constexpr uint8_t kSyncOff = 1;
inline constexpr uint8_t kSyncAll = 2;
inline constexpr uint8_t kSyncDownload = 0x80;

// Index definition flags set by the parser.
inline constexpr uint8_t kParsedIndexUnique = 1;
inline constexpr uint8_t kIndexUniqueConstraint = 2;
inline constexpr uint8_t kIndexPrimary = 3;
inline constexpr uint8_t kParsedIndexForeignKey = 4;
inline constexpr uint8_t kParsedIndexCheckOnCommit = 16;
inline constexpr uint8_t kIndexAllowsNulls = 32;

inline constexpr uint16_t kKeyColumnDescending = 0x4000;

// Load flags.
inline constexpr uint8_t kLoadWithCheckpoint = 0x01;
inline constexpr uint8_t kLoadDefaults = 0x02;
inline constexpr uint8_t kLoadUtf8 = 0x04;
inline constexpr uint8_t kLoadNoComputes = 0x08;
inline constexpr uint8_t kLoadNoCheckConstraints = 0x10;

// Alter nullability.
inline constexpr uint8_t kAlterNullabilityNone = 0;
inline constexpr uint8_t kAlterNullabilityNull = 1;
inline constexpr uint8_t kAlterNullabilityNotNull = 2;

struct DsName {
  const char* text;
  uint32_t length;
  uint32_t position;
};

struct DsKeyColumn {
  DsKeyColumn* next;
  DsName name;
  uint16_t flags;
};

struct DsIndexDef {
  DsIndexDef* next;
  DsName name;  // "primary" for a primary key; empty when unnamed
  uint8_t flags;
  uint8_t hash_size;
  bool has_hash_size;  // else the database's default hash size
  DsKeyColumn* columns;
  DsName referenced_table;  // foreign keys
  DsKeyColumn* referenced_columns;
  DsName table;  // CREATE INDEX, DROP INDEX
  uint32_t position;
};

struct DsColumnDef {
  DsColumnDef* next;
  DsName name;
  uint8_t type;  // type code, bit 7 nullable
  uint16_t width;
  DsDefaultKind default_kind;
  const char* default_text;  // literal defaults and the partition size of GLOBAL AUTOINCREMENT
  uint32_t default_length;
  uint32_t position;
};

struct DsArticle {
  DsArticle* next;
  DsName table;
  DsExpr* condition;
  uint32_t condition_offset;  // source text of the condition in the statement text
  uint32_t condition_length;
};

struct DsSyncProfile {
  DsName name;
  DsExpr* options;  // varchar constant
};

// Where a statement record stands.
enum class SqlStatementState : uint8_t {
  kNew = 0,
  kPrepared = 1,
  kFailed = 2,
  kCursorOpen = 3,
  kDropped = 4,
};

inline constexpr uint16_t kNoResultId = 65534;
inline constexpr uint16_t kNoTruncateTarget = 65535;

// Compile flags of a statement.
inline constexpr uint8_t kCompileInsertValues = 0x08;
inline constexpr uint8_t kCompileReadOnly = 0x80;

// What parsing records about one statement: its kind, operands and plan skeleton. Everything it
// points to lives in the statement's arena. Cleared as a whole when the statement is prepared.
struct DsParsedFields {
  const char* text = nullptr;  // the arena copy of the statement text
  uint32_t text_length = 0;

  SqlStatementKind kind = SqlStatementKind::kQuery;
  DsDfo* plan_root = nullptr;
  DsDfo* scan = nullptr;  // the target table of INSERT, UPDATE, DELETE and LOAD

  DsExpr* target_columns = nullptr;  // INSERT, UPDATE SET and LOAD column names (kind 43)
  bool all_columns = false;          // INSERT without a column list
  uint32_t all_columns_position = 0;

  DsExpr* inputs = nullptr;  // host-variable input nodes, in order of creation
  DsExpr* last_input = nullptr;

  bool has_subqueries = false;
  bool has_having = false;
  bool if_exists = false;
  bool if_not_exists = false;

  // Operands.
  DsExpr* name_operand = nullptr;
  DsExpr* value_operand = nullptr;
  DsName table_name{};  // CREATE/ALTER TABLE target, TRUNCATE, DROP TABLE
  DsName new_name{};    // RENAME
  DsColumnDef* columns = nullptr;
  DsIndexDef* constraints = nullptr;
  DsIndexDef* index = nullptr;  // CREATE INDEX, DROP INDEX, ALTER TABLE ADD constraint
  DsArticle* articles = nullptr;
  DsName publication{};
  DsExpr* publication_names = nullptr;  // DROP PUBLICATION
  DsSyncProfile* profile = nullptr;
  uint8_t alter_nullability = kAlterNullabilityNone;
  bool has_sync_type = false;
  uint8_t sync_type = kSyncOn;
  bool has_primary_key = false;

  // LOAD TABLE.
  uint8_t load_flags = 0;
  char load_delimiter = ',';
  uint32_t load_skip = 0;
  uint8_t load_strip = 0;

  // Cursor wishes of a query.
  bool for_update = false;
  bool for_read_only = false;
  uint32_t for_position = 0;
  bool force_order = false;

  // The failed statement's status.
  int32_t sqlcode = 0;
  uint32_t error_position = 0;
};

// One SQL statement from prepare to drop: the parse, the compiled plan that execution and the
// cursor run, and the record's state. The creator owns the record (the programming interfaces,
// the SQL-file procedure or a publication row filter); the statement owns its arena, its plan
// and, while one is open, its cursor's run-time state. See prepare/statement_services.h for the
// operations.
struct SqlStatement : DsParsedFields {
  explicit SqlStatement(size_t arena_limit = DsArena::kDefaultLimit);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  DsArena arena;

  SqlStatementState state = SqlStatementState::kNew;
  SQLCA* owner = nullptr;
  DatabaseObject* database = nullptr;
  ResultCursor* open_cursor = nullptr;
  // The compiled form: a query, data change, LOAD or row filter, or else a schema or other
  // statement. Both null for a statement that failed or was dropped.
  std::unique_ptr<DsCompiledStatement, void (*)(DsCompiledStatement*)> compiled{nullptr, nullptr};
  std::unique_ptr<SchemaStatement> schema;

  uint16_t interface_handle = 0;
  uint16_t truncate_target = kNoTruncateTarget;
  uint16_t result_id = kNoResultId;
  uint8_t compile_flags = 0;
  // Bits 4 and 5 belong to the programming interfaces.
  uint8_t statement_options = 0;
  // Raised in the database's prepared-statement count.
  bool counted = false;
  // The publication row filter this statement of kind 16 belongs to.
  DsPubSync* row_filter = nullptr;

  // Result-column descriptions for the programming interfaces (1-based column numbers).
  DsColumnDescription DescribeColumnName(uint16_t n) const;
  DsColumnDescription DescribeColumnQualified(uint16_t n) const;
  DsColumnDescription DescribeBaseColumn(uint16_t n) const;
  DsColumnDescription DescribeColumnLabel(uint16_t n) const;
  DsColumnNameKind DescribeColumnKind(uint16_t n) const;
  uint16_t FindColumnByName(std::string_view name) const;
};

}  // namespace zm
