/*
 * Runs schema changes against a live database and checks the outcome in memory and, in many tests,
 * again after a restart that loads the definitions from the file. The tests share a table 0 of 40
 * rows whose ids and names run in opposite order, so a list of ids tells which index produced it.
 * Changes go either straight through calls such as AddColumn and CreateIndex, or between
 * BeginSchemaUpdate and FinishSchemaUpdate, where the tables are created anew and the old rows
 * carried into them. A restart replaces the definitions, so Table() is called again after it.
 */
#include <gtest/gtest.h>

#include "tests/zmprov/engine/database/database_fixture.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/table_stream.h"

namespace zm {
namespace {

class SchemaChangeTest : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    ASSERT_TRUE(StartDatabase(true));
    ASSERT_TRUE(db_->CreateTable(SampleTable()));
    // Row id gets the name "n" plus 100 - id: id 1 is "n99" and id 40 is "n60". The numbers all
    // have two digits, so text order equals number order and the name index lists the ids from 40
    // down to 1.
    for (int32_t id = 1; id <= 40; ++id) {
      ASSERT_NE(InsertRow(0, id, ("n" + std::to_string(100 - id)).c_str()), 0u);
    }
  }
  // Reads the name by row number, not by id. A failed fetch is recorded with EXPECT and does not
  // end the test, because ASSERT cannot be used in a function that returns a value.
  std::string NameOf(uint32_t row) {
    TableDefinition& t = *db_->Table(0);
    RowBuffer buffer(t.layout);
    EXPECT_TRUE(t.FetchRow(row, buffer, t.columns.size()));
    return buffer.IsColumnNull(1) ? "<null>" : buffer.Column(1).NewText();
  }
};

TEST_F(SchemaChangeTest, AddedColumnWithNullDefaultSurvivesReopening) {
  // DEFAULT NULL as the SQL layer hands it over.
  ColumnDefinition c = Column("c", SqlType::kInteger, 0, true, DefaultKind::kExplicitNull);
  ASSERT_TRUE(db_->AddColumn(0, c)) << Code();
  ColumnDefinition d = Column("d", SqlType::kVarchar, 10, true, DefaultKind::kLiteral, "it's");
  ASSERT_TRUE(db_->AddColumn(0, d)) << Code();
  ASSERT_TRUE(StartDatabase(false)) << Code();
  // Taken after the restart: a reference fetched before it would point into the definitions of the
  // stopped database.
  TableDefinition& t = *db_->Table(0);
  ASSERT_EQ(t.columns.size(), 5u);
  // An explicit NULL default comes back as no default at all, since both mean the same for a
  // nullable column.
  EXPECT_EQ(t.columns[3].default_kind, DefaultKind::kNone);
  EXPECT_EQ(t.columns[4].default_text, "it's");
  RowBuffer row(t.layout);
  // Row 1 was stored before either column existed, so both values come from the change itself:
  // null for c and the literal for d.
  ASSERT_TRUE(t.FetchRow(1, row, t.columns.size()));
  EXPECT_TRUE(row.IsColumnNull(3));
  EXPECT_EQ(row.Column(4).NewText(), "it's");
  EXPECT_EQ(IdsByIndex(0, 0).size(), 40u);
  // Id 40 holds "n60", the lowest name, so the name index is still in order after the rows gained
  // two columns.
  EXPECT_EQ(IdsByIndex(0, 1).front(), 40);
}

TEST_F(SchemaChangeTest, AddedColumnsAreCheckedLikeNewOnes) {
  struct Case {
    SqlType type;
    const char* size_text;
    uint64_t partition;
  };
  // Without a size text the partition follows the type: 65536 is 2^16 for the 32-bit integer and
  // 4294967296 is 2^32 for the 64-bit one, half the bits in both. The text "1000" is taken as it
  // stands.
  for (const Case& c : {Case{SqlType::kInteger, "", 65536}, Case{SqlType::kBigint, "", 4294967296},
                        Case{SqlType::kInteger, "1000", 1000}}) {
    ASSERT_TRUE(db_->AddColumn(
        0, Column("g", c.type, 0, true, DefaultKind::kGlobalAutoIncrement, c.size_text)))
        << Code();
    EXPECT_EQ(db_->Table(0)->partition_size, c.partition);
    // Takes the table back to three columns, so that the next case can add "g" again, at position
    // 3.
    ASSERT_TRUE(db_->DropColumn(0, 3)) << Code();
  }
  // Clashes with the existing "name": column names are compared without regard to case.
  EXPECT_FALSE(db_->AddColumn(0, Column("NAME", SqlType::kInteger, 0, true)));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kDuplicateColumnName));
  ClearError();
  EXPECT_FALSE(
      db_->AddColumn(0, Column("x", SqlType::kDate, 0, true, DefaultKind::kAutoIncrement)));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyntaxError));
  ClearError();
  EXPECT_EQ(db_->Table(0)->columns.size(), 3u);
}

TEST_F(SchemaChangeTest, FailedConversionChangesNothing) {
  ASSERT_NE(InsertRow(0, 41, "abc"), 0u);
  ColumnDefinition as_int = Column("name", SqlType::kInteger, 0, true);
  // Neither "abc" nor names such as "n99" read as an integer, so the conversion cannot finish.
  EXPECT_FALSE(db_->AlterColumn(0, 1, as_int));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kConversionError));
  ClearError();
  // The old type, values and index entries must be there in memory and again from the file,
  // because a change undone in one place could still show in the other.
  TableDefinition& t = *db_->Table(0);
  EXPECT_EQ(t.columns[1].Type(), SqlType::kVarchar);
  EXPECT_EQ(NameOf(1), "n99");
  EXPECT_EQ(IdsByIndex(0, 1).size(), 41u);
  ASSERT_TRUE(StartDatabase(false));
  EXPECT_EQ(db_->Table(0)->columns[1].Type(), SqlType::kVarchar);
  EXPECT_EQ(IdsByIndex(0, 0).size(), 41u);
  EXPECT_EQ(IdsByIndex(0, 1).size(), 41u);
}

TEST_F(SchemaChangeTest, IndexesAreBuiltCarriedOverAndRebuiltForANewHashSize) {
  // Kept as a number, not as a reference into indexes, because adding an index may move the
  // elements of that list.
  const uint32_t old_header = db_->Table(0)->indexes[1].header_record;
  // A new index over existing rows finds them all, in its own order.
  IndexDefinition by_id_desc = Index("by_id_desc", 0, {0 | kKeyDescendingBit});
  ASSERT_TRUE(db_->CreateIndex(0, std::move(by_id_desc))) << Code();
  // The same header record means that the name index kept its pages while the new index was built
  // beside it at position 2.
  EXPECT_EQ(db_->Table(0)->indexes[1].header_record, old_header);
  std::vector<int32_t> desc = IdsByIndex(0, 2);
  ASSERT_EQ(desc.size(), 40u);
  EXPECT_EQ(desc.front(), 40);
  EXPECT_EQ(desc.back(), 1);
  // The same index with another hash size cannot take the old pages.
  ASSERT_TRUE(db_->DropIndex(0, 1));
  // Dropping position 1 moved by_id_desc down to it, so the new by_name comes in at position 2 and
  // the count is three again.
  ASSERT_TRUE(db_->CreateIndex(0, Index("by_name", 0, {1}, 32))) << Code();
  TableDefinition& t = *db_->Table(0);
  ASSERT_EQ(t.indexes.size(), 3u);
  EXPECT_EQ(t.indexes[2].hash_size, 32);
  ASSERT_TRUE(StartDatabase(false));
  const std::vector<int32_t> by_name = IdsByIndex(0, 2);
  ASSERT_EQ(by_name.size(), 40u);
  EXPECT_EQ(by_name.front(), 40);
  // A unique index over duplicate values is refused and leaves the table as it was.
  ASSERT_NE(InsertRow(0, 50, "n99"), 0u);
  // Row 50 now shares the name "n99" with row 1, so a unique index over the name cannot be built.
  EXPECT_FALSE(db_->CreateIndex(0, Index("u", kIndexUnique, {1})));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kIndexNotUnique));
  ClearError();
  EXPECT_EQ(db_->Table(0)->indexes.size(), 3u);
  EXPECT_EQ(IdsByIndex(0, 2).size(), 41u);
}

TEST_F(SchemaChangeTest, ForeignKeyIndexOverAnOrphanIsRefused) {
  auto child = std::make_unique<TableDefinition>();
  child->name = "child";
  child->columns.push_back(Column("id", SqlType::kInteger, 0, false));
  child->columns.push_back(Column("pid", SqlType::kInteger, 0, true));
  // The ids are set by hand because keys refer to an index by its id, as referenced_index_id does
  // below.
  child->columns[0].id = 1;
  child->columns[1].id = 2;
  child->indexes.push_back(Index("primary", kIndexUnique, {0}));
  child->indexes[0].id = 1;
  ASSERT_TRUE(db_->CreateTable(std::move(child))) << Code();
  TableDefinition& c = *db_->Table(1);
  uint32_t orphan = 0;
  // Parent ids run from 1 to 40, so pid 5 has a parent and pid 99 has none. The row without a
  // parent comes last, which leaves its number in orphan when the loop ends.
  for (auto [id, pid] : {std::pair{1, 5}, {2, 99}}) {
    RowBuffer row(c.layout);
    row.Clear();
    row.Column(0).SetInt(id);
    row.Column(1).SetInt(pid);
    // Stored first and indexed second: the index entries need the row number that this call
    // returns. The row is built by hand because InsertRow takes a text as its second value, and
    // pid is an integer.
    orphan = c.StoreRowVersion(row, kNoSlot, 0);
    ASSERT_TRUE(c.InsertRowIntoIndexes(orphan, row, true));
  }
  // Makes a new definition per call, since CreateIndex is handed a temporary and the same key is
  // tried twice. The parent is given by table number and index id, not by its position.
  auto fk = [] {
    IndexDefinition i = Index("to_t", kIndexForeignKey, {1});
    i.referenced_table_number = 21;
    i.referenced_index_id = 1;
    return i;
  };
  EXPECT_FALSE(db_->CreateIndex(1, fk()));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kForeignKeyViolation));
  ClearError();
  EXPECT_EQ(db_->Table(1)->indexes.size(), 1u);
  // With the orphan gone the remaining row has parent 5, so the same definition now passes.
  ASSERT_TRUE(db_->Table(1)->EraseRow(orphan));
  ASSERT_TRUE(db_->CreateIndex(1, fk())) << Code();
  ASSERT_TRUE(StartDatabase(false));
  ASSERT_EQ(db_->Table(1)->indexes.size(), 2u);
  // The restart has resolved the parent's number to position 0, and the parent in turn lists the
  // child's key.
  EXPECT_EQ(db_->Table(1)->indexes[1].referenced_table, 0);
  EXPECT_EQ(db_->tables[0]->referencing_keys.size(), 1u);
}

TEST_F(SchemaChangeTest, RefusedWhileOthersHoldStatementsOrChanges) {
  // Stands for one statement still open, which is enough to refuse the drop.
  db_->prepared_statements = 1;
  EXPECT_FALSE(db_->DropTable(0));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSchemaChangeWithCursors));
  ClearError();
  db_->prepared_statements = 0;
  TransactionHooks& hooks = InstalledTransactionHooks();
  // Put the installed hook back however the test ends.
  struct Restore {
    TransactionHooks& hooks;
    std::function<bool(DatabaseObject&, uint16_t)> saved;
    // A failed ASSERT leaves the test at once and would skip an assignment at its end, but the
    // destructor still runs. saved is a copy taken before the hook is replaced.
    ~Restore() { hooks.others_log_table = saved; }
  } restore{hooks, hooks.others_log_table};
  hooks.others_log_table = [](DatabaseObject&, uint16_t) { return true; };
  EXPECT_FALSE(db_->DropTable(0));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSchemaChangeWithCursors));
  ClearError();
  EXPECT_FALSE(db_->BeginSchemaUpdate());
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSchemaChangeWithCursors));
  // Dropping table 0 moves table 1, which another connection's log names.
  ClearError();
  // The hook still answers true for any table, and creating one goes through all the same: the new
  // table comes last and moves no other.
  ASSERT_TRUE(db_->CreateTable(SampleTable("second"))) << Code();
  hooks.others_log_table = [](DatabaseObject&, uint16_t id) { return id == 1; };
  ClearError();
  EXPECT_FALSE(db_->DropTable(0));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSchemaChangeWithCursors));
  ClearError();
  hooks.others_log_table = [](DatabaseObject&, uint16_t id) { return id == 0; };
  // Table 1 is the last one, so dropping it moves nothing, and the log that names table 0 does not
  // stand in the way.
  EXPECT_TRUE(db_->DropTable(1)) << Code();
  hooks.others_log_table = restore.saved;
  EXPECT_EQ(db_->UserTableCount(), 1);
  // The refused BeginSchemaUpdate must not leave the database in update mode.
  EXPECT_EQ(db_->schema_update_mode, SchemaUpdateMode::kNone);
  db_->sync_pending = true;
  EXPECT_FALSE(db_->AddColumn(0, Column("x", SqlType::kInteger, 0, true)));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncPending));
  db_->sync_pending = false;
  ClearError();
  EXPECT_FALSE(db_->AddColumn(kCatalogTableId, Column("x", SqlType::kInteger, 0, true)));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSystemTableNotChangeable));
}

TEST_F(SchemaChangeTest, TemporaryTablesReuseParkedStorage) {
  std::vector<uint16_t> ids;
  // Fills the slots, so that the next create must fail and a later one can only take the slot
  // freed just before it.
  for (int i = 0; i < kTemporaryTableSlots; ++i) {
    auto t = SampleTable("");
    t->indexes.resize(1);
    ids.push_back(db_->CreateTemporaryTable(std::move(t), false));
    ASSERT_NE(ids.back(), kNoTableId) << Code();
  }
  EXPECT_EQ(db_->CreateTemporaryTable(SampleTable(""), false), kNoTableId);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kNoTemporaryTableSlot));
  ClearError();
  ASSERT_NE(InsertRow(ids[0], 5, "x"), 0u);
  // Identifies the storage. Finding the same header record after a drop and a create shows that
  // the parked storage was taken over, and the empty index shows that row 5 did not come with it.
  const uint32_t header = db_->Table(ids[0])->header_record;
  ASSERT_TRUE(db_->DropTemporaryTable(ids[0]));
  auto again = SampleTable("");
  again->indexes.resize(1);
  const uint16_t id = db_->CreateTemporaryTable(std::move(again), false);
  ASSERT_NE(id, kNoTableId);
  EXPECT_EQ(db_->Table(id)->header_record, header);
  EXPECT_TRUE(IdsByIndex(id, 0).empty());
  ASSERT_NE(InsertRow(id, 6, "y"), 0u);
  // Parked pages of another key length are not reused for the index.
  ASSERT_TRUE(db_->DropTemporaryTable(id));
  auto wider = SampleTable("");
  wider->indexes.resize(1);
  wider->indexes[0].hash_size = 16;
  const uint16_t wide = db_->CreateTemporaryTable(std::move(wider), false);
  ASSERT_NE(wide, kNoTableId) << Code();
  // With 300 keys the index has to grow well past its first entries, and the count below shows
  // that none was lost on the way.
  for (int32_t k = 1; k <= 300; ++k) ASSERT_NE(InsertRow(wide, k, "z"), 0u) << Code();
  EXPECT_EQ(IdsByIndex(wide, 0).size(), 300u);
  for (uint16_t t : ids) db_->DropTemporaryTable(t);
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

TEST_F(SchemaChangeTest, SchemaUpdateCarriesRowsOverAndDeletesThoseThatDoNotFit) {
  // Of the 42 names only "7" reads as an integer, so a single row can cross over to the new column
  // type.
  ASSERT_NE(InsertRow(0, 41, "abc"), 0u);
  ASSERT_NE(InsertRow(0, 42, "7"), 0u);
  ASSERT_TRUE(db_->CreateTable(SampleTable("other")));
  ASSERT_NE(InsertRow(1, 1, "gone"), 0u);
  ASSERT_TRUE(db_->BeginSchemaUpdate()) << Code();
  // Zero although two tables exist: they are set aside while the update is open, and the new
  // tables count from position 0 again.
  EXPECT_EQ(db_->UserTableCount(), 0);
  // "t" again with name as an integer and its index at another hash size; "other" becomes
  // no_sync and so starts empty.
  auto t = SampleTable("t");
  t->columns[1] = Column("name", SqlType::kInteger, 0, true);
  // Column() is given no id, so the replaced column gets its own set here.
  t->columns[1].id = 2;
  t->indexes[1].hash_size = 8;
  ASSERT_TRUE(db_->CreateTable(std::move(t))) << Code();
  auto other = SampleTable("other");
  other->flags = kTableNoSync;
  ASSERT_TRUE(db_->CreateTable(std::move(other))) << Code();
  ASSERT_TRUE(db_->FinishSchemaUpdate()) << Code();
  // Finishing succeeds and still leaves a code: the deleted rows are reported as a warning, not as
  // a failure.
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kRowsDeletedBySchemaChange));
  ClearError();
  ASSERT_TRUE(StartDatabase(false)) << Code();
  ASSERT_EQ(db_->UserTableCount(), 2);
  // Only the row whose name converts survives, and both indexes find it.
  EXPECT_EQ(IdsByIndex(0, 0), std::vector<int32_t>{42});
  EXPECT_EQ(IdsByIndex(0, 1), std::vector<int32_t>{42});
  // The directory has to agree with the indexes: the 41 rows that did not convert are gone from
  // the storage too.
  EXPECT_EQ(db_->Table(0)->Directory().CountEntries(), 1u);
  EXPECT_TRUE(IdsByIndex(1, 0).empty());
}

TEST_F(SchemaChangeTest, SchemaUpdateDeletesRowsWhoseParentWent) {
  ASSERT_NE(InsertRow(0, 42, "7"), 0u);
  // Shared by the old and the new child, so that the two differ in nothing but the foreign key
  // added below.
  auto child = [] {
    auto c = std::make_unique<TableDefinition>();
    c->name = "child";
    c->columns.push_back(Column("id", SqlType::kInteger, 0, false));
    c->columns.push_back(Column("pid", SqlType::kInteger, 0, true));
    c->columns[0].id = 1;
    c->columns[1].id = 2;
    c->indexes.push_back(Index("primary", kIndexUnique, {0}));
    c->indexes[0].id = 1;
    return c;
  };
  ASSERT_TRUE(db_->CreateTable(child())) << Code();
  TableDefinition& c = *db_->Table(1);
  // Child 1 points at parent 42, whose name converts, and child 2 at parent 3. No foreign key
  // exists yet, so nothing checks pid here.
  for (auto [id, pid] : {std::pair{1, 42}, {2, 3}}) {
    RowBuffer row(c.layout);
    row.Clear();
    row.Column(0).SetInt(id);
    row.Column(1).SetInt(pid);
    const uint32_t r = c.StoreRowVersion(row, kNoSlot, 0);
    ASSERT_TRUE(c.InsertRowIntoIndexes(r, row, true));
  }
  ASSERT_TRUE(db_->BeginSchemaUpdate()) << Code();
  auto t = SampleTable("t");
  t->columns[1] = Column("name", SqlType::kInteger, 0, true);
  t->columns[1].id = 2;
  ASSERT_TRUE(db_->CreateTable(std::move(t))) << Code();
  auto next_child = child();
  IndexDefinition fk = Index("to_t", kIndexForeignKey | kIndexNullableForeignKey, {1});
  fk.id = 2;
  // Read from the new t, which therefore has to be created before the child.
  fk.referenced_table_number = db_->Table(0)->number;
  fk.referenced_index_id = 1;
  next_child->indexes.push_back(std::move(fk));
  ASSERT_TRUE(db_->CreateTable(std::move(next_child))) << Code();
  ASSERT_TRUE(db_->FinishSchemaUpdate()) << Code();
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kRowsDeletedBySchemaChange));
  ClearError();
  // Parent 3 ("n97") did not convert, so child 2 lost its parent; child 1 keeps parent 42.
  EXPECT_EQ(IdsByIndex(0, 0), std::vector<int32_t>{42});
  EXPECT_EQ(IdsByIndex(1, 0), std::vector<int32_t>{1});
}

TEST_F(SchemaChangeTest, SchemaUpdateKeepsMatchingIndexPages) {
  const uint32_t header = db_->Table(0)->indexes[1].header_record;
  ASSERT_TRUE(db_->BeginSchemaUpdate()) << Code();
  ASSERT_TRUE(db_->CreateTable(SampleTable("t"))) << Code();
  ASSERT_TRUE(db_->FinishSchemaUpdate()) << Code();
  EXPECT_EQ(Code(), 0);
  // The definition did not change, so no row was lost, the code is 0 and the index pages were
  // kept, not rebuilt.
  EXPECT_EQ(db_->Table(0)->indexes[1].header_record, header);
  ASSERT_TRUE(StartDatabase(false)) << Code();
  EXPECT_EQ(IdsByIndex(0, 0).size(), 40u);
  EXPECT_EQ(IdsByIndex(0, 1).size(), 40u);
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

// The table in memory right after CREATE is the one the catalog row holds, as a restart would
// load it: a literal default is cut to 126 bytes, and the ids are those stored.
TEST_F(SchemaChangeTest, CreatedTableIsTheDefinitionTheCatalogHolds) {
  auto table = SampleTable("long_default");
  table->columns[1].default_kind = DefaultKind::kLiteral;
  table->columns[1].default_text = std::string(200, 'd');
  ASSERT_TRUE(db_->CreateTable(std::move(table))) << Code();
  const uint16_t id = db_->LookupTableId("long_default");
  ASSERT_NE(id, kNoTableId);
  TableDefinition& created = *db_->Table(id);
  EXPECT_EQ(created.columns[1].default_text, std::string(126, 'd'));
  ASSERT_NE(InsertRow(id, 1, "x"), 0u);
  // Written before the restart, after which created would refer to a definition that is gone.
  // Comparing whole streams covers the stored fields without naming them one by one.
  const std::vector<uint8_t> stream = WriteTableDefinitionStream(created);
  ASSERT_TRUE(StartDatabase(false)) << Code();
  EXPECT_EQ(WriteTableDefinitionStream(*db_->Table(id)), stream);
  EXPECT_EQ(IdsByIndex(id, 0), std::vector<int32_t>{1});
}

}  // namespace
}  // namespace zm
