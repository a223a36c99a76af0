/*
 * Prepares statements and carries them out. PrepareText parses and compiles the text, and Execute
 * either handles the kind directly or sends it through ExecuteSchemaChange, which demands that no
 * other statement is prepared and lets Run apply what compilation left in the object. Those
 * results are consumed by a run, so a second execution compiles the text again. ExecuteSqlFile
 * drives the same prepare, execute and drop cycle for a whole file within one schema update.
 * Failures show in the shared error state, so a false result without a pending error usually means
 * a voided statement.
 */
#include <string>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/catalog_numbers.h"
#include "zmprov/engine/catalog/publication.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/compile/schema_statement.h"
#include "zmprov/query/compile/statement_codes.h"
#include "zmprov/query/script/sql_file_reader.h"
#include "zmprov/query/script/sql_splitter.h"

namespace zm {

namespace {

constexpr size_t kMaxFileName = 512;
// A table records its publications as bits in one mask, so there can be no more publications than
// the mask has bits.
constexpr size_t kMaxPublications = kPublicationMaskBits;

// One set of hooks for the whole process, created on first use, so that installing them during
// static initialisation does not depend on the order of source files.
DsStatementHooks& Hooks() {
  static DsStatementHooks hooks;
  return hooks;
}

// Unlisted kinds count as catalog changes. A new kind that must run outside the schema bracket
// needs an entry here as well as its own case in Execute.
bool IsSchemaKind(DsKind kind) {
  switch (kind) {
    case DsKind::kQuery:
    case DsKind::kCommit:
    case DsKind::kCheckpoint:
    case DsKind::kRollback:
    case DsKind::kStartSyncDelete:
    case DsKind::kStopSyncDelete:
    case DsKind::kTruncate:
    case DsKind::kSetOption:
    case DsKind::kSynchronize:
    case DsKind::kNoOperation:
    case DsKind::kCreateUser:
    case DsKind::kDropUser:
    case DsKind::kAlterUser:
      return false;
    default:
      return true;
  }
}

}  // namespace

void SetStatementHooks(const DsStatementHooks& hooks) { Hooks() = hooks; }
const DsStatementHooks& InstalledStatementHooks() { return Hooks(); }

SchemaStatement::SchemaStatement(DatabaseObject& db, bool counts) : db_(db), counts_(counts) {}

SchemaStatement::~SchemaStatement() { Drop(); }

// Gives back the count in db_.prepared_statements exactly once, because counted_ is cleared with
// it; calling it again, or destroying the object afterwards, does not subtract a second time. The
// text is kept.
void SchemaStatement::Drop() {
  if (counted_ && db_.prepared_statements > 0) --db_.prepared_statements;
  counted_ = false;
  prepared_ = false;
  new_table_.reset();
  indexes_.clear();
  article_tables_.clear();
}

bool SchemaStatement::Prepare(std::string_view text) { return PrepareText(text, nullptr); }

bool SchemaStatement::PrepareParsed(std::string_view text, const SqlStatement& parsed) {
  return PrepareText(text, &parsed);
}

bool SchemaStatement::PrepareText(std::string_view text, const SqlStatement* parsed) {
  // Dropping first returns the count of an earlier preparation. Otherwise preparing the same
  // object twice would count it twice and block every later schema change.
  Drop();
  text_.assign(text);
  executed_ = false;
  error_position_ = 0;
  target_ = kNoTableId;
  index_number_ = 0;
  column_number_ = 0;
  column_ = ColumnDefinition{};
  sync_bits_ = 0;
  if (parsed != nullptr) {
    DsCopyParsedStatement(*parsed, parsed_);
  } else if (DsReadStatement(text_, parsed_, &error_position_) != 0) {
    return false;
  }
  // Must be set before Compile, which reads kind_ and may replace it, for example with
  // kNoOperation.
  kind_ = static_cast<DsKind>(parsed_.kind);
  try {
    Compile();
  } catch (const StatementUnwind& unwind) {
    error_position_ = unwind.position;
    // Removes half-built definitions. The statement stays unprepared and uncounted, so Execute
    // will refuse it.
    new_table_.reset();
    indexes_.clear();
    return false;
  }
  prepared_ = true;
  // Counted only once compilation has succeeded. An object created with counts off does not add
  // itself, yet ExecuteSchemaChange still expects a total of 1.
  if (counts_) {
    counted_ = true;
    ++db_.prepared_statements;
  }
  return true;
}

bool SchemaStatement::Execute() {
  if (!prepared_) {
    SetError(SqlCode::kStatementInvalid);
    return false;
  }
  // An error left over from earlier work stops the statement before it has any effect; the caller
  // has to clear it first.
  if (ErrorPending()) return false;
  switch (kind_) {
    case DsKind::kQuery:
      SetError(SqlCode::kStatementNotExecutable);
      return false;
    case DsKind::kNoOperation:
      // Returns false without setting an error. A caller that treats a voided statement as success
      // must look at Kind(), as ExecuteSqlFile does.
      return false;
    case DsKind::kCommit:
      CommitCurrentTransaction(db_);
      return !ErrorPending();
    case DsKind::kRollback:
      RollbackCurrentTransaction(db_);
      return !ErrorPending();
    case DsKind::kCheckpoint:
      db_.CheckpointConnection();
      return !ErrorPending();
    case DsKind::kStartSyncDelete:
    case DsKind::kStopSyncDelete:
      return ExecuteSyncDeleteMode();
    case DsKind::kTruncate:
      // Emptying a table is a data change that the data-change layer runs.
      SetError(SqlCode::kStatementInvalid);
      return false;
    case DsKind::kSetOption:
      return ExecuteSetOption();
    case DsKind::kSynchronize:
      return ExecuteSynchronize();
    case DsKind::kCreateUser:
    case DsKind::kAlterUser:
      return ExecuteGrantConnect();
    case DsKind::kDropUser:
      return ExecuteRevokeConnect();
    default:
      return IsSchemaKind(kind_) && ExecuteSchemaChange();
  }
}

// The mode is one bit in the current connection's slot, so it affects this connection only. The
// bit means stopped: STOP sets it and START clears it, leaving the other commit mode bits as they
// were.
bool SchemaStatement::ExecuteSyncDeleteMode() {
  ConnectionSlot* slot = db_.CurrentConnectionSlot();
  if (slot == nullptr) {
    SetError(SqlCode::kNotConnected);
    return false;
  }
  if (kind_ == DsKind::kStopSyncDelete) {
    slot->commit_mode = static_cast<uint8_t>(slot->commit_mode | kCommitStopSyncDelete);
  } else {
    slot->commit_mode = static_cast<uint8_t>(slot->commit_mode & ~kCommitStopSyncDelete);
  }
  return true;
}

bool SchemaStatement::ExecuteSynchronize() {
  const DsStatementHooks& hooks = InstalledStatementHooks();
  // Compilation has already tested the hook, but hooks can be replaced between prepare and
  // execute.
  if (hooks.synchronize == nullptr) {
    SetError(kSyncNotEnabled);
    return false;
  }
  // The hook's result shows only in the error state, which is why that is read right after the
  // call.
  hooks.synchronize(db_, parsed_.profile_name.text, parsed_.profile_text);
  return !ErrorPending();
}

bool SchemaStatement::ExecuteGrantConnect() {
  const DsStatementHooks& hooks = InstalledStatementHooks();
  if (hooks.grant_connect == nullptr) {
    SetError(SqlCode::kNotInitialised);
    return false;
  }
  // Creating and altering a user share one hook; only the mode argument tells adding a user from
  // changing a password.
  hooks.grant_connect(db_, parsed_.name_operand.text, parsed_.value,
                      kind_ == DsKind::kCreateUser ? kGrantAddUser : kGrantChangePassword);
  return !ErrorPending();
}

bool SchemaStatement::ExecuteRevokeConnect() {
  const DsStatementHooks& hooks = InstalledStatementHooks();
  if (hooks.revoke_connect == nullptr) {
    SetError(SqlCode::kNotInitialised);
    return false;
  }
  hooks.revoke_connect(db_, parsed_.name_operand.text);
  return !ErrorPending();
}

// Catalog changes run inside the schema bracket: this must be the database's only prepared
// statement, and it does not count itself while it runs.
bool SchemaStatement::ExecuteSchemaChange() {
  // What compilation resolved was used up or may be stale after a run: compile again first.
  if (executed_ && !Prepare(text_)) return false;
  // Compiling again can void the statement: a second CREATE TABLE IF NOT EXISTS finds the table
  // that the first run made.
  if (kind_ == DsKind::kNoOperation) return false;
  // The one statement allowed is this one. Others may hold table, column and index positions that
  // the change would make invalid.
  if (db_.prepared_statements != 1) {
    SetError(SqlCode::kSchemaBracketBusy);
    return false;
  }
  // The count falls to 0 for the run. When the statement is a file, a statement inside it that
  // counts itself brings the total to 1 and passes the same test.
  --db_.prepared_statements;
  bool ok = false;
  try {
    ok = Run();
  } catch (const StatementUnwind& unwind) {
    error_position_ = unwind.position;
    ok = false;
  }
  // Reached after a StatementUnwind as well, so the count balances and Drop can later take it
  // away. executed_ is set even on failure, since new_table_ or indexes_ may already have been
  // moved out.
  ++db_.prepared_statements;
  executed_ = true;
  return ok && !ErrorPending();
}

// Applies the compiled results to the database. Several cases move definitions out of the object,
// so it may run only once per compilation.
bool SchemaStatement::Run() {
  switch (kind_) {
    case DsKind::kCreateTable:
      return ExecuteCreateTable();
    case DsKind::kCreateIndex:
    case DsKind::kAddForeignKey:
    case DsKind::kAddUnique:
      if (indexes_.empty()) return false;
      return db_.CreateIndex(target_, std::move(indexes_.front())) && !ErrorPending();
    case DsKind::kDropTable:
      return db_.DropTable(target_) && !ErrorPending();
    case DsKind::kDropIndex:
    case DsKind::kDropConstraint:
      return ExecuteDropIndex(target_, index_number_);
    case DsKind::kAddColumn: {
      if (!db_.AddColumn(target_, column_) || ErrorPending()) return false;
      if (indexes_.empty()) return true;
      IndexDefinition index = std::move(indexes_.front());
      // The column was appended just now and is therefore the last one: with five columns its
      // position is 4. The index can be built only after AddColumn has made the column exist.
      index.key_columns = {static_cast<uint16_t>(db_.Table(target_)->columns.size() - 1)};
      return db_.CreateIndex(target_, std::move(index)) && !ErrorPending();
    }
    case DsKind::kAlterColumn:
      // The column is changed first, so a queued unique index is built over its new definition.
      if (!db_.AlterColumn(target_, column_number_, column_) || ErrorPending()) return false;
      if (indexes_.empty()) return true;
      return db_.CreateIndex(target_, std::move(indexes_.front())) && !ErrorPending();
    case DsKind::kDropColumn:
      return db_.DropColumn(target_, column_number_) && !ErrorPending();
    case DsKind::kRenameTable:
      return db_.AlterTableNameAndSync(target_, parsed_.new_name.text, sync_bits_) &&
             !ErrorPending();
    case DsKind::kRenameColumn:
      return db_.RenameColumn(target_, column_number_, parsed_.new_name.text) && !ErrorPending();
    case DsKind::kRenameConstraint:
      return db_.RenameIndex(target_, index_number_, parsed_.new_name.text) && !ErrorPending();
    case DsKind::kAlterSynchronize:
      return db_.AlterTableSync(target_, sync_bits_) && !ErrorPending();
    case DsKind::kCreatePublication:
      return ExecuteCreatePublication();
    case DsKind::kRenamePublication:
    case DsKind::kAddArticle:
    case DsKind::kAlterArticle:
    case DsKind::kDropArticle:
      return ExecutePublicationChange();
    case DsKind::kDropPublication:
      return ExecuteDropPublications();
    case DsKind::kCreateSyncProfile:
    case DsKind::kDropSyncProfile:
    case DsKind::kMergeSyncProfile:
    case DsKind::kReplaceSyncProfile:
      return ExecuteSyncProfile();
    case DsKind::kSchemaFromFile:
      return ExecuteSqlFile();
    default:
      return false;
  }
}

bool SchemaStatement::ExecuteCreateTable() {
  // The definition is moved into the catalog below, which leaves the pointer null afterwards.
  if (new_table_ == nullptr) return false;
  if (parsed_.has_sync_type) {
    // An explicit clause wins over the mode taken from the name's ending; the flags outside the
    // synchronization bits are kept.
    new_table_->flags =
        static_cast<uint8_t>((new_table_->flags & ~kTableSyncBits) | parsed_.sync_type);
  }
  return db_.CreateTable(std::move(new_table_)) && !ErrorPending();
}

// Drops one index by position, and for a unique one also the foreign keys that refer to it. n is a
// working copy that is adjusted while indexes of the same table disappear.
bool SchemaStatement::ExecuteDropIndex(uint16_t table, uint8_t n) {
  TableDefinition* t = db_.Table(table);
  if (t == nullptr || n >= t->indexes.size()) return false;
  if (t->indexes[n].IsUnique() || (t->indexes[n].flags & kIndexUniqueKey) != 0) {
    // Foreign keys that rest on the index go first, one at a time.
    for (;;) {
      // DropIndex changes referencing_keys, so the scan cannot go on after a drop. The table is
      // fetched again and the scan starts over until a full pass finds nothing to drop.
      t = db_.Table(table);
      bool dropped = false;
      for (const ForeignKeyRef& ref : t->referencing_keys) {
        const TableDefinition* child = db_.Table(ref.table_id);
        if (child == nullptr || ref.index >= child->indexes.size()) continue;
        if (child->indexes[ref.index].referenced_index != n) continue;
        if (!db_.DropIndex(ref.table_id, ref.index) || ErrorPending()) return false;
        // A foreign key of the table itself that stood before the index moved it down.
        if (ref.table_id == table && ref.index < n) --n;
        dropped = true;
        break;
      }
      if (!dropped) break;
    }
  }
  return db_.DropIndex(table, n) && !ErrorPending();
}

// Publications.

bool SchemaStatement::ExecuteCreatePublication() {
  // Once this has succeeded, all paths below reach CommitCatalogChange, including those that set
  // an error. The result is still false then, because the error remains pending.
  if (!db_.BeginCatalogChange()) return false;
  const std::string& name = parsed_.publication.text;
  if (db_.publications.size() >= kMaxPublications) {
    SetErrorStr(SqlCode::kTooManyPublications, name.c_str());
  } else {
    Publication p = InitPublication(db_, name);
    for (size_t i = 0; i < parsed_.articles.size() && !ErrorPending(); ++i) {
      // article_tables_ runs parallel to parsed_.articles, so index i gives the table that
      // compilation resolved for article i.
      const TableDefinition& t = *db_.Table(article_tables_[i]);
      if ((t.flags & kTableNoSync) != 0) {
        SetErrorStr2(SqlCode::kArticleInOtherPublication, t.name.c_str(), name.c_str());
        break;
      }
      Article a;
      a.table_number = t.number;
      a.has_condition = parsed_.articles[i].has_condition;
      a.condition = parsed_.articles[i].condition;
      p.articles.push_back(std::move(a));
    }
    if (!ErrorPending()) StorePublicationRecord(db_, p);
  }
  return db_.CommitCatalogChange() && !ErrorPending();
}

bool SchemaStatement::ExecutePublicationChange() {
  if (!db_.BeginCatalogChange()) return false;
  const int found = db_.FindPublication(parsed_.publication.text);
  if (found < 0) {
    SetErrorStr(SqlCode::kPublicationNotFound, parsed_.publication.text.c_str());
    db_.CommitCatalogChange();
    return false;
  }
  // A copy is edited and stored as a whole, so an error on the way leaves the publication in
  // memory as it was.
  Publication p = db_.publications[static_cast<size_t>(found)];
  if (kind_ == DsKind::kRenamePublication) {
    p.name = parsed_.new_name.text;
  } else {
    const DsSqlArticle& article = parsed_.articles.front();
    const TableDefinition& t = *db_.Table(article_tables_.front());
    if (kind_ == DsKind::kAddArticle) {
      if ((t.flags & kTableNoSync) != 0) {
        SetErrorStr2(SqlCode::kArticleInOtherPublication, t.name.c_str(), p.name.c_str());
      } else {
        Article a;
        a.table_number = t.number;
        a.has_condition = article.has_condition;
        a.condition = article.condition;
        p.articles.push_back(std::move(a));
      }
    } else {
      for (Article& a : p.articles) {
        if (a.table_number != t.number) continue;
        if (kind_ == DsKind::kAlterArticle) {
          a.has_condition = article.has_condition;
          a.condition = article.condition;
        } else {
          // Dropping marks the article by resetting it, and the erase below removes the entries
          // whose table number is 0. This relies on real tables having non-zero numbers; for ALTER
          // the erase then finds nothing.
          a = Article{};
        }
        break;
      }
      std::erase_if(p.articles, [](const Article& a) { return a.table_number == 0; });
    }
  }
  if (!ErrorPending()) StorePublicationRecord(db_, p);
  return db_.CommitCatalogChange() && !ErrorPending();
}

bool SchemaStatement::ExecuteDropPublications() {
  if (!db_.BeginCatalogChange()) return false;
  for (const DsSqlName& name : parsed_.publication_names) {
    const int found = db_.FindPublication(name.text);
    if (found < 0) continue;
    // The catalog row is keyed by the publication's number written as decimal text, so number 3 is
    // deleted under the key 3.
    DeleteCatalogRow(db_, kTypePublication,
                     std::to_string(db_.publications[static_cast<size_t>(found)].number));
    if (ErrorPending()) break;
  }
  return db_.CommitCatalogChange() && !ErrorPending();
}

// Profiles and options.

bool SchemaStatement::ExecuteSyncProfile() {
  const std::string& name = parsed_.profile_name.text;
  const std::string& text = parsed_.profile_text;
  bool ok = false;
  switch (kind_) {
    case DsKind::kCreateSyncProfile:
      ok = CreateSyncProfile(db_, name, text);
      break;
    case DsKind::kDropSyncProfile:
      ok = DropSyncProfile(db_, name);
      break;
    case DsKind::kMergeSyncProfile:
      ok = MergeSyncProfile(db_, name, text);
      break;
    default:
      // Of the kinds that Run sends here, only kReplaceSyncProfile is left for this branch.
      ok = AlterSyncProfile(db_, name, text);
      break;
  }
  // The statement is ended and the current transaction committed at once, so the profile change is
  // permanent when this returns true. Earlier uncommitted work of that transaction is committed
  // along with it.
  if (!ok || !db_.EndStatement() || ErrorPending()) return false;
  return CommitCurrentTransaction(db_) && !ErrorPending();
}

bool SchemaStatement::ExecuteSetOption() {
  const std::string& name = parsed_.name_operand.text;
  const int id = db_.FindDatabaseOptionByName(name.c_str(), name.size());
  // An id of 0 or below means the name is unknown, but an error raised by the lookup itself is
  // kept in preference.
  if (id <= 0 || ErrorPending()) {
    if (!ErrorPending()) SetErrorStr(SqlCode::kUnknownOption, name.c_str());
    return false;
  }
  db_.SetDatabaseOption(id, parsed_.value.c_str(), parsed_.value.size());
  return !ErrorPending();
}

// A file of statements as one schema change.

bool SchemaStatement::ExecuteSqlFile() {
  // The qualification is needed: inside the class the member without parameters hides the free
  // function of the same name.
  return zm::ExecuteSqlFile(db_, parsed_.name_operand.text);
}

bool ExecuteSqlFile(DatabaseObject& db, const std::string& path) {
  // An embedded null character would cut the path short wherever it is used as a C string. A
  // length of exactly 512 is still accepted.
  if (path.size() > kMaxFileName || path.find('\0') != std::string::npos) {
    SetErrorStr(SqlCode::kBadArgument, path.c_str());
    return false;
  }
  // One schema update at a time: a file may not start another inside its own.
  if (db.schema_update_mode != SchemaUpdateMode::kNone) {
    SetError(SqlCode::kSchemaChangeWithCursors);
    return false;
  }
  ZMFileReader reader;
  if (!reader.Open(path)) return false;
  DsSqlSplitter splitter(reader);
  // The first statement is read before the schema update begins. A file without statements returns
  // true, and a read error returns false, both with the database untouched.
  const char* text = splitter.Next();
  if (text == nullptr) return !ErrorPending();
  bool finished = false;
  if (!db.BeginSchemaUpdate()) return false;
  {
    // The block ends the statement's life before FinishSchemaUpdate is called, so its preparation
    // is no longer counted by then.
    SchemaStatement statement(db);
    for (; text != nullptr; text = splitter.Next()) {
      if (!statement.Prepare(text)) break;
      if (statement.Kind() == DsKind::kQuery) {
        statement.Drop();
        SetError(SqlCode::kStatementNotExecutable);
        break;
      }
      // Read before Execute, whose false result is ambiguous. A voided statement, such as DROP
      // TABLE IF EXISTS on a missing table, must not stop the file.
      const bool voided = statement.Kind() == DsKind::kNoOperation;
      const bool ran = statement.Execute();
      statement.Drop();
      if (!ran && !voided) break;
      if (ErrorPending()) break;
    }
    // A break leaves text non-null, so this holds only when the splitter ran out of statements
    // without an error of its own.
    finished = text == nullptr && splitter.Status() == 0 && !ErrorPending();
  }
  if (finished) {
    db.FinishSchemaUpdate();
    if (!ErrorPending()) return true;
  } else if (db.schema_update_mode != SchemaUpdateMode::kNone) {
    db.FreeOldPublications();
    // The mode is kept both in the database object and in its storage, and both are reset.
    // Otherwise the test at the top would refuse later files.
    db.schema_update_mode = SchemaUpdateMode::kNone;
    db.Storage().SetSchemaUpdateMode(static_cast<uint8_t>(SchemaUpdateMode::kNone));
  }
  // The old schema is gone and the new one is incomplete: the database must be restarted.
  if (!ErrorPending()) SetError(SqlCode::kDatabaseFailing);
  MarkDatabaseFailed();
  return false;
}

}  // namespace zm
