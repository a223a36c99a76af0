#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/statement_tree/sql_statement.h"

namespace zm {

class DatabaseObject;
class DsTableScanBase;
class TableDefinition;
struct DsPredicateProgram;

// Decides which rows of a table belong to a synchronization of a set of publications, when
// every selected publication that has the table restricts it by a row condition: a row belongs
// when it satisfies at least one of them. The conditions are compiled once, as the WHERE clause
// of a query over the table, and evaluated against each row handed in, without running the
// query. Used under the engine lock; the synchronization's upload and counting own the objects
// they make through the engine's factory.
class DsPubSync final : public PublicationRowFilter {
 public:
  // The publications to synchronize: bit i of the mask selects publication i.
  explicit DsPubSync(uint64_t mask) : mask_(mask) {}
  ~DsPubSync() override;
  DsPubSync(const DsPubSync&) = delete;
  DsPubSync& operator=(const DsPubSync&) = delete;

  // Builds and prepares the row-selection query for the table. False with the error pending
  // (a condition that does not compile keeps its SQLCODE, with the position inside the text).
  bool Open(const TableDefinition& table);
  // True when the row (of the opened table) satisfies at least one condition; false for a NULL
  // or false condition and while an error is pending.
  bool RowSelected(const RowBuffer& row);
  bool RowSatisfies(const RowBuffer& row) override { return RowSelected(row); }

  // The text of the row-selection query last built.
  const std::string& Text() const { return text_; }

 private:
  void Drop();

  uint64_t mask_;
  SqlStatement statement_;
  std::string text_;
  DsTableScanBase* scan_ = nullptr;
  const DsPredicateProgram* predicate_ = nullptr;
  bool prepared_ = false;
};

// The row-selection query over a table for the publications of the mask: SELECT * FROM "t",
// and when conditions exist WHERE( c1 ) OR ( c2 ), each condition ended by a line feed so that
// a trailing line comment in one cannot swallow the text after it. `found` tells whether any
// condition was met.
std::string DsPubSyncText(const DatabaseObject& database, const TableDefinition& table,
                          uint64_t mask, bool& found);

// The engine's factory of row filters: a DsPubSync opened for the table, or null with the error
// pending.
std::unique_ptr<PublicationRowFilter> CreatePubSync(DatabaseObject& database,
                                                    const TableDefinition& table, uint64_t mask);

}  // namespace zm
