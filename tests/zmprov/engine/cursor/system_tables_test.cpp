/*
 * Reads the engine's system tables through ordinary table cursors and compares their rows with the
 * tables that exist. The fixture supplies one user table, and the first test adds a second with
 * different flags, defaults and key order, so that rows of both appear side by side. Rows turns a
 * whole scan into text, which lets forward and backward walks be compared directly. The second
 * test makes sure that system names do not hide user tables with similar ones.
 */
#include "zmprov/engine/cursor/system_tables.h"

#include <gtest/gtest.h>

#include "tests/zmprov/engine/txn/txn_fixture.h"

namespace zm {
namespace {

class SystemTablesTest : public TxnFixture {
 protected:
  // Every row of a system table as text, columns joined by "|" (NULL as "~"). The table is found
  // by its name and walked as a statement's scan asks: through its primary index.
  std::vector<std::string> Rows(const char* name, CursorDirection direction) {
    const uint16_t id = db_->LookupTableId(name);
    EXPECT_NE(id, kNoTableId) << name;
    TableDefinition& table = *db_->Table(id);
    RowBuffer row(table.layout);
    TableCursor cursor;
    EXPECT_TRUE(cursor.Open(nullptr, id, 0, direction, &row, TableCursorKind::kIndex));
    // The caller asks for an index cursor, but the table decides: opening a system table yields
    // the kind that belongs to its name.
    EXPECT_EQ(cursor.Kind(), SystemTableKind(name));
    std::vector<std::string> rows;
    while (cursor.Step(direction)) {
      std::string line;
      for (size_t n = 0; n < table.columns.size(); ++n) {
        if (n > 0) line += "|";
        // NULL is tested before the text is fetched, so "~" stays distinct from an empty string,
        // which adds nothing between the bars.
        if (row.IsColumnNull(n)) {
          line += "~";
          continue;
        }
        char text[256] = {};
        row.Column(n).GetText(text, sizeof(text), true);
        line += text;
      }
      rows.push_back(line);
    }
    return rows;
  }
};

TEST_F(SystemTablesTest, CatalogRowsInBothDirections) {
  auto u = SampleTable("u");
  u->flags = kTableNoSync;
  u->columns[1].default_kind = DefaultKind::kLiteral;
  // Longer than the catalog shows: the row expected below holds 126 of the 200 characters, which
  // with the two quotes makes 128.
  u->columns[1].default_text = std::string(200, 'd');
  u->columns[2].default_kind = DefaultKind::kCurrentTimestamp;
  // Key columns are zero-based with the direction in a flag bit, so this is name descending, then
  // id ascending.
  u->indexes[1].key_columns = {1 | kKeyDescendingBit, 0};
  ASSERT_TRUE(db_->CreateTable(std::move(u))) << Code();
  // Rows carry the table's number, not its position in the database, so the expected texts are
  // built from it.
  const std::string t_number = std::to_string(T(0).number);
  const std::string u_number = std::to_string(T(1).number);

  const std::vector<std::string> tables = Rows("SYSTABLE", CursorDirection::kForward);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0], t_number + "|t|user|normal_sync|3|2|2|0|0");
  EXPECT_EQ(tables[1], u_number + "|u|user|no_sync|3|2|3|0|0");
  EXPECT_EQ(Rows("systable", CursorDirection::kBackward),
            (std::vector<std::string>{tables[1], tables[0]}));

  const std::vector<std::string> columns = Rows("syscolumn", CursorDirection::kForward);
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[0], t_number + "|1|id|2|0|N|~");
  EXPECT_EQ(columns[4], u_number + "|2|name|9|40|Y|'" + std::string(126, 'd') + "'");
  EXPECT_EQ(columns[5], u_number + "|3|note|10|32767|Y|current timestamp");

  const std::vector<std::string> keys = Rows("sysixcol", CursorDirection::kBackward);
  // One key column for each of the two indexes of t, one for the primary index of u, and two for
  // the index changed above.
  ASSERT_EQ(keys.size(), 5u);
  // A backward walk starts at the last key column of the last index. Key positions count from 0
  // but column numbers from 1, so position 1 is column 1, id, ascending, and position 0 is column
  // 2, name, descending.
  EXPECT_EQ(keys[0], u_number + "|2|1|1|A");
  EXPECT_EQ(keys[1], u_number + "|2|0|2|D");
  const std::vector<std::string> indexes = Rows("sysindex", CursorDirection::kForward);
  ASSERT_EQ(indexes.size(), 4u);
  // The 18 characters after the number are exactly "|1|primary|primary"; the rest of the row is
  // not compared.
  EXPECT_EQ(indexes[0].substr(0, t_number.size() + 18), t_number + "|1|primary|primary");

  EXPECT_EQ(Rows("syspublication", CursorDirection::kForward).size(), 1u);
  EXPECT_EQ(Rows("sysarticle", CursorDirection::kForward).size(), 0u);
  EXPECT_EQ(Rows("syssyncresult", CursorDirection::kForward).size(), 1u);
  EXPECT_EQ(Rows("syssyncresult", CursorDirection::kBackward).size(), 1u);
  // The definition is made once and found again.
  EXPECT_EQ(OpenSystemTable(*db_, "SysTable"), OpenSystemTable(*db_, "systable"));
  // A system name must match as a whole: one extra letter gives no table, by either route.
  EXPECT_EQ(OpenSystemTable(*db_, "systables"), kNoTableId);
  EXPECT_EQ(db_->LookupTableId("systables"), kNoTableId);
  // Asking for its storage (as a validation of the table does) makes none.
  TableDefinition& systable = *db_->Table(db_->LookupTableId("systable"));
  EXPECT_TRUE(db_->OpenTableStorage(systable));
  EXPECT_EQ(systable.header_record, 0u);
  EXPECT_EQ(systable.indexes[0].tree, nullptr);
}

TEST_F(SystemTablesTest, UserTablesWithTheSystemPrefixAreStillFound) {
  ASSERT_TRUE(db_->CreateTable(SampleTable("sys_orders"))) << Code();
  ASSERT_TRUE(db_->CreateTable(SampleTable("sysx"))) << Code();
  // The fixture's table has id 0, so the new ones get 1 and 2. Lookup ignores case here too.
  EXPECT_EQ(db_->LookupTableId("SYS_ORDERS"), 1);
  EXPECT_EQ(db_->LookupTableId("sysx"), 2);
  // Trying these names must not leave an error behind when they turn out to be user tables.
  EXPECT_EQ(Code(), 0);
}

}  // namespace
}  // namespace zm
