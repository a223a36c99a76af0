#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/query/compile/parsed_statement.h"
#include "zmprov/query/statement_tree/sql_statement.h"

namespace zm {

class DatabaseObject;

// The schema compiler names statement kinds as the statement records do.
using DsKind = SqlStatementKind;

// Entry points that layers above install: the users' store, the synchronization client and the
// compiler of queries and data changes. A missing one makes its statements fail.
struct DsStatementHooks {
  // mode 2 adds a user (-1198 when it exists), mode 1 changes an existing user's password.
  bool (*grant_connect)(DatabaseObject& db, std::string_view user, std::string_view password,
                        int mode) = nullptr;
  bool (*revoke_connect)(DatabaseObject& db, std::string_view user) = nullptr;
  bool (*synchronize)(DatabaseObject& db, std::string_view profile,
                      std::string_view options) = nullptr;
  // Compiles a publication row condition against its table; false with the compile error
  // pending (an unknown column, a condition that is not one).
  bool (*check_row_condition)(const TableDefinition& table, std::string_view condition) = nullptr;
};
inline constexpr int kGrantChangePassword = 1;
inline constexpr int kGrantAddUser = 2;
void SetStatementHooks(const DsStatementHooks& hooks);
const DsStatementHooks& InstalledStatementHooks();

// One prepared schema statement on a database: the parsed text, what compilation resolved
// against the catalog and the definitions execution hands to the database object. While it is
// prepared it counts among the database's prepared statements.
class SchemaStatement {
 public:
  // A statement that counts itself among the database's prepared statements while it is
  // prepared; the statement layer, which counts its own records, makes it with counts false.
  explicit SchemaStatement(DatabaseObject& db, bool counts = true);
  ~SchemaStatement();
  SchemaStatement(const SchemaStatement&) = delete;
  SchemaStatement& operator=(const SchemaStatement&) = delete;

  // Parses and compiles; false with the SQLCODE in the current SQLCA.
  bool Prepare(std::string_view text);
  // Compiles a statement parsed from the text already.
  bool PrepareParsed(std::string_view text, const SqlStatement& parsed);
  // Runs the prepared statement by its kind; true when it ran and no error is pending. A
  // statement voided at compile time (kind 42) answers false without an error.
  bool Execute();
  void Drop();

  DsKind Kind() const { return kind_; }
  bool Prepared() const { return prepared_; }
  // The table the statement resolved (TRUNCATE, ALTER TABLE and the like); 65535 for none.
  uint16_t Target() const { return target_; }
  uint32_t ErrorPosition() const { return error_position_; }

 private:
  [[noreturn]] void Raise(SqlCode code, uint32_t position, std::string_view first = {},
                          std::string_view second = {}, bool two = false);
  bool PrepareText(std::string_view text, const SqlStatement* parsed);
  void Void() { kind_ = DsKind::kNoOperation; }
  void Compile();
  TableDefinition& ResolveTarget();
  // The table that CREATE TABLE makes, else the resolved target.
  TableDefinition& TargetTable();

  void CheckNewTable();
  void CompileColumns();
  void CompileTableConstraints();
  IndexDefinition FillIndex(const DsSqlIndex& def, uint8_t number);
  bool CompileIndexName(IndexDefinition& index, const DsSqlIndex& def,
                        const std::vector<IndexDefinition>& existing);
  void CompileKeyColumns(IndexDefinition& index, const DsSqlIndex& def, bool unique, bool creating,
                         std::vector<ColumnDefinition>& columns);
  bool CompileUniqueKey(const DsSqlIndex& def, bool creating);
  bool CompileForeignKey(const DsSqlIndex& def);
  void CompileCreateIndex();
  void CheckDropTable();
  void CheckDropIndex();
  void CheckDropPublications();
  void CheckNewColumn();
  void CompileAlterColumn();
  void CheckDropColumn();
  void CheckConstraint(bool renaming);
  void CheckRenameTable();
  void CheckRenameColumn();
  void CheckSyncChange(uint8_t new_bits, uint8_t current_bits);
  void CheckNewPublication();
  void CheckAlterPublication();
  void CheckRenamePublication();
  void CheckArticle(DsSqlArticle& article, size_t n);
  void CheckSyncProfile();
  ColumnDefinition ColumnOf(const DsSqlColumn& def) const;

  bool ExecuteSyncDeleteMode();
  bool ExecuteSynchronize();
  bool ExecuteGrantConnect();
  bool ExecuteRevokeConnect();
  bool ExecuteSchemaChange();
  bool Run();
  bool ExecuteCreateTable();
  bool ExecuteDropIndex(uint16_t table, uint8_t n);
  bool ExecuteCreatePublication();
  bool ExecutePublicationChange();
  bool ExecuteDropPublications();
  bool ExecuteSyncProfile();
  bool ExecuteSetOption();
  bool ExecuteSqlFile();

  DatabaseObject& db_;
  bool counts_ = true;
  bool prepared_ = false;
  bool counted_ = false;
  bool executed_ = false;
  std::string text_;
  DsParsedStatement parsed_;
  DsKind kind_ = DsKind::kQuery;
  uint32_t error_position_ = 0;

  // What compilation resolved.
  std::unique_ptr<TableDefinition> new_table_;  // CREATE TABLE
  uint16_t target_ = kNoTableId;
  std::vector<IndexDefinition> indexes_;  // indexes to create (and CREATE TABLE's others)
  uint8_t index_number_ = 0;              // the index to drop or rename
  uint16_t column_number_ = 0;
  ColumnDefinition column_;
  uint8_t sync_bits_ = 0;
  std::vector<uint16_t> article_tables_;
};

// Runs a file of SQL statements as one schema change (ALTER DATABASE SCHEMA FROM FILE).
bool ExecuteSqlFile(DatabaseObject& db, const std::string& path);

}  // namespace zm
