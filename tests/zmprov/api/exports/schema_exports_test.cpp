#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "tests/zmprov/api/exports/table_fixture.h"
#include "zmprov/api/objects/schema/table_schema.h"

namespace zm_test {
namespace {

constexpr int32_t kText = 64;

class SchemaTest : public TableExportsTest {
 protected:
  void SetUp() override {
    TableExportsTest::SetUp();
    Exec(
        "CREATE TABLE parent (id integer PRIMARY KEY, code varchar(10) NOT NULL, "
        "UNIQUE (code))");
    Exec(
        "CREATE TABLE child (id integer DEFAULT GLOBAL AUTOINCREMENT (1000) PRIMARY KEY, "
        "parent_id integer NULL, stamp timestamp DEFAULT CURRENT TIMESTAMP, "
        "at_time time DEFAULT CURRENT TIME, price numeric(10,2) DEFAULT 3, "
        "note varchar(20), "
        "FOREIGN KEY fk_parent (parent_id) REFERENCES parent (id) CHECK ON COMMIT)");
    Exec("CREATE INDEX wide ON child (note, price DESC)");
    Exec("CREATE INDEX narrow_note ON child (note)");
    Exec("CREATE INDEX wide_price ON child (price, note)");
    Exec("CREATE PUBLICATION p_parent (TABLE parent WHERE id > 1)");
    ASSERT_EQ(ZMNativeConnGetSchema(connection_, &database_), 1);
    ASSERT_EQ(ZMNativeDatabaseSchemaGetTableSchema(database_, u"child", &child_), 1) << Code();
  }
  void TearDown() override {
    ZMNativeTableSchemaClose(child_);
    ZMNativeDatabaseSchemaClose(database_);
    TableExportsTest::TearDown();
  }
  std::u16string Text(const char16_t* text) { return text; }

  ZMDatabaseSchema* database_ = nullptr;
  ZMTableSchema* child_ = nullptr;
  char16_t text_[kText] = {};
};

TEST_F(SchemaTest, ListsTablesAndPublicationsOfTheDatabase) {
  uint32_t count = 0;
  EXPECT_EQ(ZMNativeDatabaseSchemaGetTableCount(database_, &count), 1);
  EXPECT_EQ(count, 2u);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(ZMNativeDatabaseSchemaGetTableName(database_, 1, text_, kText), 1);
    EXPECT_EQ(Text(text_), u"parent");
  }
  EXPECT_EQ(ZMNativeDatabaseSchemaGetTableName(database_, 2, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"child");
  EXPECT_EQ(ZMNativeDatabaseSchemaGetPublicationCount(database_, &count), 1);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ZMNativeDatabaseSchemaGetPublicationName(database_, 1, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"p_parent");
  // A position with nothing at it gives an empty text and no row (100); capacity 0 writes
  // nothing, not even a terminator.
  for (uint32_t position : {0u, 3u}) {
    text_[0] = u'#';
    EXPECT_EQ(ZMNativeDatabaseSchemaGetTableName(database_, position, text_, kText), 0);
    EXPECT_EQ(Text(text_), u"");
    EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  }
  text_[0] = u'#';
  EXPECT_EQ(ZMNativeDatabaseSchemaGetPublicationName(database_, 2, text_, 0), 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  EXPECT_EQ(text_[0], u'#');

  ZMTableSchema* missing = reinterpret_cast<ZMTableSchema*>(1);
  EXPECT_EQ(ZMNativeDatabaseSchemaGetTableSchema(database_, u"nothing", &missing), 0);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(Code(), ZM_SQLE_TABLE_NOT_FOUND);
}

TEST_F(SchemaTest, DescribesColumnsAndDefaults) {
  int16_t count = 0;
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnCount(child_, &count), 1);
  EXPECT_EQ(count, 6);
  int16_t type = 0;
  int32_t number = 0;
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnType(child_, 4, &type), 1);
  EXPECT_EQ(type, ZM_SQLTYPE_NUMERIC);
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnPrecision(child_, 4, &number), 1);
  EXPECT_EQ(number, 10);
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnScale(child_, 4, &number), 1);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnSize(child_, 0, &number), 0);
  EXPECT_EQ(Code(), ZM_SQLE_INTEGER_KIND_INVALID);
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnSize(child_, 5, &number), 1);
  EXPECT_EQ(number, 20);
  int16_t id = 0;
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnID(child_, u"PRICE", &id), 1);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnID(child_, u"nope", &id), 0);
  EXPECT_EQ(static_cast<uint16_t>(id), 65535);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  struct Name {
    int16_t kind;
    const char16_t* expected;
  };
  for (const Name& name : {Name{0, u"note"}, Name{1, u"note"}, Name{2, u"child"}, Name{3, u"note"},
                           Name{5, u"child.note"}}) {
    EXPECT_EQ(ZMNativeResultSetSchemaGetColumnName(child_, 5, text_, kText, name.kind), 1);
    EXPECT_EQ(Text(text_), name.expected) << name.kind;
  }
  text_[0] = u'#';
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnName(child_, 5, text_, kText, 6), 1);
  EXPECT_EQ(text_[0], u'#');

  uint64_t size = 0;
  EXPECT_EQ(ZMNativeTableSchemaGetColumnPartitionSize(child_, 0, &size), 1);
  EXPECT_EQ(size, 1000u);
  EXPECT_EQ(ZMNativeTableSchemaGetColumnPartitionSize(child_, 1, &size), 1);
  EXPECT_EQ(ZMNativeTableSchemaGetColumnDefault(child_, 0, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"global autoincrement 1000");
  EXPECT_EQ(ZMNativeTableSchemaGetColumnDefault(child_, 5, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"");
  struct Kind {
    int32_t column;
    int32_t (*ask)(ZMTableSchema*, int32_t, uint8_t*);
    uint8_t expected;
  };
  const Kind kinds[] = {
      {0, ZMNativeTableSchemaIsColumnGlobalAutoIncrement, 1},
      {0, ZMNativeTableSchemaIsColumnAutoIncrement, 0},
      {2, ZMNativeTableSchemaIsColumnCurrentTimestamp, 1},
      {2, ZMNativeTableSchemaIsColumnCurrentTime, 0},
      {3, ZMNativeTableSchemaIsColumnCurrentTime, 1},
      {4, ZMNativeTableSchemaIsColumnNewUUID, 0},
      {1, ZMNativeTableSchemaIsColumnNullable, 1},
      {0, ZMNativeTableSchemaIsColumnNullable, 0},
  };
  for (const Kind& kind : kinds) {
    uint8_t answer = 9;
    EXPECT_EQ(kind.ask(child_, kind.column, &answer), 1);
    EXPECT_EQ(answer, kind.expected) << kind.column;
  }
  uint8_t answer = 9;
  EXPECT_EQ(ZMNativeTableSchemaIsColumnNullable(child_, 6, &answer), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  EXPECT_EQ(ZMNativeTableSchemaIsNeverSynchronized(child_, &answer), 1);
  EXPECT_EQ(answer, 0);
}

// Each default reads back as the catalog's text and answers exactly one of the kind questions
// (none for a literal or no default).
TEST_F(SchemaTest, EachDefaultAnswersItsOwnKind) {
  Exec(
      "CREATE TABLE kinds (id integer DEFAULT AUTOINCREMENT PRIMARY KEY, "
      "stamp_utc timestamp DEFAULT CURRENT UTC TIMESTAMP, made_on date DEFAULT CURRENT DATE, "
      "ref uniqueidentifier DEFAULT NEWID(), label varchar(5) DEFAULT 'x', n integer)");
  ZMTableSchema* kinds = nullptr;
  ASSERT_EQ(ZMNativeDatabaseSchemaGetTableSchema(database_, u"kinds", &kinds), 1) << Code();
  using Ask = int32_t (*)(ZMTableSchema*, int32_t, uint8_t*);
  const Ask asks[] = {
      ZMNativeTableSchemaIsColumnAutoIncrement,    ZMNativeTableSchemaIsColumnGlobalAutoIncrement,
      ZMNativeTableSchemaIsColumnCurrentTimestamp, ZMNativeTableSchemaIsColumnCurrentUTCTimestamp,
      ZMNativeTableSchemaIsColumnCurrentTime,      ZMNativeTableSchemaIsColumnCurrentDate,
      ZMNativeTableSchemaIsColumnNewUUID};
  constexpr size_t kNoKind = std::size(asks);
  struct Column {
    const char16_t* text;
    size_t kind;  // the one question (in asks) that answers 1
  };
  const Column columns[] = {{u"autoincrement", 0}, {u"current UTC timestamp", 3},
                            {u"current date", 5},  {u"newid", 6},
                            {u"'x'", kNoKind},     {u"", kNoKind}};
  for (size_t column = 0; column < std::size(columns); ++column) {
    const auto index = static_cast<int32_t>(column);
    EXPECT_EQ(ZMNativeTableSchemaGetColumnDefault(kinds, index, text_, kText), 1);
    EXPECT_EQ(Text(text_), columns[column].text);
    for (size_t kind = 0; kind < std::size(asks); ++kind) {
      uint8_t answer = 9;
      EXPECT_EQ(asks[kind](kinds, index, &answer), 1);
      EXPECT_EQ(answer, kind == columns[column].kind ? 1 : 0) << column << " " << kind;
    }
  }
  ZMNativeTableSchemaClose(kinds);
}

TEST_F(SchemaTest, DescribesIndexesAndForeignKeys) {
  uint16_t count = 0;
  EXPECT_EQ(ZMNativeTableSchemaGetIndexCount(child_, &count), 1);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(ZMNativeTableSchemaGetIndexName(child_, 1, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"primary");
  EXPECT_EQ(ZMNativeTableSchemaGetIndexName(child_, 9, text_, kText), 0);
  EXPECT_EQ(Text(text_), u"");
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  // The single-column index wins over a wider one listed before it.
  EXPECT_EQ(ZMNativeTableSchemaGetOptimalIndex(child_, 5, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"narrow_note");
  EXPECT_EQ(ZMNativeTableSchemaGetOptimalIndex(child_, 4, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"wide_price");
  EXPECT_EQ(ZMNativeTableSchemaGetOptimalIndex(child_, 2, text_, kText), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NO_INDEX_ON_COLUMN);

  ZMIndexSchema* index = nullptr;
  uint8_t answer = 9;
  ASSERT_EQ(ZMNativeTableSchemaGetPrimaryKey(child_, &index), 1);
  EXPECT_EQ(ZMNativeIndexSchemaIsPrimaryKey(index, &answer), 1);
  EXPECT_EQ(answer, 1);
  ZMNativeIndexSchemaClose(index);

  ASSERT_EQ(ZMNativeTableSchemaGetIndexSchema(child_, u"wide", &index), 1);
  EXPECT_EQ(ZMNativeIndexSchemaGetColumnCount(index, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ZMNativeIndexSchemaGetColumnName(index, 2, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"price");
  EXPECT_EQ(ZMNativeIndexSchemaIsColumnDescending(index, u"price", &answer), 1);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(ZMNativeIndexSchemaIsColumnDescending(index, u"NOTE", &answer), 1);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ZMNativeIndexSchemaIsColumnDescending(index, u"stamp", &answer), 0);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ZMNativeIndexSchemaGetReferencedTableName(index, text_, kText), 0);
  EXPECT_EQ(Code(), ZM_SQLE_INDEX_NOT_FOUND_FOR_TABLE);
  EXPECT_EQ(Text(text_), u"");
  ZMNativeIndexSchemaClose(index);

  ASSERT_EQ(ZMNativeTableSchemaGetIndexSchema(child_, u"fk_parent", &index), 1) << Code();
  struct Flag {
    int32_t (*ask)(ZMIndexSchema*, uint8_t*);
    uint8_t expected;
  };
  // A foreign key also reads as a unique key, as callers have always seen it.
  for (const Flag& flag :
       {Flag{ZMNativeIndexSchemaIsForeignKey, 1},
        Flag{ZMNativeIndexSchemaIsForeignKeyCheckOnCommit, 1},
        Flag{ZMNativeIndexSchemaIsForeignKeyNullable, 1}, Flag{ZMNativeIndexSchemaIsUniqueKey, 1},
        Flag{ZMNativeIndexSchemaIsUniqueIndex, 0}, Flag{ZMNativeIndexSchemaIsPrimaryKey, 0}}) {
    EXPECT_EQ(flag.ask(index, &answer), 1);
    EXPECT_EQ(answer, flag.expected);
  }
  EXPECT_EQ(ZMNativeIndexSchemaGetReferencedTableName(index, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"parent");
  EXPECT_EQ(ZMNativeIndexSchemaGetReferencedIndexName(index, text_, kText), 1);
  EXPECT_EQ(Text(text_), u"primary");
  ZMNativeIndexSchemaClose(index);

  EXPECT_EQ(ZMNativeTableSchemaGetIndexSchema(child_, u"none", &index), 0);
  EXPECT_EQ(index, nullptr);
  EXPECT_EQ(Code(), ZM_SQLE_INDEX_NOT_FOUND);

  // A unique constraint is a unique key, a unique index only a unique index.
  Exec("CREATE UNIQUE INDEX one_code ON parent (code, id)");
  ZMTableSchema* parent = nullptr;
  ASSERT_EQ(ZMNativeDatabaseSchemaGetTableSchema(database_, u"parent", &parent), 1);
  struct Kind {
    uint16_t position;
    const char16_t* name;
    uint8_t unique_key;
    uint8_t unique_index;
  };
  for (const Kind& kind : {Kind{2, u"parent", 1, 0}, Kind{3, u"one_code", 0, 1}}) {
    ASSERT_EQ(ZMNativeTableSchemaGetIndexName(parent, kind.position, text_, kText), 1);
    EXPECT_EQ(Text(text_), kind.name);
    ASSERT_EQ(ZMNativeTableSchemaGetIndexSchema(parent, text_, &index), 1);
    EXPECT_EQ(ZMNativeIndexSchemaIsUniqueKey(index, &answer), 1);
    EXPECT_EQ(answer, kind.unique_key) << kind.position;
    EXPECT_EQ(ZMNativeIndexSchemaIsUniqueIndex(index, &answer), 1);
    EXPECT_EQ(answer, kind.unique_index) << kind.position;
    EXPECT_EQ(ZMNativeIndexSchemaIsPrimaryKey(index, &answer), 1);
    EXPECT_EQ(answer, 0);
    ZMNativeIndexSchemaClose(index);
  }
  ZMNativeTableSchemaClose(parent);
}

// Column membership of an index, by 1-based column and index name.
TEST_F(SchemaTest, ColumnsOfAnIndex) {
  auto& table =
      *static_cast<zm::api::ZMTableSchemaImpl*>(static_cast<zm::api::ZMTableSchema*>(child_));
  const struct {
    uint16_t column;
    const char16_t* index;
    bool member;
    int32_t code;
  } cases[] = {{6, u"wide", true, 0},
               {5, u"wide", true, 0},
               {1, u"wide", false, 0},
               {1, u"primary", true, 0},
               {2, u"fk_parent", true, 0},
               {6, u"none", false, ZM_SQLE_INDEX_NOT_FOUND},
               {0, u"wide", false, ZM_SQLE_COLUMN_NOT_FOUND},
               {6, nullptr, false, ZM_SQLE_BAD_ARGUMENT}};
  for (const auto& c : cases) {
    EXPECT_EQ(table.IsColumnInIndex(c.column, c.index), c.member) << c.column;
    EXPECT_EQ(Code(), c.code) << c.column;
  }
}

// A table's name ending gives its synchronization type; only "no_sync" and "all_sync" answer
// the two questions, a download-only or a plain table neither.
TEST_F(SchemaTest, SynchronizationTypeAnswersItsOwnQuestion) {
  const struct {
    const char16_t* table;
    uint8_t never;
    uint8_t unchanged;
  } cases[] = {
      {u"t_nosync", 1, 0}, {u"t_allsync", 0, 1}, {u"t_download_only", 0, 0}, {u"t_plain", 0, 0}};
  for (const auto& c : cases) {
    Exec("CREATE TABLE " + Narrow(c.table) + " (a integer PRIMARY KEY)");
    ZMTableSchema* table = nullptr;
    ASSERT_EQ(ZMNativeDatabaseSchemaGetTableSchema(database_, c.table, &table), 1) << Code();
    uint8_t never = 9;
    uint8_t unchanged = 9;
    EXPECT_EQ(ZMNativeTableSchemaIsNeverSynchronized(table, &never), 1);
    EXPECT_EQ(ZMNativeTableSchemaUploadUnchangedRows(table, &unchanged), 1);
    EXPECT_EQ(never, c.never) << Narrow(c.table);
    EXPECT_EQ(unchanged, c.unchanged) << Narrow(c.table);
    ZMNativeTableSchemaClose(table);
  }
}

TEST_F(SchemaTest, AnswersPublicationMembership) {
  ZMTableSchema* parent = nullptr;
  ASSERT_EQ(ZMNativeDatabaseSchemaGetTableSchema(database_, u"parent", &parent), 1);
  uint8_t answer = 9;
  EXPECT_EQ(ZMNativeTableSchemaIsInPublication(parent, u"P_PARENT", &answer), 1);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(ZMNativeTableSchemaGetPublicationPredicate(parent, u"p_parent", text_, kText), 1);
  EXPECT_NE(Text(text_).find(u"id"), std::u16string::npos);
  EXPECT_EQ(ZMNativeTableSchemaIsInPublication(child_, u"p_parent", &answer), 1);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(ZMNativeTableSchemaIsInPublication(child_, u"unknown", &answer), 0);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(Code(), ZM_SQLE_PUBLICATION_NOT_FOUND);
  EXPECT_EQ(ErrorParameter(), u"unknown");
  ZMNativeTableSchemaClose(parent);

  // A table hands out a schema of its own.
  ZMTable* table = OpenTable(u"parent");
  ZMTableSchema* from_table = nullptr;
  ASSERT_EQ(ZMNativeTableGetTableSchema(table, &from_table), 1);
  int16_t count = 0;
  EXPECT_EQ(ZMNativeResultSetSchemaGetColumnCount(from_table, &count), 1);
  EXPECT_EQ(count, 2);
  ZMNativeTableSchemaClose(from_table);
  T(table).CloseResultSet();
}

TEST_F(SchemaTest, ConnectionMakesUuidsAndSetsOptionsSafely) {
  uint8_t first[ZM_GUID_BYTES] = {};
  uint8_t second[ZM_GUID_BYTES] = {};
  EXPECT_EQ(ZMNativeConnGetNewUUID(connection_, first), 1);
  EXPECT_EQ(ZMNativeConnGetNewUUID(connection_, second), 1);
  EXPECT_NE(std::u16string(first, first + ZM_GUID_BYTES),
            std::u16string(second, second + ZM_GUID_BYTES));
  EXPECT_EQ(ZMNativeConnGetNewUUID(connection_, nullptr), 0);
  EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT);
  EXPECT_EQ(ZMNativeConnSetDatabaseOption(connection_, u"global_database_id", u"100"), 1) << Code();
  EXPECT_EQ(
      ZMNativeConnSetDatabaseOption(connection_, u"global_database_id; DROP TABLE child", u"x"), 0);
  EXPECT_EQ(Code(), ZM_SQLE_BAD_ARGUMENT);
}

}  // namespace
}  // namespace zm_test
