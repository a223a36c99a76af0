#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/engine/txn/change_log.h"
#include "zmprov/engine/value/row_buffer.h"

namespace zm {

class DatabaseObject;
class TableDefinition;
struct ConnectionSlot;

// The transactions of a started database. Row operations change rows in place and log every
// changed row in the connection's change log; statement end enters inserted rows into the
// indexes and checks foreign keys; commit and rollback walk the whole log. Everything runs under
// the engine lock with the database current (docs/transactions.md).

// Installs the transaction work into the database object's hooks (once per process).
void InstallTransactionHooks();

// The current connection's change log.
ChangeLog ConnectionChangeLog(DatabaseObject& database, ConnectionSlot& slot);
// Logs one changed row of the current connection and sets the deferred-work flags.
bool LogRowChange(DatabaseObject& database, TableDefinition& table, uint32_t row, ChangeKind kind);
void InitChangeLog(ConnectionSlot& slot);
void FreeChangeLog(DatabaseObject& database, uint8_t connection);

bool EndStatementChanges(DatabaseObject& database);
// Gives a row that the current statement has just inserted and logged its index entries now
// instead of at the statement's end, when it is the statement's only change so far. For a
// statement that reads the table no more after this row; `buffer` holds the row as stored, with
// its image state.
bool IndexInsertedRowNow(DatabaseObject& database, TableDefinition& table, uint32_t row,
                         const RowBuffer& buffer);
bool CommitCurrentTransaction(DatabaseObject& database,
                              TransactionHooks::Flush flush = TransactionHooks::Flush::kByMode);
bool CommitChangedRowsAndFlush(DatabaseObject& database);
void RollbackCurrentTransaction(DatabaseObject& database);
// The commit check pass alone (foreign keys checked at commit); nothing applied.
bool CommitCheckPass(DatabaseObject& database);
// True when the flush policy asks for a flush at this commit.
bool CommitFlushDue(const DatabaseObject& database, uint32_t now_ms);

// Foreign keys. Flags: bit 0 skip those checked at commit, bit 1 (the synchronization client)
// mark referencing rows replaced instead of reporting them, bit 2 no self-reference pass, bit 4
// a key still standing on a committed or own row of the referenced index does not count.
enum ForeignKeyCheckFlag : uint8_t {
  kSkipCheckedAtCommit = 1,
  kMarkReferencingRows = 2,
  kNoSelfReference = 4,
  kIgnoreKeptKeys = 16,
};
bool CheckForeignKeys(DatabaseObject& database, TableDefinition& table, const RowBuffer& row,
                      uint8_t flags, bool raise);
// The first row of another table whose foreign key refers to the row.
struct ReferencingRow {
  uint16_t table = 0;
  uint8_t foreign_key = 0;
  uint32_t row = 0;
};
bool FindReferencingRows(DatabaseObject& database, TableDefinition& table, const RowBuffer& row,
                         uint8_t flags, ReferencingRow* out);
// -198 with the referenced table, the foreign key and the referencing table.
void RaiseReferencingRowsExist(DatabaseObject& database, const TableDefinition& table,
                               const ReferencingRow& found);

// Rows that died while a cursor stood on them, erased at the next commit or rollback.
bool ProcessPendingRowList(DatabaseObject& database);
void AppendPendingRowEntry(DatabaseObject& database, uint16_t table, uint32_t row);
void NoteRowStateChange(DatabaseObject& database, uint16_t table, uint32_t row, uint16_t new_word,
                        uint16_t old_word);
// Erases a row, or leaves it dead on the pending list while a cursor stands on it.
bool EraseRowOrDefer(DatabaseObject& database, TableDefinition& table, uint32_t row);

// Visibility for the current connection.
bool RowVisibleToCurrent(const DatabaseObject& database, uint16_t word);

// Compares a packed row with the row's stored record (without the long-value references).
bool StoredRowMatches(TableDefinition& table, std::span<const uint8_t> packed, uint32_t row);
// The same against a row's record, when its directory entry was read already.
bool StoredRecordMatches(TableDefinition& table, std::span<const uint8_t> packed, uint32_t record);

// Rows to upload.
uint32_t CountUploadRows(DatabaseObject& database, const char* publications, uint32_t threshold);
uint32_t CountUploadRowsOfTable(DatabaseObject& database, TableDefinition& table);
uint32_t CountUploadRowsOfText(DatabaseObject& database, std::string_view text, uint32_t threshold);
bool ArticlesHaveConditions(DatabaseObject& database, const TableDefinition& table, uint64_t mask);

// The row-condition evaluator of publications, which the SQL layer registers.
class PublicationRowFilter {
 public:
  virtual ~PublicationRowFilter() = default;
  virtual bool RowSatisfies(const RowBuffer& row) = 0;
};
using PublicationRowFilterFactory = std::unique_ptr<PublicationRowFilter> (*)(
    DatabaseObject& database, const TableDefinition& table, uint64_t mask);
void SetPublicationRowFilterFactory(PublicationRowFilterFactory factory);
// The registered factory, or null (the synchronization's upload makes its evaluators with it).
PublicationRowFilterFactory InstalledPublicationRowFilterFactory();

// Upload classification of a row: 0 nothing to send, else the operation it is sent with.
uint8_t RowUploadAction(uint16_t state, uint8_t slot, bool all_sync);

}  // namespace zm
