#include <gtest/gtest.h>

#include <utility>

#include "tests/zmprov/engine/txn/txn_fixture.h"

namespace zm {
namespace {

constexpr int32_t kNoParent = -194;
constexpr int32_t kReferenced = -198;
constexpr uint16_t kParent = 0;
constexpr uint16_t kChild = 1;
constexpr uint16_t kLateChild = 2;

// p (id primary key, name unique); c (id, pid, pname) with a foreign key on pid to p's primary
// key and one on pname to p's unique name index, both checked at once and allowing NULL; d (id,
// pid) whose foreign key is checked at commit and refuses NULL.
class ForeignKeyTest : public TxnFixture {
 protected:
  void SetUp() override {
    // Its own tables in place of the sample table that the transaction fixture makes.
    DatabaseFixture::SetUp();  // NOLINT(bugprone-parent-virtual-call)
    InstallTransactionHooks();
    ASSERT_TRUE(StartDatabase(true)) << Code();
    auto p = SampleTable("p");
    p->indexes[1].flags = kIndexUnique;
    ASSERT_TRUE(db_->CreateTable(std::move(p))) << Code();
    const uint16_t parent = T(kParent).number;
    auto c = SampleTable("c");
    c->columns[2] = Column("pname", SqlType::kVarchar, 40, true);
    c->columns[2].id = 3;
    c->columns[1] = Column("pid", SqlType::kInteger, 0, true);
    c->columns[1].id = 2;
    c->indexes[1] = ForeignKey("fk_p", {1}, parent, 1, kIndexNullableForeignKey, 2);
    c->indexes.push_back(ForeignKey("fk_name", {2}, parent, 2, kIndexNullableForeignKey, 3));
    ASSERT_TRUE(db_->CreateTable(std::move(c))) << Code();
    auto d = SampleTable("d");
    d->columns.pop_back();
    d->columns[1] = Column("pid", SqlType::kInteger, 0, true);
    d->columns[1].id = 2;
    d->indexes[1] = ForeignKey("fk_late", {1}, parent, 1, kIndexCheckOnCommit, 2);
    ASSERT_TRUE(db_->CreateTable(std::move(d))) << Code();
    ClearError();
    Connect(0);
    ASSERT_EQ(Insert(1, "a", kParent), kOk);
    ASSERT_EQ(Insert(2, "b", kParent), kOk);
    ASSERT_EQ(Commit(), kOk);
  }
  static IndexDefinition ForeignKey(const char* name, std::vector<uint16_t> keys, uint16_t table,
                                    uint16_t index_id, uint16_t flags, uint16_t id) {
    IndexDefinition index =
        Index(name, static_cast<uint16_t>(kIndexForeignKey | flags), std::move(keys));
    index.referenced_table_number = table;
    index.referenced_index_id = index_id;
    index.id = id;
    return index;
  }
  // A child row: id, then the key column values (0: NULL).
  int32_t InsertChild(uint16_t table, int32_t id, int32_t pid, const char* pname = nullptr) {
    RowBuffer row(T(table).layout);
    Fill(row, id, nullptr);
    if (pid != 0) {
      row.SetNullBit(1, false);
      row.Column(1).SetInt(pid);
    }
    if (pname != nullptr) {
      row.SetNullBit(2, false);
      row.Column(2).SetText(pname);
    }
    TableCursor cursor;
    if (cursor.Open(nullptr, table, 0, CursorDirection::kForward, &row)) cursor.InsertRow();
    return EndStatement();
  }
  using Params = std::vector<std::string>;
};

TEST_F(ForeignKeyTest, KeysCheckedAtOnceRefuseMissingParentsAndReferencedDeletes) {
  EXPECT_EQ(InsertChild(kChild, 10, 1, "b"), kOk);
  EXPECT_EQ(InsertChild(kChild, 11, 3), kNoParent);
  EXPECT_EQ(last_params_, (Params{"fk_p", "c"}));
  EXPECT_EQ(InsertChild(kChild, 12, 0, "zz"), kNoParent);
  EXPECT_EQ(last_params_, (Params{"fk_name", "c"}));
  EXPECT_EQ(InsertChild(kChild, 13, 0, nullptr), kOk);  // NULL keys pass
  EXPECT_EQ(Read(11, kChild), std::nullopt);
  ASSERT_EQ(Commit(), kOk);

  // Row 1 is referenced through the primary key, row 2 through the unique name index.
  EXPECT_EQ(Delete(1, kParent), kReferenced);
  EXPECT_EQ(last_params_, (Params{"p", "fk_p", "c"}));
  EXPECT_EQ(Delete(2, kParent), kReferenced);
  EXPECT_EQ(last_params_, (Params{"p", "fk_name", "c"}));
  EXPECT_EQ(Update(2, "renamed", kParent), kReferenced);
  // Changing a column that no child refers to keeps both keys.
  EXPECT_EQ(Update(1, "A", kParent), kOk);
  ASSERT_EQ(Commit(), kOk);
  // Once the child is deleted, the parent may go in the same transaction.
  EXPECT_EQ(Delete(10, kChild), kOk);
  EXPECT_EQ(Delete(1, kParent), kOk);
  EXPECT_EQ(Delete(2, kParent), kOk);
  ASSERT_EQ(Commit(), kOk);
  EXPECT_EQ(IdsByIndex(kParent, 0), std::vector<int32_t>{});
}

TEST_F(ForeignKeyTest, KeysCheckedAtCommitLeaveTheTransactionOpen) {
  // A NULL key under a key that refuses NULL: the statement passes, the commit does not.
  EXPECT_EQ(InsertChild(kLateChild, 1, 0), kOk);
  EXPECT_EQ(Commit(), kNoParent);
  EXPECT_EQ(last_params_, (Params{"fk_late", "d"}));
  EXPECT_EQ(Commit(), kNoParent);
  EXPECT_EQ(Read(1, kLateChild), "-");  // still there, still this transaction's
  EXPECT_EQ(Delete(1, kLateChild), kOk);
  EXPECT_EQ(InsertChild(kLateChild, 2, 2), kOk);
  ASSERT_EQ(Commit(), kOk);

  // Deleting the referenced parent passes the statement; the commit refuses it.
  EXPECT_EQ(Delete(2, kParent), kOk);
  EXPECT_EQ(Commit(), kNoParent);
  EXPECT_EQ(last_params_, (Params{"fk_late", "d"}));
  EXPECT_EQ(Read(2, kParent), std::nullopt);
  Rollback();
  EXPECT_EQ(Read(2, kParent), "b");
  EXPECT_EQ(IdsByIndex(kParent, 0), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace zm

namespace zm {
namespace {

TEST_F(ForeignKeyTest, CursorsStepThroughAForeignKeyBothWays) {
  for (int id = 10; id <= 12; ++id) ASSERT_EQ(InsertChild(kChild, id, 2, "a"), kOk);
  ASSERT_EQ(InsertChild(kChild, 13, 1), kOk);
  ASSERT_EQ(Commit(), kOk);
  RowBuffer parent(T(kParent).layout);
  TableCursor parents;
  ASSERT_TRUE(Find(parents, parent, 2, kParent));
  // The children of parent 2 through fk_p (index 1 of c).
  RowBuffer child(T(kChild).layout);
  TableCursor children;
  ASSERT_TRUE(children.Open(nullptr, kChild, 1, CursorDirection::kForward, &child));
  std::vector<int32_t> ids;
  for (bool more = children.StepReferencing(parent, 1); more;
       more = children.StepMatching(CursorDirection::kForward, 1)) {
    ids.push_back(child.Column(0).GetInt());
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{10, 11, 12}));
  // From a child to its parent through fk_name (index 2 of c) and p's name index.
  TableCursor by_name;
  RowBuffer found(T(kParent).layout);
  ASSERT_TRUE(by_name.Open(nullptr, kParent, 1, CursorDirection::kForward, &found));
  ASSERT_TRUE(Find(children, child, 10, kChild));
  ASSERT_TRUE(by_name.StepReferenced(child, kChild, 2));
  EXPECT_EQ(found.Column(0).GetInt(), 1);
  ASSERT_TRUE(Find(children, child, 13, kChild));
  EXPECT_FALSE(by_name.StepReferenced(child, kChild, 2));  // a NULL key refers to nothing
}

TEST_F(ForeignKeyTest, FindOrInsertAndRowsToUpload) {
  RowBuffer row(T(kParent).layout);
  TableCursor cursor;
  ASSERT_TRUE(cursor.Open(nullptr, kParent, 1, CursorDirection::kForward, &row));
  Fill(row, 2, "ignored");
  EXPECT_TRUE(cursor.FindOrInsert());
  char name[8] = {};
  row.Column(1).GetText(name, sizeof(name), true);
  EXPECT_STREQ(name, "b");
  Fill(row, 3, "c");
  EXPECT_FALSE(cursor.FindOrInsert());
  cursor.Close();
  ASSERT_EQ(EndStatement(), kOk);
  ASSERT_EQ(Commit(), kOk);
  EXPECT_EQ(Read(3, kParent), "c");
  // Three committed rows of p wait for the upload; d and c hold none.
  EXPECT_EQ(CountUploadRows(*db_, nullptr, 0), 3u);
  EXPECT_EQ(CountUploadRows(*db_, nullptr, 2), 2u);
  EXPECT_EQ(CountUploadRowsOfText(*db_, "zm_default_pub", 0), 3u);
  ASSERT_EQ(Delete(3, kParent), kOk);
  ASSERT_EQ(Commit(), kOk);
  EXPECT_EQ(CountUploadRows(*db_, nullptr, 0), 2u);
}

}  // namespace
}  // namespace zm
