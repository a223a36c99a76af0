#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/zmprov/api/exports/table_fixture.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/stream/column_stream_table.h"
#include "zmprov/api/objects/table/table_object.h"

namespace zm_test {
namespace {

constexpr uint8_t kKindInt32 = ZM_EXCHANGE_INT32;

class TableTest : public TableExportsTest {
 protected:
  void SetUp() override {
    TableExportsTest::SetUp();
    Exec(
        "CREATE TABLE t (id integer NOT NULL DEFAULT AUTOINCREMENT PRIMARY KEY, "
        "name varchar(40), qty integer DEFAULT 7)");
  }
  // Inserts a row with an explicit id and name, the quantity left to its default.
  void InsertRow(ZMTable* table, int32_t id, const char16_t* name) {
    ASSERT_EQ(ZMNativeTableInsertBegin(table), 1);
    ASSERT_TRUE(T(table).SetInt(1, id));
    ASSERT_TRUE(T(table).SetString(2, name, -1));
    ASSERT_EQ(ZMNativeTableInsert(table), 1) << Code();
  }
  // The ids of the table in the order a forward walk gives.
  std::vector<int32_t> Ids(ZMTable* table) {
    std::vector<int32_t> ids;
    EXPECT_TRUE(T(table).BeforeFirst());
    while (T(table).Next()) ids.push_back(T(table).GetInt(1));
    return ids;
  }
};

// A walk in key order from either end; an empty table stands before the first and after the
// last row at once.
TEST_F(TableTest, WalksInKeyOrderFromEitherEnd) {
  ZMTable* table = OpenTable(u"t");
  EXPECT_TRUE(T(table).IsTable());
  auto& object = static_cast<zm::api::ZMTableImpl&>(T(table));
  EXPECT_EQ(object.ColumnByName(u"QTY"), 3);
  EXPECT_EQ(object.ColumnByName("name"), 2);
  EXPECT_EQ(object.ColumnByName("none"), 0);
  EXPECT_EQ(Code(), ZM_SQLE_COLUMN_NOT_FOUND);
  // The narrow forms meet the wide ones in the same row buffer.
  ASSERT_EQ(ZMNativeTableInsertBegin(table), 1);
  ASSERT_TRUE(T(table).SetInt(1, 5));
  ASSERT_TRUE(object.AppendStringChunk(2, "nar", -1));
  ASSERT_TRUE(object.AppendStringChunk(2, "row", 3));
  ASSERT_EQ(ZMNativeTableInsert(table), 1) << Code();
  ASSERT_TRUE(T(table).First());
  char narrow[8];
  ASSERT_TRUE(object.GetString(2, narrow, 5));
  EXPECT_EQ(std::string(narrow), "narr");
  EXPECT_EQ(object.GetStringChunk(2, narrow, 8, 3), 3u);
  EXPECT_EQ(std::string(narrow), "row");
  ASSERT_TRUE(object.SetString(2, "abc", 2));
  ASSERT_TRUE(T(table).Update());
  ASSERT_TRUE(T(table).Relative(0));
  EXPECT_EQ(T(table).GetStringLength(2), 2u);
  ASSERT_TRUE(T(table).Delete());
  EXPECT_FALSE(T(table).Next());
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  EXPECT_EQ(T(table).GetState(), 3);
  EXPECT_FALSE(T(table).Previous());
  EXPECT_EQ(T(table).GetState(), 2);
  for (const int32_t id : {30, 10, 20}) InsertRow(table, id, u"x");
  EXPECT_EQ(Ids(table), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_TRUE(T(table).AfterLast());
  ASSERT_TRUE(T(table).Previous());
  EXPECT_EQ(T(table).GetInt(1), 30);
  ASSERT_TRUE(T(table).First());
  EXPECT_EQ(T(table).GetInt(1), 10);
  ASSERT_TRUE(T(table).Relative(2));
  EXPECT_EQ(T(table).GetInt(1), 30);
  ASSERT_TRUE(T(table).Relative(0));
  EXPECT_EQ(T(table).GetInt(1), 30);
  EXPECT_EQ(T(table).GetRowCount(0), 3u);
  EXPECT_EQ(T(table).GetRowCount(2), 2u);
  EXPECT_EQ(T(table).GetInt(1), 30);
  ASSERT_TRUE(T(table).Last());
  ASSERT_TRUE(T(table).Previous());
  EXPECT_EQ(T(table).GetInt(1), 20);
  T(table).CloseResultSet();
}

// Finds compare equal keys; lookups take the nearest row in the direction of travel; a miss
// stands at the end it travelled to.
TEST_F(TableTest, FindsAndLookupsByKey) {
  ZMTable* table = OpenTable(u"t");
  for (const int32_t id : {10, 20, 30}) InsertRow(table, id, u"x");
  uint8_t found = 9;
  ASSERT_EQ(ZMNativeTableLookupBegin(table), 1);
  ASSERT_TRUE(T(table).SetInt(1, 15));
  EXPECT_EQ(ZMNativeTableLookupForward(table, 1, &found), 1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(T(table).GetInt(1), 20);
  ASSERT_TRUE(T(table).SetInt(1, 15));
  EXPECT_EQ(ZMNativeTableLookupBackward(table, 0, &found), 1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(T(table).GetInt(1), 10);
  ASSERT_TRUE(T(table).SetInt(1, 15));
  EXPECT_EQ(ZMNativeTableFindFirst(table, 1, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  EXPECT_EQ(T(table).GetState(), 3);
  ASSERT_TRUE(T(table).SetInt(1, 20));
  EXPECT_EQ(ZMNativeTableFindFirst(table, 0, &found), 1);
  EXPECT_EQ(T(table).GetInt(1), 20);
  EXPECT_EQ(ZMNativeTableFindNext(table, 1, &found), 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  EXPECT_EQ(ZMNativeTableFindNext(table, 1, &found), 0);
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  ASSERT_TRUE(T(table).SetInt(1, 30));
  EXPECT_EQ(ZMNativeTableFindLast(table, 1, &found), 1);
  EXPECT_EQ(T(table).GetInt(1), 30);
  T(table).CloseResultSet();

  // Without an index there is no key to find by.
  ZMTable* natural = OpenTable(u"t", u"");
  EXPECT_EQ(Ids(natural).size(), 3u);
  EXPECT_EQ(ZMNativeTableFindBegin(natural), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NOT_UPDATABLE);
  EXPECT_EQ(ZMNativeTableLookupForward(natural, 1, &found), 0);
  EXPECT_EQ(Code(), ZM_SQLE_NOT_UPDATABLE);
  T(natural).CloseResultSet();
}

// Columns not given take their defaults; an explicit autoincrement value moves the next one on.
TEST_F(TableTest, InsertGivesDefaultsAndUpdatesAndDeletesTheCurrentRow) {
  ZMTable* table = OpenTable(u"t");
  InsertRow(table, 50, u"first");
  ASSERT_EQ(ZMNativeTableInsertBegin(table), 1);
  ASSERT_TRUE(T(table).SetString(2, u"second", -1));
  ASSERT_EQ(ZMNativeTableInsert(table), 1) << Code();
  ASSERT_TRUE(T(table).Last());
  EXPECT_EQ(T(table).GetInt(1), 51);
  EXPECT_EQ(T(table).GetInt(3), 7);
  char16_t name[8];
  ASSERT_TRUE(T(table).GetString(2, name, 4));
  EXPECT_EQ(std::u16string(name), u"sec");
  EXPECT_EQ(T(table).GetStringLength(2), 6u);

  ASSERT_TRUE(T(table).SetInt(3, 9));
  ASSERT_TRUE(T(table).Update()) << Code();
  ASSERT_TRUE(T(table).SetNull(2));
  ASSERT_TRUE(T(table).Update()) << Code();
  ASSERT_TRUE(T(table).First());
  ASSERT_TRUE(T(table).Next());
  EXPECT_EQ(T(table).GetInt(3), 9);
  EXPECT_TRUE(T(table).IsNull(2));
  EXPECT_EQ(T(table).GetInt(2), 0);

  ASSERT_TRUE(T(table).Delete());
  EXPECT_FALSE(T(table).Delete());
  EXPECT_EQ(Code(), ZM_SQLE_NO_CURRENT_ROW);
  EXPECT_EQ(Ids(table), (std::vector<int32_t>{50}));
  EXPECT_FALSE(T(table).Update());
  EXPECT_EQ(Code(), ZM_SQLE_NO_CURRENT_ROW);

  // Emptying is a change like any other: rolled back, the rows are there again.
  ASSERT_EQ(ZMNativeConnCommit(connection_), 1);
  ASSERT_EQ(ZMNativeTableDeleteAllRows(table), 1);
  EXPECT_FALSE(T(table).Next());
  EXPECT_EQ(Code(), ZM_SQLE_ROW_NOT_FOUND);
  ASSERT_EQ(ZMNativeConnRollback(connection_), 1);
  EXPECT_EQ(Ids(table), (std::vector<int32_t>{50}));
  ASSERT_EQ(ZMNativeTableTruncateTable(table), 1);
  ASSERT_EQ(ZMNativeConnCommit(connection_), 1);
  EXPECT_EQ(Ids(table), std::vector<int32_t>{});
  T(table).CloseResultSet();
}

// A duplicate key fails the insert and undoes its row: the table is as it was, and the next
// insert and the commit go on as if the failed one had not been tried.
TEST_F(TableTest, ADuplicateKeyInsertIsUndoneWhole) {
  ZMTable* table = OpenTable(u"t");
  InsertRow(table, 50, u"first");
  ASSERT_EQ(ZMNativeTableInsertBegin(table), 1);
  ASSERT_TRUE(T(table).SetInt(1, 50));
  EXPECT_EQ(ZMNativeTableInsert(table), 0);
  EXPECT_EQ(Code(), ZM_SQLE_PRIMARY_KEY_NOT_UNIQUE);
  EXPECT_EQ(Ids(table), (std::vector<int32_t>{50}));
  InsertRow(table, 60, u"second");
  ASSERT_EQ(ZMNativeConnCommit(connection_), 1) << Code();
  ASSERT_EQ(ZMNativeConnRollback(connection_), 1);
  EXPECT_EQ(Ids(table), (std::vector<int32_t>{50, 60}));
  T(table).CloseResultSet();
}

// A value that fails to go in leaves its column unset: the insert gives the column its default,
// not what the row buffer still held from the row before.
TEST_F(TableTest, AFailedSetterLeavesTheColumnToItsDefault) {
  Exec("CREATE TABLE w (id integer PRIMARY KEY, qty integer DEFAULT 7, stamp timestamp NULL)");
  ZMTable* table = OpenTable(u"w");
  const NativeTimestamp good{2024, 5, 6, 7, 8, 9, 10};
  const NativeTimestamp bad_month{2024, 13, 6, 7, 8, 9, 10};
  ASSERT_EQ(ZMNativeTableInsertBegin(table), 1);
  ASSERT_EQ(ZMNativeResultSetSetInt32(table, 0, 1), 1);
  ASSERT_EQ(ZMNativeResultSetSetInt32(table, 1, 5), 1);
  ASSERT_EQ(ZMNativeResultSetSetDateTime(table, 2, &good), 1);
  ASSERT_EQ(ZMNativeTableInsert(table), 1) << Code();

  ASSERT_EQ(ZMNativeTableInsertBegin(table), 1);
  ASSERT_EQ(ZMNativeResultSetSetInt32(table, 0, 2), 1);
  EXPECT_EQ(ZMNativeResultSetSetString(table, 1, u"many"), 0);
  EXPECT_EQ(Code(), ZM_SQLE_CONVERSION_ERROR);
  EXPECT_EQ(ZMNativeResultSetSetDateTime(table, 2, &bad_month), 0);
  EXPECT_EQ(Code(), ZM_SQLE_CONVERSION_ERROR);
  ASSERT_EQ(ZMNativeTableInsert(table), 1) << Code();

  uint8_t found = 0;
  ASSERT_EQ(ZMNativeResultSetLast(table, &found), 1);
  int32_t qty = 0;
  uint8_t is_null = 0;
  EXPECT_EQ(ZMNativeResultSetGetInt32(table, 1, &qty), 1);
  EXPECT_EQ(qty, 7);
  EXPECT_EQ(ZMNativeResultSetIsNull(table, 2, &is_null), 1);
  EXPECT_EQ(is_null, 1);
  T(table).CloseResultSet();
}

// Every typed getter and setter round-trips through the row buffer, and the wrong calls give
// their codes with the table still usable.
TEST_F(TableTest, TypedValuesRoundTripAndBadCallsKeepTheTableUsable) {
  Exec(
      "CREATE TABLE v (id integer PRIMARY KEY, u64 unsigned bigint, d double, f real, "
      "ts timestamp, g uniqueidentifier, b binary(8), num numeric(10,2))");
  ZMTable* table = OpenTable(u"v");
  const zm::DateTimeParts when{2024, 1, 0, 0, 29, 23, 59, 59, {0, 0}, 999000};
  const uint8_t guid[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                            0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  const uint8_t bytes[] = {3, 0, 'a', 'b', 'c'};
  ASSERT_EQ(ZMNativeTableInsertBegin(table), 1);
  ASSERT_TRUE(T(table).SetInt(1, 1));
  ASSERT_TRUE(T(table).SetIntWithType(2, UINT64_MAX, ZM_EXCHANGE_UINT64));
  ASSERT_TRUE(T(table).SetDouble(3, 2.5));
  ASSERT_TRUE(T(table).SetFloat(4, 1.25F));
  ASSERT_TRUE(T(table).SetDateTime(5, &when));
  ASSERT_TRUE(T(table).SetGuid(6, guid));
  ASSERT_TRUE(T(table).SetBinary(7, bytes));
  ASSERT_TRUE(T(table).SetString(8, u"12.345", -1));
  ASSERT_EQ(ZMNativeTableInsert(table), 1) << Code();
  ASSERT_TRUE(T(table).First());
  EXPECT_EQ(T(table).GetIntWithType(2, ZM_EXCHANGE_UINT64), UINT64_MAX);
  EXPECT_EQ(T(table).GetDouble(3), 2.5);
  EXPECT_EQ(T(table).GetFloat(4), 1.25F);
  zm::DateTimeParts read{};
  ASSERT_TRUE(T(table).GetDateTime(5, &read));
  EXPECT_EQ(read.year, 2024);
  EXPECT_EQ(read.month, 1);
  EXPECT_EQ(read.day, 29);
  EXPECT_EQ(read.second, 59);
  EXPECT_EQ(read.microsecond, 999000u);
  uint8_t back[16] = {};
  ASSERT_TRUE(T(table).GetGuid(6, back));
  EXPECT_EQ(std::vector<uint8_t>(back, back + 16), std::vector<uint8_t>(guid, guid + 16));
  char16_t text[40];
  ASSERT_TRUE(T(table).GetString(6, text, 40));
  EXPECT_EQ(std::u16string(text), u"00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(T(table).GetBinaryLength(6), 16u);
  EXPECT_EQ(T(table).GetBinaryLength(7), 3u);
  ASSERT_TRUE(T(table).GetString(8, text, 40));
  EXPECT_EQ(std::u16string(text), u"12.35");

  struct BadCall {
    const char* what;
    bool ok;
    int32_t code;
  };
  const BadCall calls[] = {
      {"column 0", T(table).GetInt(0) != 0 || Code() != ZM_SQLE_COLUMN_NOT_FOUND, 0},
      {"kind 9", T(table).GetIntWithType(1, 9) != 0 || Code() != ZM_SQLE_INTEGER_KIND_INVALID, 0},
      {"null buffer", T(table).GetString(2, nullptr, 4) || Code() != ZM_SQLE_BAD_ARGUMENT, 0},
      {"capacity", T(table).GetString(2, text, 32768) || Code() != ZM_SQLE_BAD_ARGUMENT, 0},
      {"insert begin on no column", T(table).SetInt(9, 1) || Code() != ZM_SQLE_COLUMN_NOT_FOUND, 0},
  };
  for (const BadCall& call : calls) EXPECT_FALSE(call.ok) << call.what;
  EXPECT_EQ(T(table).GetInt(1), 1);
  EXPECT_EQ(Code(), 0);
  (void)kKindInt32;
  T(table).CloseResultSet();
}

// Long values go in and out piecewise: appends in odd chunks (a surrogate pair cut between two),
// reads that continue, measures from an offset, and a refusal for a type without pieces.
TEST_F(TableTest, LongValuesInPieces) {
  Exec("CREATE TABLE doc (id integer PRIMARY KEY, body long varchar, n integer)");
  ZMTable* table = OpenTable(u"doc");
  std::u16string value;
  for (size_t i = 0; value.size() < 1000000; ++i) value += static_cast<char16_t>(u'a' + i % 26);
  value += u"\xD83D\xDE00";
  ASSERT_EQ(ZMNativeTableInsertBegin(table), 1);
  ASSERT_TRUE(T(table).SetInt(1, 1));
  // Odd pieces; the last but one ends between the two units of the final character.
  constexpr size_t kPiece = 4099;
  for (size_t at = 0; at + 1 < value.size();) {
    const size_t n = std::min(value.size() - 1 - at, kPiece);
    ASSERT_TRUE(T(table).AppendStringChunk(2, value.data() + at, static_cast<int32_t>(n)))
        << Code();
    at += n;
  }
  ASSERT_TRUE(T(table).AppendStringChunk(2, &value.back(), 1));
  EXPECT_FALSE(T(table).AppendStringChunk(3, u"1", 1));
  EXPECT_EQ(Code(), ZM_SQLE_NOT_PIECEWISE_COLUMN);
  EXPECT_EQ(ErrorParameter(), u"n");
  ASSERT_EQ(ZMNativeTableInsert(table), 1) << Code();

  ASSERT_TRUE(T(table).First());
  EXPECT_EQ(T(table).GetStringChunk(2, nullptr, 0, 0), value.size());
  std::u16string read;
  char16_t piece[777];
  uint32_t offset = 0;
  for (;;) {
    const uint32_t n = T(table).GetStringChunk(2, piece, 777, offset);
    offset = zm::api::kContinueOffset;
    if (n == 0) break;
    read.append(piece, n);
  }
  EXPECT_EQ(read.size(), value.size());
  EXPECT_TRUE(read == value);
  EXPECT_EQ(T(table).GetStringChunk(2, piece, 1, 0), 0u);
  EXPECT_EQ(piece[0], u'\0');
  EXPECT_EQ(T(table).GetStringChunk(2, nullptr, 0, static_cast<uint32_t>(value.size()) + 5), 0u);

  ASSERT_TRUE(T(table).SetString(2, u"abcdefghijkl", -1));
  ASSERT_TRUE(T(table).Update());
  ASSERT_TRUE(T(table).Relative(0));
  EXPECT_EQ(T(table).GetStringChunk(2, nullptr, 0, 5), 7u);
  uint8_t bytes[4];
  EXPECT_EQ(T(table).GetByteChunk(2, bytes, 4, 10), 2u);
  EXPECT_EQ(bytes[0], 'k');

  // A setter replaces what an open append stream on the column had written.
  ASSERT_EQ(ZMNativeTableInsertBegin(table), 1);
  ASSERT_TRUE(T(table).SetInt(1, 2));
  ASSERT_TRUE(T(table).AppendStringChunk(2, u"appended", -1));
  ASSERT_TRUE(T(table).SetString(2, u"set", -1));
  ASSERT_EQ(ZMNativeTableInsert(table), 1) << Code();
  ASSERT_TRUE(T(table).Last());
  char16_t text[16];
  ASSERT_TRUE(T(table).GetString(2, text, 16));
  EXPECT_EQ(std::u16string(text), u"set");
  T(table).CloseResultSet();
}

// A bad open gives its code and leaves no object behind; a closed connection closes its tables.
TEST_F(TableTest, FailedOpensLeaveNothingAndCloseGoesWithTheConnection) {
  ZMTable* table = reinterpret_cast<ZMTable*>(1);
  EXPECT_EQ(ZMNativeConnOpenTable(connection_, u"missing", nullptr, &table), 0);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(Code(), ZM_SQLE_TABLE_NOT_FOUND);
  EXPECT_EQ(ErrorParameter(), u"missing");
  EXPECT_EQ(ZMNativeConnOpenTable(connection_, u"t", u"nope", &table), 0);
  EXPECT_EQ(Code(), ZM_SQLE_INDEX_NOT_FOUND);
  EXPECT_EQ(ZMNativeConnOpenTable(connection_, nullptr, nullptr, &table), 0);
  EXPECT_EQ(zm::api::ConnectionOf(connection_).ChildCount(), 0u);
  // Left open on purpose: closing the connection in TearDown closes it.
  OpenTable(u"t");
  EXPECT_EQ(zm::api::ConnectionOf(connection_).ChildCount(), 1u);
}

}  // namespace
}  // namespace zm_test
