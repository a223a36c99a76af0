#include <gtest/gtest.h>

#include <string>

#include "tests/zmprov/engine/txn/txn_fixture.h"
#include "zmprov/query/prepare/statement_services.h"
#include "zmprov/query/pubsync/ds_pub_sync.h"

namespace zm {
namespace {

// Table t (id, name, note) and publications over it, some with row conditions.
class PubSyncTest : public TxnFixture {
 protected:
  void Exec(const char* text) {
    SqlStatement s;
    ASSERT_TRUE(PrepareStatement(&s, &sqlca_, text)) << text << ": " << Code();
    ASSERT_TRUE(ExecuteStatementKind(&s)) << text << ": " << Code();
    ASSERT_TRUE(DropStatement(&s));
  }
  // The mask bit of a publication by name.
  uint64_t Bit(const char* name) {
    const int n = db_->FindPublication(name);
    EXPECT_GE(n, 0) << name;
    return uint64_t{1} << n;
  }
  std::string Text(uint64_t mask, bool& found) { return DsPubSyncText(*db_, T(), mask, found); }
};

TEST_F(PubSyncTest, TextJoinsTheSelectedConditionsOnSeparateLines) {
  Exec("create publication p1 (table t where id > 1)");
  Exec("create publication p2 (table t where name = '2' -- a trailing comment\n)");
  Exec("create publication p3 (table t where id < 0)");
  Exec("create publication p4 (table t)");
  bool found = false;
  EXPECT_EQ(Text(Bit("p1") | Bit("p2"), found),
            "SELECT * FROM \"t\" WHERE( id > 1\n) OR (name = '2' -- a trailing comment\n )");
  EXPECT_TRUE(found);
  // Publications outside the mask add nothing, nor do articles without a condition.
  EXPECT_EQ(Text(Bit("p3"), found), "SELECT * FROM \"t\" WHERE( id < 0\n )");
  EXPECT_EQ(Text(Bit("p4"), found), "SELECT * FROM \"t\"");
  EXPECT_FALSE(found);
}

TEST_F(PubSyncTest, InstalledFactoryReportsItsFailureThroughTheStatus) {
  InstallStatementHooks();
  ASSERT_EQ(InstalledPublicationRowFilterFactory(), &CreatePubSync);
  // A condition must compile when it is written; one whose column was dropped later does not.
  SqlStatement s;
  EXPECT_FALSE(PrepareStatement(&s, &sqlca_, "create publication bad (table t where nosuch > 1)"));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kColumnNotFound));
  ClearError();
  Exec("alter table t add extra int");
  Exec("create publication bad (table t where extra > 1)");
  Exec("alter table t drop extra");
  // The condition names no column of t: the factory gives none and the compile error stays.
  EXPECT_EQ(CreatePubSync(*db_, T(), Bit("bad")), nullptr);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kColumnNotFound));
  // The position points into the generated text: SELECT * FROM "t" WHERE( nosuch ...
  EXPECT_EQ(sqlca_.SqlCount(), 25 + 1);
  ClearError();
  EXPECT_EQ(db_->prepared_statements, 0);
}

}  // namespace
}  // namespace zm
