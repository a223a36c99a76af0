/*
 * Compiles a parsed schema or synchronization statement: it checks the names the statement uses
 * against the current catalog and leaves the resolved results in the SchemaStatement for execution
 * to apply. Compile picks the path by kind_; most table statements resolve target_ first, then a
 * check or compile method fills new_table_, indexes_, column_, the index and column numbers,
 * sync_bits_ or article_tables_. A failed check goes through Raise, which throws a StatementUnwind
 * that the prepare step catches. A false result from an index helper is not an error: it means IF
 * NOT EXISTS has voided the statement.
 */
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/catalog_numbers.h"
#include "zmprov/engine/catalog/publication.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/schema/column_check.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/engine/value/index_key.h"
#include "zmprov/query/compile/schema_statement.h"
#include "zmprov/query/compile/statement_codes.h"

namespace zm {

namespace {

// These parser values are bits: a primary key (3) is the unique bit (1) and the unique-key bit (2)
// together. Testing flags & kParsedPrimary for non-zero would also accept a plain unique index, so
// the masked value has to be compared with 3.
constexpr uint8_t kParsedUnique = 1;
constexpr uint8_t kParsedUniqueKey = 2;
constexpr uint8_t kParsedPrimary = 3;
constexpr uint8_t kParsedForeignKey = 4;
// Bits of alter_nullability. With neither set the column keeps its nullability, a third state that
// a bool could not express.
constexpr uint8_t kAskNull = 1;
constexpr uint8_t kAskNotNull = 2;
constexpr size_t kGeneratedSuffixDigits = 3;
// An exclusive limit, measured after leading white space is removed: 2047 characters pass, 2048
// are refused.
constexpr size_t kMaxRowCondition = 2048;
constexpr char kLongParam[] = "LONG";

struct SyncSuffix {
  const char* text;
  uint8_t bits;
};
// None of these endings is the tail of another, so at most one can match a name and the order of
// entries does not matter. Adding an ending that overlaps one of them would make the order
// significant, because the first match wins.
constexpr SyncSuffix kSyncSuffixes[] = {
    {"nosync", kTableNoSync}, {"allsync", kTableAllSync}, {"download_only", kTableDownloadOnly}};

// The synchronization bits a table name's ending asks for, or none.
std::optional<uint8_t> SyncBitsOfName(std::string_view name) {
  for (const SyncSuffix& s : kSyncSuffixes) {
    const std::string_view suffix(s.text);
    // The size test comes first because a shorter name would make the subtraction wrap and substr
    // throw. For orders_nosync, 13 characters, the last 6 are taken from offset 7. A name that
    // consists of nothing but the ending matches too.
    if (name.size() >= suffix.size() &&
        CatalogNamesEqual(name.substr(name.size() - suffix.size()), suffix)) {
      return s.bits;
    }
  }
  return std::nullopt;
}

bool IsDefaultPublication(std::string_view name) {
  return CatalogNamesEqual(name, kDefaultPublicationName);
}

// Returns the zero-based position, which is what key_columns and column_number_ hold, and -1 when
// the name is absent. It is not the column's id, which CompileColumns starts at 1.
int ColumnIndex(const std::vector<ColumnDefinition>& columns, std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (CatalogNamesEqual(columns[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

int IndexByName(const std::vector<IndexDefinition>& indexes, std::string_view name) {
  for (size_t i = 0; i < indexes.size(); ++i) {
    if (CatalogNamesEqual(indexes[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Carries the foreign-key, check-on-commit and nullable bits over unchanged and translates the two
// unique bits, but only when the index is not a foreign key. Parsed 1 gives kIndexUnique alone,
// while parsed 3 gives kIndexUnique and kIndexUniqueKey. The difference matters later: only an
// index with kIndexUniqueKey can be the target of a foreign key.
uint16_t EngineIndexFlags(uint8_t parsed) {
  uint16_t flags = parsed & (kIndexForeignKey | kIndexCheckOnCommit | kIndexNullableForeignKey);
  if ((parsed & kParsedForeignKey) == 0) {
    if ((parsed & kParsedUnique) != 0) flags |= kIndexUnique;
    if ((parsed & kParsedUniqueKey) != 0) flags |= kIndexUniqueKey;
  }
  return flags;
}

}  // namespace

// Does not return, so callers use the value they have just tested without an else branch. An error
// that is already pending is kept, since it was set closer to the cause, but the position and the
// unwind still come from this call. An empty first parameter selects the form without parameters
// unless two is set.
void SchemaStatement::Raise(SqlCode code, uint32_t position, std::string_view first,
                            std::string_view second, bool two) {
  if (!ErrorPending()) {
    if (two) {
      SetErrorWithParams(code, "SS", {ErrorParam(first), ErrorParam(second)});
    } else if (!first.empty()) {
      SetErrorWithParams(code, "S", {ErrorParam(first)});
    } else {
      SetError(code);
    }
  }
  error_position_ = position;
  throw StatementUnwind{static_cast<int32_t>(code), position};
}

// During CREATE TABLE the table is not in the catalog yet and is reached through new_table_. For
// other statements target_ must already be resolved, because the catalog entry is dereferenced
// without a check.
TableDefinition& SchemaStatement::TargetTable() {
  return new_table_ != nullptr ? *new_table_ : *db_.Table(target_);
}

// A table that is not a user table is reported as not found, just like an unknown name. On success
// target_ is set as well, and both the later checks and execution work from it.
TableDefinition& SchemaStatement::ResolveTarget() {
  const uint16_t id = db_.LookupTableId(parsed_.table.text);
  if (id == kNoTableId || !IsUserTableId(id)) {
    Raise(SqlCode::kTableNotFound, parsed_.table.position, parsed_.table.text);
  }
  target_ = id;
  return *db_.Table(id);
}

// Dispatches on kind_, which the checks may change along the way: CREATE OR REPLACE of a profile
// becomes one of the two plain kinds, and a voided statement becomes kNoOperation. Code that runs
// after a check must therefore read kind_ again.
void SchemaStatement::Compile() {
  switch (kind_) {
    case DsKind::kCreateTable:
      CheckNewTable();
      // When the table already exists under IF NOT EXISTS, CheckNewTable returns before it creates
      // new_table_, and CompileColumns would dereference a null pointer.
      if (kind_ == DsKind::kNoOperation) return;
      CompileColumns();
      CompileTableConstraints();
      return;
    case DsKind::kCreateIndex:
      CompileCreateIndex();
      return;
    case DsKind::kCreatePublication:
      CheckNewPublication();
      return;
    case DsKind::kDropTable:
      CheckDropTable();
      return;
    case DsKind::kDropIndex:
      CheckDropIndex();
      return;
    case DsKind::kDropPublication:
      CheckDropPublications();
      return;
    case DsKind::kAddColumn:
      ResolveTarget();
      CheckNewColumn();
      return;
    case DsKind::kAddForeignKey:
      ResolveTarget();
      CompileForeignKey(*parsed_.index);
      return;
    case DsKind::kAddUnique:
      ResolveTarget();
      CompileUniqueKey(*parsed_.index, false);
      return;
    case DsKind::kAlterColumn:
      ResolveTarget();
      CompileAlterColumn();
      return;
    case DsKind::kDropColumn:
      ResolveTarget();
      CheckDropColumn();
      return;
    case DsKind::kDropConstraint:
      ResolveTarget();
      CheckConstraint(false);
      return;
    case DsKind::kRenameTable:
      ResolveTarget();
      CheckRenameTable();
      return;
    case DsKind::kRenameColumn:
      ResolveTarget();
      CheckRenameColumn();
      return;
    case DsKind::kRenameConstraint:
      ResolveTarget();
      CheckConstraint(true);
      return;
    case DsKind::kRenamePublication:
      CheckRenamePublication();
      return;
    case DsKind::kAddArticle:
    case DsKind::kAlterArticle:
    case DsKind::kDropArticle:
      CheckAlterPublication();
      return;
    case DsKind::kTruncate:
      ResolveTarget();
      return;
    case DsKind::kCreateSyncProfile:
    case DsKind::kDropSyncProfile:
    case DsKind::kSynchronize:
    case DsKind::kMergeSyncProfile:
    case DsKind::kReplaceSyncProfile:
    case DsKind::kCreateOrReplaceSyncProfile:
      CheckSyncProfile();
      return;
    case DsKind::kAlterSynchronize: {
      TableDefinition& t = ResolveTarget();
      sync_bits_ = parsed_.sync_type;
      const uint8_t current = t.flags & kTableSyncBits;
      // Asking for the mode the table already has skips the checks, so rows awaiting upload do not
      // block a statement that changes nothing.
      if (sync_bits_ != current) CheckSyncChange(sync_bits_, current);
      return;
    }
    case DsKind::kQuery:
      // A query prepares; executing it gives the warning that it cannot be executed.
      return;
    case DsKind::kInsertSelect:
    case DsKind::kInsertValues:
    case DsKind::kUpdate:
    case DsKind::kDelete:
    case DsKind::kRowFilter:
    case DsKind::kLoadTable:
      // Queries and data changes are compiled by the query layer, not by this one.
      Raise(SqlCode::kStatementInvalid, 0);
    // Transaction control, options, users and statement files arrive here. They have no catalog
    // names to resolve at this stage, so preparing them succeeds without further checks.
    default:
      return;
  }
}

// CREATE TABLE.

void SchemaStatement::CheckNewTable() {
  // Unlike ResolveTarget, this accepts an id of whatever kind, so a new table cannot take the name
  // of a table outside the user range either.
  if (db_.LookupTableId(parsed_.table.text) != kNoTableId) {
    if (parsed_.if_not_exists) {
      Void();
      return;
    }
    Raise(kNameInUse, parsed_.table.position, parsed_.table.text);
  }
  new_table_ = std::make_unique<TableDefinition>();
  new_table_->name = parsed_.table.text;
  new_table_->number = NewTableNumber(db_);
  // The ending of the name sets the initial synchronization mode. An explicit clause in the
  // statement replaces it when the table is created.
  new_table_->flags = SyncBitsOfName(parsed_.table.text).value_or(0);
}

ColumnDefinition SchemaStatement::ColumnOf(const DsSqlColumn& def) const {
  ColumnDefinition c;
  c.name = def.name.text;
  c.type_byte = def.type;
  c.width = def.width;
  c.default_kind = static_cast<DefaultKind>(def.default_kind);
  c.default_text = def.default_text;
  return c;
}

void SchemaStatement::CompileColumns() {
  TableDefinition& t = *new_table_;
  for (const DsSqlColumn& def : parsed_.columns) {
    ColumnDefinition c = ColumnOf(def);
    // The column is checked before it is appended, so the check sees just the columns that precede
    // it. If the check left an error pending, Raise keeps that one; the syntax error is the
    // fallback.
    if (!CheckTableColumn(t, c, kNoColumn)) Raise(SqlCode::kSyntaxError, def.name.position);
    if (IsLongType(c.Type())) ++t.long_columns;
    if (c.Type() == SqlType::kGeometry) ++t.spatial_columns;
    // Ids start at 1 and follow the order of declaration, so the column at position 0 gets id 1.
    c.id = static_cast<uint16_t>(t.columns.size() + 1);
    t.columns.push_back(std::move(c));
  }
}

void SchemaStatement::CompileTableConstraints() {
  const DsSqlIndex* primary = nullptr;
  for (const DsSqlIndex& def : parsed_.constraints) {
    if ((def.flags & kParsedPrimary) == kParsedPrimary && (def.flags & kParsedForeignKey) == 0) {
      primary = &def;
    }
  }
  // The primary key is compiled before the other constraints, wherever it stands in the statement,
  // because position 0 in indexes is taken to be the primary key elsewhere: a foreign key without
  // a column list uses it, and the drop and rename checks refuse to touch it.
  if (primary == nullptr) Raise(SqlCode::kNoPrimaryKey, parsed_.table.position, parsed_.table.text);
  CompileUniqueKey(*primary, true);
  for (const DsSqlIndex& def : parsed_.constraints) {
    // The comparison is by address, which skips exactly the element compiled above. The rest keep
    // their written order, and a foreign key on the new table itself can match only a key that has
    // been compiled before it.
    if (&def == primary) continue;
    if ((def.flags & kParsedForeignKey) != 0) {
      CompileForeignKey(def);
    } else {
      CompileUniqueKey(def, true);
    }
  }
}

// Indexes.

IndexDefinition SchemaStatement::FillIndex(const DsSqlIndex& def, uint8_t number) {
  // The number is the position the index will take in the table's list, so callers pass the
  // current size. Without a hash size in the statement the database's maximum applies.
  IndexDefinition index;
  index.number = number;
  index.flags = EngineIndexFlags(def.flags);
  index.hash_size = def.hash_size.value_or(db_.max_hash_size);
  // User table ids run from 0 to UserTableCount() - 1, so the count is the next free id: with five
  // tables the new one is numbered 5.
  index.table_id = new_table_ != nullptr ? db_.UserTableCount() : target_;
  return index;
}

// Settles the index name. A written name must be unused in the table; without one, the table's
// name is tried first and then the same name with a running number. For a table orders that
// already has orders and orders000, the result is orders001. Returns false only when IF NOT EXISTS
// voids the statement, and the caller must then stop without storing the index.
bool SchemaStatement::CompileIndexName(IndexDefinition& index, const DsSqlIndex& def,
                                       const std::vector<IndexDefinition>& existing) {
  const bool given = def.name.given && !def.name.text.empty();
  const std::string base = given ? def.name.text : TargetTable().name;
  std::string name = base;
  uint32_t counter = 0;
  while (IndexByName(existing, name) >= 0) {
    if (given) {
      // This test stands before the IF NOT EXISTS test, so a repeated foreign key name is an error
      // even with that clause.
      if ((def.flags & kParsedForeignKey) != 0) {
        const std::string& table = TargetTable().name;
        Raise(SqlCode::kForeignKeyNameUsed, def.name.position, name, table, true);
      }
      if (parsed_.if_not_exists) {
        Void();
        return false;
      }
      Raise(SqlCode::kDuplicateIndexName, def.name.position, name);
    }
    std::string digits = std::to_string(counter++);
    // Pads to at least three digits, so 7 becomes 007. From 1000 on the number is simply longer,
    // and the search goes on until a free name turns up.
    if (digits.size() < kGeneratedSuffixDigits) {
      digits.insert(0, kGeneratedSuffixDigits - digits.size(), '0');
    }
    name = base + digits;
  }
  index.name = name;
  return true;
}

// Translates key column names to positions and applies the type rules. Here unique means a unique
// or primary key constraint; foreign keys and CREATE INDEX pass false and may use nullable
// columns. With creating set, columns must belong to the table under construction, because the
// method modifies them.
void SchemaStatement::CompileKeyColumns(IndexDefinition& index, const DsSqlIndex& def, bool unique,
                                        bool creating, std::vector<ColumnDefinition>& columns) {
  for (const DsSqlKey& key : def.columns) {
    const int n = ColumnIndex(columns, key.name);
    if (n < 0) Raise(SqlCode::kColumnNotFound, def.position, key.name);
    ColumnDefinition& c = columns[static_cast<size_t>(n)];
    if (IsLongType(c.Type())) Raise(SqlCode::kIndexOnLongColumn, def.position, kLongParam);
    if (unique && c.Type() == SqlType::kGeometry) {
      Raise(SqlCode::kUniqueSpatialKey, def.position, c.name);
    }
    // In an existing table the column may already hold nulls, so a nullable column is refused. In
    // a new table the next step makes it NOT NULL instead.
    if (unique && !creating && c.Nullable()) {
      Raise(SqlCode::kColumnNotNullable, def.position, c.name);
    }
    if (unique && creating) c.type_byte = static_cast<uint8_t>(c.type_byte & ~kColumnNullableBit);
    // The column position and the direction share one 16-bit value: a descending key on the third
    // column is 2 with kKeyDescendingBit added. Readers must mask with kKeyColumnMask before using
    // it as a position.
    index.key_columns.push_back(
        static_cast<uint16_t>(n | (key.descending ? kKeyDescendingBit : 0)));
  }
}

// Used for PRIMARY KEY and UNIQUE in CREATE TABLE with creating true, and for ALTER TABLE ADD
// UNIQUE with creating false. The first stores the index in the new table; the second only queues
// it in indexes_, so the catalog stays unchanged until the statement is executed.
bool SchemaStatement::CompileUniqueKey(const DsSqlIndex& def, bool creating) {
  const std::vector<IndexDefinition>& existing = TargetTable().indexes;
  IndexDefinition index = FillIndex(def, static_cast<uint8_t>(existing.size()));
  if (!CompileIndexName(index, def, existing)) return false;
  std::vector<ColumnDefinition>& columns = TargetTable().columns;
  if (new_table_ != nullptr) {
    CompileKeyColumns(index, def, true, creating, columns);
    // Index ids start at 1 while index numbers start at 0, so the primary key has number 0 and id
    // 1.
    index.id = static_cast<uint16_t>(new_table_->indexes.size() + 1);
    new_table_->indexes.push_back(std::move(index));
  } else {
    CompileKeyColumns(index, def, true, creating, columns);
    indexes_.push_back(std::move(index));
  }
  return true;
}

// Builds the foreign key in two steps: it turns the child columns into positions, then searches
// the parent for a unique key over the referenced columns. The result records that key by position
// and also by table number and index id.
bool SchemaStatement::CompileForeignKey(const DsSqlIndex& def) {
  const std::vector<IndexDefinition>& existing = TargetTable().indexes;
  IndexDefinition index = FillIndex(def, static_cast<uint8_t>(existing.size()));
  if (!CompileIndexName(index, def, existing)) return false;

  const TableDefinition* parent = nullptr;
  uint16_t parent_id = kNoTableId;
  // A table may refer to itself while it is being created. The catalog does not know it yet, so
  // the lookup below would fail, and its future id is used instead.
  if (new_table_ != nullptr && CatalogNamesEqual(def.referenced_table.text, new_table_->name)) {
    parent = new_table_.get();
    parent_id = db_.UserTableCount();
  } else {
    parent_id = db_.LookupTableId(def.referenced_table.text);
    if (parent_id == kNoTableId || !IsUserTableId(parent_id)) {
      Raise(SqlCode::kTableNotFound, def.referenced_table.position, def.referenced_table.text);
    }
    parent = db_.Table(parent_id);
  }
  std::vector<ColumnDefinition>& columns = TargetTable().columns;
  CompileKeyColumns(index, def, false, new_table_ != nullptr, columns);

  // The referenced columns; without a list, those of the parent's primary key.
  std::vector<uint16_t> referenced;
  // The primary key's entries may carry the descending bit, which is masked off so that the list
  // holds bare positions. A parent without indexes leaves the list empty, and the search below
  // then ends in kNoMatchingUniqueKey.
  if (def.referenced_columns.empty()) {
    if (!parent->indexes.empty()) {
      for (uint16_t k : parent->indexes[0].key_columns) {
        referenced.push_back(static_cast<uint16_t>(k & kKeyColumnMask));
      }
    }
  } else {
    for (const DsSqlKey& key : def.referenced_columns) {
      const int n = ColumnIndex(parent->columns, key.name);
      if (n < 0) Raise(SqlCode::kColumnNotFound, def.position, key.name);
      referenced.push_back(static_cast<uint16_t>(n));
    }
  }
  if (referenced.size() != index.key_columns.size()) {
    Raise(SqlCode::kNoMatchingUniqueKey, def.position);
  }
  int found = -1;
  for (size_t i = 0; i < parent->indexes.size() && found < 0; ++i) {
    const IndexDefinition& p = parent->indexes[i];
    // A plain unique index does not qualify; the parent needs a unique key constraint or its
    // primary key.
    if ((p.flags & kIndexUniqueKey) == 0 || p.key_columns.size() != referenced.size()) continue;
    bool match = true;
    for (size_t k = 0; k < referenced.size() && match; ++k) {
      const uint16_t pc = static_cast<uint16_t>(p.key_columns[k] & kKeyColumnMask);
      const ColumnDefinition& a = parent->columns[pc];
      const ColumnDefinition& b = columns[index.key_columns[k] & kKeyColumnMask];
      // Columns must agree pair by pair in position, type and width. Order counts: a parent key
      // over (a, b) is not matched by a reference to (b, a), even though the set of columns is the
      // same.
      match = pc == referenced[k] && a.Type() == b.Type() && a.width == b.width;
    }
    if (match) found = static_cast<int>(i);
  }
  if (found < 0) Raise(SqlCode::kNoMatchingUniqueKey, def.position);
  index.referenced_table = parent_id;
  index.referenced_index = static_cast<uint8_t>(found);
  index.referenced_table_number = parent->number;
  // For a self-reference this reads an id assigned when the matched key was appended to
  // new_table_.
  index.referenced_index_id = parent->indexes[static_cast<size_t>(found)].id;
  if (new_table_ != nullptr) {
    index.id = static_cast<uint16_t>(new_table_->indexes.size() + 1);
    new_table_->indexes.push_back(std::move(index));
  } else {
    indexes_.push_back(std::move(index));
  }
  return true;
}

void SchemaStatement::CompileCreateIndex() {
  const DsSqlIndex& def = *parsed_.index;
  // The parser puts the table of CREATE INDEX inside the index definition, while ResolveTarget
  // reads parsed_.table. Without this copy it would look up the wrong name and report the wrong
  // position.
  parsed_.table = def.table;
  TableDefinition& t = ResolveTarget();
  IndexDefinition index = FillIndex(def, static_cast<uint8_t>(t.indexes.size()));
  if (!CompileIndexName(index, def, t.indexes)) return;
  CompileKeyColumns(index, def, false, false, t.columns);
  indexes_.push_back(std::move(index));
}

// DROP.

void SchemaStatement::CheckDropTable() {
  const uint16_t id = db_.LookupTableId(parsed_.table.text);
  if (id == kNoTableId || !IsUserTableId(id)) {
    if (parsed_.if_exists) {
      Void();
      return;
    }
    Raise(SqlCode::kTableNotFound, parsed_.table.position, parsed_.table.text);
  }
  target_ = id;
  const TableDefinition& t = *db_.Table(id);
  if ((t.publication_mask & kAllPublicationsMask) != 0) {
    Raise(SqlCode::kTableInPublication, parsed_.table.position, t.name);
  }
  for (const ForeignKeyRef& ref : t.referencing_keys) {
    // A foreign key from the table to itself disappears with it and does not block the drop. One
    // from another table would be left pointing at nothing.
    if (ref.table_id != id) Raise(kTableReferencedByForeignKey, parsed_.table.position);
  }
}

// With a table name only that table is searched. Without one, all user tables are, and the name
// must occur in just one of them. The result is target_ together with index_number_, a pair that
// ExecuteDropIndex needs as a whole.
void SchemaStatement::CheckDropIndex() {
  const DsSqlIndex& def = *parsed_.index;
  int found = -1;
  uint16_t table = kNoTableId;
  if (def.table.given) {
    table = db_.LookupTableId(def.table.text);
    if (table == kNoTableId || !IsUserTableId(table)) {
      if (parsed_.if_exists) {
        Void();
        return;
      }
      Raise(SqlCode::kTableNotFound, def.table.position, def.table.text);
    }
    found = IndexByName(db_.Table(table)->indexes, def.name.text);
  } else {
    for (uint16_t id = 0; id < db_.UserTableCount(); ++id) {
      const int n = IndexByName(db_.Table(id)->indexes, def.name.text);
      if (n < 0) continue;
      // IF EXISTS does not help here: the name exists, but which index is meant cannot be told.
      if (found >= 0) Raise(SqlCode::kAmbiguousIndexName, def.name.position, def.name.text);
      found = n;
      table = id;
    }
  }
  // Position 0 is the primary key. The test covers both ways of searching, and -1 passes on to the
  // not-found handling below.
  if (found == 0) Raise(kPrimaryKeyNotDroppable, def.name.position, def.name.text);
  if (found < 0) {
    if (parsed_.if_exists) {
      Void();
      return;
    }
    Raise(SqlCode::kIndexNotFound, def.name.position, def.name.text);
  }
  target_ = table;
  index_number_ = static_cast<uint8_t>(found);
}

void SchemaStatement::CheckDropPublications() {
  for (const DsSqlName& name : parsed_.publication_names) {
    if (IsDefaultPublication(name.text)) {
      Raise(SqlCode::kSystemTableNotChangeable, name.position, name.text);
    }
    if (db_.FindPublication(name.text) < 0) {
      if (parsed_.if_exists) {
        Void();
        return;
      }
      Raise(SqlCode::kPublicationNotFound, name.position, name.text);
    }
  }
}

// ALTER TABLE.

void SchemaStatement::CheckNewColumn() {
  TableDefinition& t = *db_.Table(target_);
  const DsSqlColumn& def = parsed_.columns.front();
  if (ColumnIndex(t.columns, def.name.text) >= 0) {
    Raise(SqlCode::kDuplicateColumnName, def.name.position, def.name.text);
  }
  column_ = ColumnOf(def);
  if (parsed_.index.has_value()) {
    // An inline UNIQUE: a one-column unique key over the new column, made once it exists.
    if (IsLongType(column_.Type())) Raise(SqlCode::kLongTypeNotAllowed, def.name.position);
    IndexDefinition index = FillIndex(*parsed_.index, static_cast<uint8_t>(t.indexes.size()));
    if (!CompileIndexName(index, *parsed_.index, t.indexes)) return;
    // The new column will be appended, so its position is the present number of columns: 4 in a
    // table that now has positions 0 to 3. Execution sets the position again from the table as it
    // stands after the column was added.
    index.key_columns.push_back(static_cast<uint16_t>(t.columns.size()));
    indexes_.push_back(std::move(index));
  }
}

// Works on a copy of the column and leaves the result in column_, so a refused change does not
// touch the catalog. Type, nullability, default and an inline UNIQUE are independent parts; a part
// the statement does not mention keeps its old value.
void SchemaStatement::CompileAlterColumn() {
  TableDefinition& t = *db_.Table(target_);
  const DsSqlColumn& def = parsed_.columns.front();
  const int n = ColumnIndex(t.columns, def.name.text);
  if (n < 0) Raise(SqlCode::kColumnNotFound, def.name.position, def.name.text);
  column_number_ = static_cast<uint16_t>(n);
  const ColumnDefinition& old = t.columns[column_number_];
  const bool key = (old.type_byte & (kColumnOtherKeyBit | kColumnPrimaryKeyBit)) != 0;
  // Finds the first index whose only column is this one. The mask removes the direction, so a
  // descending index counts as well.
  int single = -1;
  for (size_t i = 0; i < t.indexes.size(); ++i) {
    const IndexDefinition& index = t.indexes[i];
    if (index.key_columns.size() == 1 &&
        (index.key_columns[0] & kKeyColumnMask) == column_number_) {
      single = static_cast<int>(i);
      break;
    }
  }
  const bool ask_null = (parsed_.alter_nullability & kAskNull) != 0;
  const bool ask_not_null = (parsed_.alter_nullability & kAskNotNull) != 0;
  if (key) {
    // A key column keeps its type and nullability, but a request that changes nothing passes:
    // asking for NULL on a column that is already nullable is accepted. A new default is accepted
    // too, since it does not affect the key.
    const bool covered = old.InOtherKey() && single >= 0;
    if (def.has_type || (ask_null && !old.Nullable()) || (ask_not_null && old.Nullable()) ||
        (parsed_.index.has_value() && !covered)) {
      Raise(SqlCode::kKeyColumnNotChangeable, def.name.position, old.name);
    }
  }
  ColumnDefinition c = old;
  c.id = old.id;
  if (def.has_type) {
    // Only the type code comes from the statement. The nullable and key bits share the byte and
    // are taken from the old column; assigning def.type outright would lose its key membership.
    c.type_byte =
        static_cast<uint8_t>((def.type & kTypeCodeMask) | (old.type_byte & ~kTypeCodeMask));
    c.width = def.width;
  }
  if (ask_null) c.type_byte |= kColumnNullableBit;
  if (ask_not_null) c.type_byte = static_cast<uint8_t>(c.type_byte & ~kColumnNullableBit);
  // An explicit null default removes the old default, while a statement without a default clause
  // leaves it alone. The two cases must stay apart.
  if (def.default_kind == kSqlDefaultNull) {
    c.default_kind = DefaultKind::kNone;
    c.default_text.clear();
  } else if (def.default_kind != kSqlDefaultNone) {
    c.default_kind = static_cast<DefaultKind>(def.default_kind);
    c.default_text = def.default_text;
  }
  column_ = std::move(c);
  if (parsed_.index.has_value()) {
    if (IsLongType(column_.Type())) Raise(SqlCode::kLongTypeNotAllowed, def.name.position);
    // An index on this column alone already exists, so no second one is queued, and execution
    // alters just the column.
    if (old.InOtherKey() && single >= 0) return;
    IndexDefinition index = FillIndex(*parsed_.index, static_cast<uint8_t>(t.indexes.size()));
    if (!CompileIndexName(index, *parsed_.index, t.indexes)) return;
    index.key_columns.push_back(column_number_);
    indexes_.push_back(std::move(index));
  }
}

void SchemaStatement::CheckDropColumn() {
  const TableDefinition& t = *db_.Table(target_);
  const DsSqlName& name = parsed_.name_operand;
  const int n = ColumnIndex(t.columns, name.text);
  if (n < 0) Raise(SqlCode::kColumnNotFound, name.position, name.text);
  const ColumnDefinition& c = t.columns[static_cast<size_t>(n)];
  if ((c.type_byte & (kColumnOtherKeyBit | kColumnPrimaryKeyBit)) != 0) {
    Raise(SqlCode::kKeyColumnNotChangeable, name.position, c.name);
  }
  column_number_ = static_cast<uint16_t>(n);
}

void SchemaStatement::CheckConstraint(bool renaming) {
  const TableDefinition& t = *db_.Table(target_);
  // The operands sit in different fields: a rename has the old name in name_operand and the new
  // one in new_name, while a drop has its only name in new_name.
  const DsSqlName& name = renaming ? parsed_.name_operand : parsed_.new_name;
  const int n = IndexByName(t.indexes, name.text);
  // An ordinary index is reported as a missing constraint, because it can be dropped only through
  // DROP INDEX.
  if (n < 0 ||
      (t.indexes[static_cast<size_t>(n)].flags & (kIndexUniqueKey | kIndexForeignKey)) == 0) {
    Raise(SqlCode::kConstraintNotFound, name.position, name.text);
  }
  if (n == 0) Raise(kPrimaryKeyNotDroppable, name.position, name.text);
  if (renaming && IndexByName(t.indexes, parsed_.new_name.text) >= 0) {
    Raise(kNameInUse, parsed_.new_name.position, parsed_.new_name.text);
  }
  index_number_ = static_cast<uint8_t>(n);
}

void SchemaStatement::CheckRenameTable() {
  const TableDefinition& t = *db_.Table(target_);
  const std::string& name = parsed_.new_name.text;
  if (db_.LookupTableId(name) != kNoTableId) {
    Raise(kNameInUse, parsed_.new_name.position, name);
  }
  const uint8_t current = t.flags & kTableSyncBits;
  // The mode follows the names. A recognised ending on the new name sets it; otherwise losing such
  // an ending resets it to 0, and a table whose old name had none keeps its mode. Renaming
  // orders_nosync to orders thus gives 0.
  if (const auto bits = SyncBitsOfName(name)) {
    sync_bits_ = *bits;
  } else {
    sync_bits_ = SyncBitsOfName(t.name).has_value() ? 0 : current;
  }
  if (sync_bits_ != current) CheckSyncChange(sync_bits_, current);
}

void SchemaStatement::CheckRenameColumn() {
  const TableDefinition& t = *db_.Table(target_);
  const DsSqlName& old = parsed_.name_operand;
  const int n = ColumnIndex(t.columns, old.text);
  if (n < 0) Raise(SqlCode::kColumnNotFound, old.position, old.text);
  if (ColumnIndex(t.columns, parsed_.new_name.text) >= 0) {
    Raise(SqlCode::kDuplicateColumnName, parsed_.new_name.position, parsed_.new_name.text);
  }
  column_number_ = static_cast<uint16_t>(n);
}

// Refuses a mode change that would conflict with pending uploads or publications. It expects
// target_ to be resolved and is called only when the two values differ.
void SchemaStatement::CheckSyncChange(uint8_t new_bits, uint8_t current_bits) {
  TableDefinition& t = *db_.Table(target_);
  // The stored counter is refreshed by counting the rows before the test below relies on it; for
  // the other modes the test uses the counter as it stands.
  if (new_bits == kTableAllSync) {
    t.header.upload_count = CountUploadRowsOfTable(db_, t);
  }
  // A refused change must not be executed: the prepare fails.
  if (t.header.upload_count > 0) Raise(SqlCode::kRowsAwaitingUpload, parsed_.table.position);
  if (new_bits == kTableNoSync && (current_bits & kTableNoSync) == 0 &&
      (t.publication_mask & kAllPublicationsMask) != 0) {
    // Bit p of the mask stands for publications[p]. The loop starts at 1, and the first
    // publication found is the one named in the error.
    for (size_t p = 1; p < db_.publications.size(); ++p) {
      if ((t.publication_mask & (uint64_t{1} << p)) != 0) {
        Raise(SqlCode::kArticleInOtherPublication, parsed_.table.position, t.name,
              db_.publications[p].name, true);
      }
    }
  }
}

// Publications.

void SchemaStatement::CheckNewPublication() {
  if (db_.FindPublication(parsed_.publication.text) >= 0) {
    if (parsed_.if_not_exists) {
      Void();
      return;
    }
    Raise(kNameInUse, parsed_.publication.position, parsed_.publication.text);
  }
  // The index matters: CheckArticle compares article n with the n entries stored before it, so the
  // articles must be checked in order.
  for (size_t n = 0; n < parsed_.articles.size(); ++n) CheckArticle(parsed_.articles[n], n);
}

void SchemaStatement::CheckAlterPublication() {
  const DsSqlName& name = parsed_.publication;
  if (IsDefaultPublication(name.text)) {
    Raise(SqlCode::kSystemTableNotChangeable, name.position, name.text);
  }
  if (db_.PublicationMaskByName(name.text) == 0) {
    Raise(SqlCode::kPublicationNotFound, name.position, name.text);
  }
  CheckArticle(parsed_.articles.front(), 0);
}

void SchemaStatement::CheckRenamePublication() {
  const DsSqlName& name = parsed_.publication;
  if (IsDefaultPublication(name.text)) {
    Raise(SqlCode::kSystemTableNotChangeable, name.position, name.text);
  }
  if (db_.PublicationMaskByName(name.text) == 0) {
    Raise(SqlCode::kPublicationNotFound, name.position, name.text);
  }
  if (db_.FindPublication(parsed_.new_name.text) >= 0) {
    Raise(kNameInUse, parsed_.new_name.position, parsed_.new_name.text);
  }
}

// Resolves the article's table, checks its membership and validates its row condition. In CREATE
// PUBLICATION the table must not repeat; otherwise ADD needs a table that is not yet in the
// publication, while ALTER and DROP need one that is.
void SchemaStatement::CheckArticle(DsSqlArticle& article, size_t n) {
  const uint16_t id = db_.LookupTableId(article.table.text);
  if (id == kNoTableId || !IsUserTableId(id)) {
    Raise(SqlCode::kTableNotFound, article.table.position, article.table.text);
  }
  const TableDefinition& t = *db_.Table(id);
  if (kind_ != DsKind::kCreatePublication) {
    const bool in = (t.publication_mask & db_.PublicationMaskByName(parsed_.publication.text)) != 0;
    if (kind_ != DsKind::kAddArticle && !in) {
      Raise(kArticleNotInPublication, article.table.position, article.table.text);
    }
    if (kind_ == DsKind::kAddArticle && in) {
      Raise(SqlCode::kArticleTableRepeated, article.table.position, article.table.text);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      // Ids are compared rather than names. For the third article, n is 2 and entries 0 and 1 are
      // tested.
      if (article_tables_[i] == id) {
        Raise(SqlCode::kArticleTableRepeated, article.table.position, article.table.text);
      }
    }
  }
  // Execution reads article_tables_[i] for parsed_.articles[i], so exactly one id is appended per
  // article, in the same order.
  article_tables_.push_back(id);
  if (article.has_condition) {
    // Trims the parsed article in place, so the stored condition is the trimmed one. The cast to
    // unsigned char is required because isspace is undefined for negative values.
    const auto first =
        std::find_if(article.condition.begin(), article.condition.end(),
                     [](char ch) { return !std::isspace(static_cast<unsigned char>(ch)); });
    article.condition.erase(article.condition.begin(), first);
    if (article.condition.size() >= kMaxRowCondition) {
      Raise(SqlCode::kRowConditionTooLong, article.condition_position, article.condition);
    }
    // The condition must compile against its table now, not first when rows are uploaded.
    const auto check = InstalledStatementHooks().check_row_condition;
    // Without an installed hook the condition is accepted unchecked, and one that was only white
    // space is empty by now and has nothing to compile. An error from the hook is more precise
    // than the general syntax error, so its code is preferred.
    if (check != nullptr && !article.condition.empty() && !check(t, article.condition)) {
      Raise(ErrorPending() ? PendingErrorCode() : SqlCode::kSyntaxError,
            article.condition_position);
    }
  }
}

// Synchronization profiles.

void SchemaStatement::CheckSyncProfile() {
  const DsSqlName& name = parsed_.profile_name;
  const bool exists = !name.text.empty() && SyncProfileExists(db_, name.text);
  switch (kind_) {
    case DsKind::kCreateSyncProfile:
      if (exists) Raise(SqlCode::kSyncProfileExists, name.position, name.text);
      return;
    case DsKind::kCreateOrReplaceSyncProfile:
      // Run has no case for the combined kind, so it must be settled here. A repeated execution
      // prepares the text again and decides anew, which turns a create into a replace once the
      // profile exists.
      kind_ = exists ? DsKind::kReplaceSyncProfile : DsKind::kCreateSyncProfile;
      return;
    case DsKind::kSynchronize:
      if (InstalledStatementHooks().synchronize == nullptr) {
        Raise(kSyncNotEnabled, name.position);
      }
      break;
    default:
      break;
  }
  // An empty name skips the existence check; a name that was given must exist unless IF EXISTS
  // voids the statement.
  if (!name.text.empty() && !exists) {
    if (parsed_.if_exists) {
      Void();
      return;
    }
    Raise(SqlCode::kSyncProfileNotFound, name.position, name.text);
  }
}

}  // namespace zm
