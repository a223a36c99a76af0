/*
 * Runs schema statements against a real database object and checks both the SQLCODE and the
 * definitions left in the catalog. Run carries a statement through Prepare and Execute and returns
 * its code, and Exec does the same but demands 0. Tests then look at tables, indexes, publications
 * or flags directly, or restart the database to see what was stored. Cases within a test build on
 * each other, so their order matters: names, indexes and publications made by one statement are
 * the ground for the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/zmprov/engine/database/database_fixture.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/query/compile/schema_statement.h"

namespace zm {
namespace {

class SchemaStatementTest : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    // Passing true gives an empty database; the tests pass false later to reopen the same one with
    // its stored catalog.
    ASSERT_TRUE(StartDatabase(true));
  }
  // Prepares and executes one statement; the SQLCODE afterwards (0 on success). The error is
  // cleared so that the next statement starts clean.
  int32_t Run(const std::string& sql) {
    // Local to the call, so no prepared statement is held over into the next one; a schema
    // statement that finds another one still prepared fails with -953.
    SchemaStatement s(*db_);
    bool ok = s.Prepare(sql);
    if (ok) ok = s.Execute();
    // A false result can still give 0, because executing a statement that has nothing to do
    // returns false without setting an error. The code has to be read before ClearError wipes it.
    const int32_t code = ok ? 0 : Code();
    ClearError();
    return code;
  }
  // ASSERT_EQ leaves only this helper on failure; the calling test goes on with its next line.
  void Exec(const std::string& sql) { ASSERT_EQ(Run(sql), 0) << sql << ": " << Param(1); }
  TableDefinition& T(const char* name) {
    const uint16_t id = db_->LookupTableId(name);
    EXPECT_NE(id, kNoTableId) << name;
    return *db_->Table(id);
  }
  std::vector<std::string> IndexNames(const char* table) {
    std::vector<std::string> names;
    for (const IndexDefinition& i : T(table).indexes) names.push_back(i.name);
    return names;
  }
  // Opening with kCreateAlways makes the file exist and the handle is closed again before its
  // bytes are filled in directly. The resize also drops the tail of a longer earlier text, as the
  // same path is written several times.
  void WriteFile(const std::string& path, const std::string& text) {
    std::unique_ptr<platform::BlockFile> file;
    fs_.Open(path, platform::OpenMode::kCreateAlways, file);
    file.reset();
    std::vector<std::byte>& bytes = fs_.Bytes(path);
    bytes.resize(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
  }
};

TEST_F(SchemaStatementTest, CreateTableBuildsColumnsKeysAndNames) {
  Exec(
      "create table t (id integer primary key, a integer unique, b integer unique, "
      "g integer default global autoincrement, h bigint default global autoincrement, "
      "n varchar(200) default 'it''s', c varchar(10) not null)");
  TableDefinition& t = T("t");
  ASSERT_EQ(t.columns.size(), 7u);
  // Unnamed constraints take the table's name, then that name with a counter from 000: the key on
  // a becomes t and the one on b becomes t000.
  EXPECT_EQ(IndexNames("t"), (std::vector<std::string>{"primary", "t", "t000"}));
  EXPECT_TRUE(t.indexes[0].IsUnique());
  EXPECT_FALSE(t.columns[1].Nullable());  // a unique constraint makes its column NOT NULL
  EXPECT_EQ(t.columns[3].default_kind, DefaultKind::kGlobalAutoIncrement);
  EXPECT_EQ(t.columns[5].default_text, "it's");
  // Both global autoincrement columns share the table's partition; the last one written sets it.
  EXPECT_EQ(t.partition_size, 4294967296u);
  Exec("create table u (id integer primary key, g integer default global autoincrement)");
  EXPECT_EQ(T("u").partition_size, 65536u);
  Exec("create table u3 (id integer primary key, g integer default global autoincrement (1000))");
  EXPECT_EQ(T("u3").partition_size, 1000u);

  const std::string long_default(200, 'x');
  Exec("create table w (id int primary key, v varchar(300) default '" + long_default + "')");
  // The expected text stops at kMaxDefaultText while Exec demands code 0, so an overlong default
  // is shortened without an error.
  EXPECT_EQ(T("w").columns[1].default_text, long_default.substr(0, kMaxDefaultText));

  // What survives a restart is what the catalog holds.
  ASSERT_TRUE(StartDatabase(false));
  EXPECT_EQ(IndexNames("t"), (std::vector<std::string>{"primary", "t", "t000"}));
  EXPECT_EQ(T("t").columns[5].default_text, "it's");
}

TEST_F(SchemaStatementTest, CompileErrorsOfCreateTable) {
  Exec("create table p (id int primary key, k int not null, unique (k))");
  struct Case {
    const char* sql;
    int32_t code;
  };
  // A foreign key must match its parent key in number and type of columns: (x, id) against the
  // single id and a smallint against an int both give -113. Reusing a constraint name gives -111
  // between two unique constraints, but -251 when a foreign key takes the name.
  const Case cases[] = {
      {"create table p (id int primary key)", -110},
      {"create table q (id int)", -118},
      {"create table q (id int primary key, id int)", -110},
      {"create table q (id int primary key, d date default autoincrement)", -131},
      {"create table q (id int primary key, u varchar(10) default newid())", -131},
      {"create table q (id int primary key, x int, foreign key (x, id) references p (id))", -113},
      {"create table q (id int primary key, x smallint, foreign key (x) references p (id))", -113},
      {"create table q (id int primary key, x int, foreign key (x) references nosuch (id))", -141},
      {"create table q (id int primary key, x int, foreign key (nosuch) references p (id))", -143},
      {"create table q (id int primary key, l long varchar, unique (l))", -650},
      {"create table q (id int primary key, x int not null, constraint k1 unique (x), constraint "
       "k1 unique (id))",
       -111},
      {"create table q (id int primary key, x int not null, constraint k1 unique (x), foreign key "
       "k1 (x) references p (id))",
       -251},
      {"create table q (id int primary key,", -131},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.sql), c.code) << c.sql;
  // A refused statement must leave no table behind. The cases share the name q, so a leftover
  // would also turn the codes of later cases into -110.
  EXPECT_EQ(db_->LookupTableId("q"), kNoTableId);

  SchemaStatement s(*db_);
  ASSERT_TRUE(s.Prepare("create table if not exists p (id int primary key)"));
  // The table exists, so the statement compiles to a no-operation. Its Execute returns false with
  // code 0, which means that false alone is not an error.
  EXPECT_EQ(s.Kind(), DsKind::kNoOperation);
  EXPECT_FALSE(s.Execute());
  EXPECT_EQ(Code(), 0);
}

TEST_F(SchemaStatementTest, ForeignKeysFindTheirParentKey) {
  Exec("create table p (id int primary key, k int not null, unique (k))");
  Exec(
      "create table c (id int primary key, pk int, kk int, up int, "
      "foreign key (pk) references p (id), foreign key (kk) references p (k), "
      "foreign key (up) references c (id))");
  const TableDefinition& c = T("c");
  ASSERT_EQ(c.indexes.size(), 4u);
  EXPECT_EQ(c.indexes[1].referenced_table, db_->LookupTableId("p"));
  // This is a position in the parent's index list: 0 is the primary key of p, and 1 is its unique
  // key on k.
  EXPECT_EQ(c.indexes[1].referenced_index, 0);
  EXPECT_EQ(c.indexes[2].referenced_index, 1);
  EXPECT_EQ(c.indexes[3].referenced_table, db_->LookupTableId("c"));  // a self reference
  EXPECT_EQ(IndexNames("c"), (std::vector<std::string>{"primary", "c", "c000", "c001"}));

  // Refused while foreign keys of c still refer to p.
  EXPECT_EQ(Run("drop table p"), -214);
  // Dropping the unique key drops the foreign key that rests on it first.
  Exec("drop index p.p");
  // The foreign key on kk was c000; the other two keep their names, which leaves a gap.
  EXPECT_EQ(IndexNames("c"), (std::vector<std::string>{"primary", "c", "c001"}));
  EXPECT_EQ(IndexNames("p"), (std::vector<std::string>{"primary"}));
  EXPECT_EQ(Run("alter table p drop constraint 'primary'"), -937);
  EXPECT_EQ(Run("drop index nosuch"), -183);
  Exec("drop index if exists nosuch");
  Exec("alter table c add foreign key (up) references c (id)");
  // The new key fills the gap left by c000 instead of counting on to c002.
  EXPECT_EQ(IndexNames("c").back(), "c000");
}

TEST_F(SchemaStatementTest, AlterTableStatements) {
  Exec("create table t (id int primary key, a int, b varchar(20))");
  Exec("alter table t add c int unique");
  TableDefinition* t = &T("t");
  ASSERT_EQ(t->columns.size(), 4u);
  ASSERT_EQ(t->indexes.size(), 2u);  // the inline UNIQUE made its index
  EXPECT_EQ(t->indexes[1].name, "t");
  // Key columns are zero-based positions in the table: id, a, b, c, so c is 3.
  EXPECT_EQ(t->indexes[1].key_columns, (std::vector<uint16_t>{3}));

  EXPECT_EQ(Run("alter table t add a int"), -110);
  EXPECT_EQ(Run("alter table nosuch add x int"), -141);
  // A column that belongs to an index can be neither altered nor dropped: id is the primary key,
  // and c carries its inline UNIQUE.
  EXPECT_EQ(Run("alter table t alter id bigint"), -127);
  EXPECT_EQ(Run("alter table t drop c"), -127);
  EXPECT_EQ(Run("alter table t drop nosuch"), -143);
  // An inline UNIQUE turns its new column NOT NULL, but a constraint added later does not change
  // an existing column, so a must be altered first.
  EXPECT_EQ(Run("alter table t add unique (a)"), -195);  // a is nullable
  Exec("alter table t alter a not null");
  Exec("alter table t add constraint ua unique (a)");
  EXPECT_EQ(IndexNames("t"), (std::vector<std::string>{"primary", "t", "ua"}));
  EXPECT_EQ(Run("alter table t drop constraint nosuch"), -929);
  Exec("alter table t rename constraint ua to ub");
  Exec("alter table t drop constraint ub");
  Exec("alter table t alter b varchar(30) default 'x'");
  // Looked up again, so that the checks do not rely on the definition staying at the same address
  // through the alterations.
  t = &T("t");
  EXPECT_EQ(t->columns[2].width, 30);
  EXPECT_EQ(t->columns[2].default_text, "x");
  Exec("alter table t rename b to bb");
  EXPECT_EQ(Run("alter table t rename bb to a"), -110);
  // The ending _nosync of a table name sets the synchronization bits, and renaming to a plain name
  // clears them again.
  Exec("alter table t rename t_nosync");
  EXPECT_EQ(T("t_nosync").flags & kTableSyncBits, kTableNoSync);
  Exec("alter table t_nosync rename t2");
  EXPECT_EQ(T("t2").flags & kTableSyncBits, 0);
  Exec("alter table t2 alter synchronize all");
  EXPECT_EQ(T("t2").flags & kTableSyncBits, kTableAllSync);
  // A plain new name keeps the bits of a plain old name.
  Exec("alter table t2 rename t3");
  EXPECT_EQ(T("t3").flags & kTableSyncBits, kTableAllSync);
}

TEST_F(SchemaStatementTest, SynchronizationChangeWithRowsWaitingFailsThePrepare) {
  Exec("create table t (id int primary key)");
  // The count is written straight into the header to stand for rows waiting for upload, as no rows
  // are inserted here.
  T("t").header.upload_count = 3;
  SchemaStatement s(*db_);
  EXPECT_FALSE(s.Prepare("alter table t alter synchronize off"));
  EXPECT_EQ(Code(), -749);
  ClearError();
  // The change is refused in Prepare, before Execute, and the flags must still be untouched.
  EXPECT_EQ(T("t").flags & kTableSyncBits, 0);
}

TEST_F(SchemaStatementTest, PublicationsAndProfiles) {
  Exec("create table a (id int primary key, v int)");
  Exec("create table b (id int primary key)");
  Exec("create table n_nosync (id int primary key)");
  Exec("create publication p (table a where   v > 1, table b)");
  ASSERT_GE(db_->FindPublication("p"), 0);
  const Publication& p = db_->publications[static_cast<size_t>(db_->FindPublication("p"))];
  ASSERT_EQ(p.articles.size(), 2u);
  // The blanks between WHERE and the condition are not stored.
  EXPECT_EQ(p.articles[0].condition, "v > 1");
  EXPECT_FALSE(p.articles[1].has_condition);
  // Publishing a table also marks the table itself with a bit in its mask.
  EXPECT_NE(T("a").publication_mask & kAllPublicationsMask, 0u);

  struct Case {
    const char* sql;
    int32_t code;
  };
  // Row conditions up to 2047 bytes are kept; "v > 1 --" takes 8 of them.
  const std::string long_condition =
      "create publication q (table a where v > 1 --" + std::string(2040, 'x') + "\n)";
  const Case cases[] = {
      {"create publication p (table a)", -110},
      {"create publication q (table a, table a)", -822},
      {"create publication q (table nosuch)", -141},
      {"create publication q (table n_nosync)", -1328},
      {"alter publication zm_default_pub add table a", -121},
      {"alter publication nosuch add table a", -280},
      {"alter publication p add table a", -822},
      {"alter publication p drop table n_nosync", -110},
      {"drop publication zm_default_pub", -121},
      {"drop publication nosuch", -280},
      {"drop table a", -281},
      {long_condition.c_str(), -973},
  };
  // These rely on p as created above. A table that belongs to a publication cannot be dropped
  // (-281), and one named with _nosync cannot be published (-1328).
  for (const Case& c : cases) EXPECT_EQ(Run(c.sql), c.code) << c.sql;
  // 8 + 2039 = 2047 bytes just fits, where the 2040 above made 2048 and gave -973. The line break
  // ends the SQL comment, so that the closing parenthesis is still read.
  Exec("create publication q (table a where v > 1 --" + std::string(2039, 'x') + "\n)");
  Exec("drop publication q");

  Exec("alter publication p alter table a where v > 2");
  Exec("alter publication p drop table b");
  Exec("alter publication p rename p2");
  const int found = db_->FindPublication("p2");
  ASSERT_GE(found, 0);
  ASSERT_EQ(db_->publications[static_cast<size_t>(found)].articles.size(), 1u);
  EXPECT_EQ(db_->publications[static_cast<size_t>(found)].articles[0].condition, "v > 2");
  Exec("drop publication if exists nosuch");
  Exec("drop publication p2");
  EXPECT_LT(db_->FindPublication("p2"), 0);
  // The same statement gave -281 earlier; it works now that no publication holds the table.
  Exec("drop table a");

  Exec("create synchronization profile s 'a=1'");
  EXPECT_EQ(Run("create synchronization profile s 'a=2'"), -1223);
  EXPECT_EQ(Run("drop synchronization profile nosuch"), -1217);
  // OR REPLACE swaps the stored text where a plain create of an existing profile gives -1223.
  Exec("create or replace synchronization profile s 'a=3'");
  EXPECT_EQ(SyncProfileText(*db_, "s").value_or(""), "a=3");
  EXPECT_EQ(Run("synchronize profile s"), -1092);
  Exec("drop synchronization profile s");
  EXPECT_FALSE(SyncProfileExists(*db_, "s"));
}

TEST_F(SchemaStatementTest, SchemaBracketAndUsers) {
  SchemaStatement other(*db_);
  // Preparing is enough to hold the schema: other is not executed, yet it blocks the next create
  // table until Drop releases it. Table x is therefore not made.
  ASSERT_TRUE(other.Prepare("create table x (id int primary key)"));
  EXPECT_EQ(Run("create table t (id int primary key)"), -953);
  other.Drop();
  Exec("create table t (id int primary key)");

  // The same statement runs again and fails in its own checks.
  SchemaStatement twice(*db_);
  ASSERT_TRUE(twice.Prepare("create table y (id int primary key)"));
  EXPECT_TRUE(twice.Execute());
  EXPECT_FALSE(twice.Execute());
  EXPECT_EQ(Code(), -110);
  ClearError();

  struct Seen {
    std::string user, password;
    int mode = 0;
  };
  // Static, so that the hooks below can reach it without a capture.
  static Seen seen;
  DsStatementHooks hooks;
  hooks.grant_connect = [](DatabaseObject&, std::string_view u, std::string_view p, int mode) {
    seen = Seen{std::string(u), std::string(p), mode};
    return true;
  };
  hooks.revoke_connect = [](DatabaseObject&, std::string_view u) {
    // The empty password tells this hook's call apart from the one before, which left pw in seen.
    seen = Seen{std::string(u), "", 0};
    return true;
  };
  SetStatementHooks(hooks);
  Exec("create user joe identified by 'it''s'");
  EXPECT_EQ(seen.user, "joe");
  // The hook receives the password with its quotes removed and the doubled quote made single; a
  // bare word such as pw is accepted too.
  EXPECT_EQ(seen.password, "it's");
  EXPECT_EQ(seen.mode, kGrantAddUser);
  Exec("alter user joe identified by pw");
  EXPECT_EQ(seen.mode, kGrantChangePassword);
  Exec("drop user joe");
  EXPECT_EQ(seen.password, "");
  // Empty hooks are put back so that later tests do not call these lambdas.
  SetStatementHooks(DsStatementHooks{});
}

TEST_F(SchemaStatementTest, OptionsAndSynchronizationDeletes) {
  EXPECT_EQ(Run("set option nosuch = 1"), -200);
  Exec("set option global_database_id = 7");
  EXPECT_EQ(db_->global_database_id, 7u);
  Exec("stop synchronization delete");
  // Stop sets the bit on the current connection's slot and start clears it, while the option above
  // is kept in the database object.
  EXPECT_NE(db_->CurrentConnectionSlot()->commit_mode & kCommitStopSyncDelete, 0);
  Exec("start synchronization delete");
  EXPECT_EQ(db_->CurrentConnectionSlot()->commit_mode & kCommitStopSyncDelete, 0);
}

TEST_F(SchemaStatementTest, SchemaFile) {
  Exec("create table keep (id int primary key)");
  // A line with go ends each statement, and they run in order: a must exist before the foreign key
  // of b can name it. The repeated create of a passes because of IF NOT EXISTS.
  WriteFile("/db/good.sql",
            "create table a (id int primary key)\ngo\n"
            "create table if not exists a (id int primary key)\ngo\n"
            "create table b (id int primary key, x int, foreign key (x) references a (id))\ngo\n");
  Exec("alter database schema from file '/db/good.sql'");
  EXPECT_NE(db_->LookupTableId("a"), kNoTableId);
  EXPECT_NE(db_->LookupTableId("b"), kNoTableId);
  EXPECT_EQ(db_->LookupTableId("keep"), kNoTableId);  // the file is the whole new schema
  EXPECT_FALSE(CurrentDatabaseFailed());

  struct Case {
    const char* text;
    int32_t code;
  };
  // The first create in each file is valid, so the failure comes from the second statement: a
  // duplicate table, a statement that is not a schema change, or a nested schema file.
  const Case cases[] = {
      {"create table c (id int primary key)\ngo\ncreate table c (id int primary key)\ngo\n", -110},
      {"create table c (id int primary key)\ngo\nselect 1\ngo\n", -309},
      {"create table c (id int primary key)\ngo\nalter database schema from file 'x'\ngo\n", -214},
  };
  for (const Case& c : cases) {
    // The previous case leaves the database marked as failed, so it is reopened before the next
    // one.
    ASSERT_TRUE(StartDatabase(false));
    WriteFile("/db/bad.sql", c.text);
    EXPECT_EQ(Run("alter database schema from file '/db/bad.sql'"), c.code) << c.text;
    EXPECT_TRUE(CurrentDatabaseFailed()) << c.text;
    // The update mode has to be reset on the failing path as well, not just after a complete file.
    EXPECT_EQ(db_->schema_update_mode, SchemaUpdateMode::kNone);
  }
  ASSERT_TRUE(StartDatabase(false));
  EXPECT_EQ(Run("alter database schema from file '/db/nosuch.sql'"), -602);
  // A file that cannot be opened is noticed before the old schema is touched, so the database
  // stays usable.
  EXPECT_FALSE(CurrentDatabaseFailed());
}

}  // namespace
}  // namespace zm
