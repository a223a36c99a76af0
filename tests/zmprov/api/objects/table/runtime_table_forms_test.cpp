// The runtime's handle operations on a table opened by name: moves, host variables in and out,
// descriptions and information, the same calls that serve statement handles.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/zmprov/api/exports/table_fixture.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/runtime/statements/runtime_statements.h"
#include "zmprov/api/runtime/tables/open_table.h"

namespace zm_test {
namespace {

using zm::runtime::HostCode;
using zm::runtime::HostType;
using zm::runtime::SQLDA;
using zm::runtime::SqlVariable;

// Directions of a fetch: absolute, relative, before the first row and after the last.
constexpr int32_t kAbsolute = 1;
constexpr int32_t kRelative = 2;
constexpr int32_t kBeforeFirst = 3;
constexpr int32_t kAfterLast = 4;

// Each test starts with an empty table t, opened by name under handle_. The tests pass that handle
// to the runtime calls, in which columns count from 1: id is 1 and name is 2.
class RuntimeTableFormsTest : public TableExportsTest {
 protected:
  void SetUp() override {
    TableExportsTest::SetUp();
    Exec("CREATE TABLE t (id integer PRIMARY KEY, name varchar(10) NULL)");
    // A handle of 0 means that the open failed, with the reason in the SQLCA.
    handle_ = static_cast<uint16_t>(zm::runtime::RuntimeOpenTable(Sqlca(), "t", nullptr));
    ASSERT_NE(handle_, 0) << Sqlca().sqlcode;
  }
  void TearDown() override {
    // The handle goes before the base fixture ends the connection it belongs to. A test may have
    // closed it already, so the result is not checked here.
    zm::runtime::RuntimeClose(Sqlca(), handle_);
    TableExportsTest::TearDown();
  }
  zm::SQLCA& Sqlca() { return zm::api::ConnectionOf(connection_).GetSQLCA(); }
  // The variable only points at the caller's buffer and indicator, so both must outlive its use.
  // Without an indicator there is nowhere to report a NULL.
  static SqlVariable Variable(HostType type, void* data, uint16_t length, int16_t* indicator) {
    SqlVariable variable;
    variable.type = HostCode(type);
    variable.data = data;
    variable.length = length;
    variable.indicator = indicator;
    return variable;
  }
  // Sets both columns through the handle, then inserts the row through the open table's entry. A
  // failed assertion here leaves only this helper, not the test that called it.
  void Insert(int32_t id, const char* name) {
    // An indicator of -1 marks the value as NULL, so a null name stores NULL and its data pointer
    // stands for no text.
    int16_t null = name == nullptr ? -1 : 0;
    zm::runtime::RuntimeSetColumn(Sqlca(), handle_, 1, Variable(HostType::kInt32, &id, 4, nullptr));
    zm::runtime::RuntimeSetColumn(Sqlca(), handle_, 2,
                                  Variable(HostType::kText, const_cast<char*>(name), 10, &null));
    ASSERT_TRUE(zm::runtime::WithOpenTable<bool>(
        Sqlca(), static_cast<int16_t>(handle_), false,
        [](zm::runtime::OpenTableEntry& entry) { return entry.Insert(); }))
        << Sqlca().sqlcode;
  }

  uint16_t handle_ = 0;
};

TEST_F(RuntimeTableFormsTest, MovesAndExchangesHostVariables) {
  Insert(1, "one");
  Insert(2, nullptr);
  int32_t id = 0;
  // 4 stands after the last row, so one step back is the last; 3 before the first.
  zm::runtime::RuntimeFetch(Sqlca(), handle_, kAfterLast, 0, nullptr, nullptr);
  // With two rows, one step back from after the last lands on row 2, whose id is 2 and whose name
  // is NULL.
  zm::runtime::RuntimeFetch(Sqlca(), handle_, kRelative, -1, nullptr, nullptr);
  SqlVariable get_id = Variable(HostType::kInt32, &id, 4, nullptr);
  zm::runtime::RuntimeGetColumn(Sqlca(), handle_, 1, get_id);
  EXPECT_EQ(id, 2);
  char name[10] = {};
  SqlVariable get_name = Variable(HostType::kText, name, 10, nullptr);
  zm::runtime::RuntimeGetColumn(Sqlca(), handle_, 2, get_name);
  // The name is NULL and get_name has no indicator, so the read must fail.
  EXPECT_EQ(Sqlca().sqlcode, ZM_SQLE_NO_INDICATOR);

  zm::runtime::RuntimeFetch(Sqlca(), handle_, kBeforeFirst, 0, nullptr, nullptr);
  SQLDA row(2);
  // Both indicators start at 5, so the -1 expected below can only come from the fetch.
  int16_t indicators[2] = {5, 5};
  row[0] = Variable(HostType::kInt32, &id, 4, &indicators[0]);
  row[1] = Variable(HostType::kText, name, 10, &indicators[1]);
  row.SetDescribed(2);
  bool ok = false;
  // One step forward from before the first row reaches row 1, and the same call fills both
  // variables.
  zm::runtime::RuntimeFetch(Sqlca(), handle_, kRelative, 1, &row, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(name, "one");
  // Row 2 has a NULL name, which raises no error this time because the variable has an indicator.
  zm::runtime::RuntimeFetch(Sqlca(), handle_, kAbsolute, 2, &row, &ok);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(indicators[1], -1);

  int16_t state = 0;
  SqlVariable state_out = Variable(HostType::kInt16, &state, 2, nullptr);
  zm::runtime::RuntimeGetInfo(Sqlca(), handle_, zm::runtime::CursorInfo::kState, nullptr,
                              state_out);
  EXPECT_EQ(state, 1);
  uint32_t rows = 0;
  SqlVariable rows_out = Variable(HostType::kUInt32, &rows, 4, nullptr);
  zm::runtime::RuntimeGetInfo(Sqlca(), handle_, zm::runtime::CursorInfo::kRowCount, nullptr,
                              rows_out);
  EXPECT_EQ(rows, 2u);
  // The row count is answered for a table opened by name, but asking for the plan ends in an
  // error.
  zm::runtime::RuntimeGetInfo(Sqlca(), handle_, zm::runtime::CursorInfo::kPlan, nullptr, rows_out);
  EXPECT_EQ(Sqlca().sqlcode, ZM_SQLE_ROWS_AWAITING_UPLOAD);
}

TEST_F(RuntimeTableFormsTest, DescribesAndNamesColumnsAndClosesTheHandle) {
  SQLDA description(2);
  zm::runtime::RuntimeDescribeHandle(Sqlca(), handle_, &description, 0);
  EXPECT_EQ(description.Described(), 2);
  EXPECT_EQ(description[1].type, 9);
  // The length is the declared one of varchar(10), not that of any stored value, as the table is
  // empty.
  EXPECT_EQ(description[1].length, 10);
  // Names match whatever their case. Since columns count from 1, 0 is free to mean not found.
  EXPECT_EQ(zm::runtime::RuntimeColumnIndex(Sqlca(), handle_, "NAME"), 2u);
  EXPECT_EQ(zm::runtime::RuntimeColumnIndex(Sqlca(), handle_, "other"), 0u);
  EXPECT_EQ(Sqlca().sqlcode, ZM_SQLE_COLUMN_NOT_FOUND);
  char text[16] = {};
  SqlVariable info = Variable(HostType::kText, text, 16, nullptr);
  zm::runtime::RuntimeGetColumnInfo(Sqlca(), handle_, 2,
                                    zm::runtime::ColumnInfo::kBaseTableAndColumn, info);
  EXPECT_STREQ(text, "t.name");
  // The call writes the length back into the variable: six characters of t.name and the terminator
  // make 7, where 16 was the room given.
  EXPECT_EQ(info.length, 7);
  // Column 3 is the first past the end of the two-column table.
  zm::runtime::RuntimeGetColumnInfo(Sqlca(), handle_, 3, zm::runtime::ColumnInfo::kLabel, info);
  EXPECT_EQ(Sqlca().sqlcode, ZM_SQLE_COLUMN_NOT_FOUND);

  // Once closed, the handle must be refused as unknown and not reach the table again.
  zm::runtime::RuntimeClose(Sqlca(), handle_);
  int32_t id = 0;
  SqlVariable get_id = Variable(HostType::kInt32, &id, 4, nullptr);
  zm::runtime::RuntimeGetColumn(Sqlca(), handle_, 1, get_id);
  EXPECT_EQ(Sqlca().sqlcode, ZM_SQLE_UNKNOWN_STATEMENT_HANDLE);
}

}  // namespace
}  // namespace zm_test
