// What parsing records for statements beyond their trees: definitions, flags and operands.
#include <gtest/gtest.h>

#include <string>

#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/parse/parse_text.h"
#include "zmprov/query/parse/token_kind.h"

namespace {

using zm::SqlStatement;
using zm::SqlStatementKind;

std::string Str(const zm::DsName& name) { return std::string(name.text, name.length); }
std::string Str(const zm::DsExpr* node) { return std::string(node->text, node->length); }

// Columns and constraints are linked lists in source order, walked here by next. The flags are
// compared for equality, so an extra bit fails as well as a missing one.
TEST(StatementRecords, CreateTableColumnsAndConstraints) {
  SqlStatement s;
  ASSERT_EQ(zm::DsParseStatement(
                s,
                "CREATE TABLE t (a int PRIMARY KEY, b char DEFAULT 'it''s', c bit, d bit NULL, "
                "e numeric(5, 2) NOT NULL, CONSTRAINT fk FOREIGN KEY (b) REFERENCES u (x) "
                "CHECK ON COMMIT, NOT NULL FOREIGN KEY (e) REFERENCES v (y), UNIQUE (c DESC) "
                "WITH MAX HASH SIZE 8, SYNCHRONIZE DOWNLOAD)"),
            0);
  EXPECT_EQ(s.kind, SqlStatementKind::kCreateTable);
  EXPECT_EQ(Str(s.table_name), "t");
  const zm::DsColumnDef* a = s.columns;
  const zm::DsColumnDef* b = a->next;
  const zm::DsColumnDef* c = b->next;
  const zm::DsColumnDef* d = c->next;
  const zm::DsColumnDef* e = d->next;
  EXPECT_EQ(a->type, zm::TypeCode(zm::SqlType::kInteger));  // a key column is not nullable
  // Nullability is a bit on top of the type code. A column without NULL or NOT NULL is nullable,
  // as b shows, except for the key column a and the bit column c below.
  EXPECT_EQ(b->type, zm::TypeCode(zm::SqlType::kVarchar) | zm::kColumnNullableBit);
  EXPECT_EQ(b->width, 1);  // a character column without a length
  EXPECT_EQ(b->default_kind, zm::DsDefaultKind::kLiteral);
  EXPECT_EQ(std::string(b->default_text, b->default_length), "it's");
  // A bit column is nullable only when NULL is written, as for d.
  EXPECT_EQ(c->type, zm::TypeCode(zm::SqlType::kBit));
  EXPECT_EQ(d->type, zm::TypeCode(zm::SqlType::kBit) | zm::kColumnNullableBit);
  EXPECT_EQ(e->type, zm::TypeCode(zm::SqlType::kNumeric));
  // For a numeric column, width packs precision and scale into one word instead of holding a
  // length.
  EXPECT_EQ(e->width, zm::PrecisionScaleWord(5, 2));

  // The PRIMARY KEY written on column a becomes an index definition in the same list as the table
  // constraints, first here because a comes first, and gets the name primary.
  const zm::DsIndexDef* primary = s.constraints;
  EXPECT_EQ(Str(primary->name), "primary");
  EXPECT_EQ(primary->flags, zm::kIndexPrimary);
  const zm::DsIndexDef* fk = primary->next;
  EXPECT_EQ(Str(fk->name), "fk");
  // A foreign key allows nulls unless NOT NULL stands before FOREIGN KEY, as it does for the next
  // one, whose flags are the foreign key bit alone.
  EXPECT_EQ(fk->flags,
            zm::kParsedIndexForeignKey | zm::kIndexAllowsNulls | zm::kParsedIndexCheckOnCommit);
  EXPECT_EQ(Str(fk->referenced_table), "u");
  const zm::DsIndexDef* strict = fk->next;
  EXPECT_EQ(strict->flags, zm::kParsedIndexForeignKey);
  const zm::DsIndexDef* unique = strict->next;
  EXPECT_EQ(unique->flags, zm::kIndexUniqueConstraint);
  EXPECT_EQ(unique->columns->flags, zm::kKeyColumnDescending);
  // A separate flag tells whether a hash size was given, so the number need not double as a
  // marker.
  EXPECT_TRUE(unique->has_hash_size);
  EXPECT_EQ(unique->hash_size, 8);
  EXPECT_TRUE(s.has_sync_type);
  EXPECT_EQ(s.sync_type, zm::kSyncDownload);
}

TEST(StatementRecords, SynchronizeClauseValues) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"ON", zm::kSyncOn}, {"OFF", zm::kSyncOff}, {"ALL", zm::kSyncAll}};
  for (const auto& [word, value] : cases) {
    // A new statement for each word, so a value left by the previous one cannot satisfy the check.
    SqlStatement s;
    ASSERT_EQ(
        zm::DsParseStatement(s, std::string("CREATE TABLE t (a int, SYNCHRONIZE ") + word + ")"),
        0);
    EXPECT_EQ(s.sync_type, value) << word;
  }
  SqlStatement alter;
  ASSERT_EQ(zm::DsParseStatement(alter, "ALTER TABLE t ALTER SYNCHRONIZE OFF"), 0);
  EXPECT_EQ(alter.kind, SqlStatementKind::kAlterSynchronize);
  EXPECT_EQ(alter.sync_type, zm::kSyncOff);
}

// String operands are stored as their value, without the outer quotes and with doubled quotes and
// escapes resolved, wherever the grammar takes one.
TEST(StatementRecords, StringOperandsAreDecoded) {
  SqlStatement user;
  // The C++ literal passes \x21 to the parser, which turns it into an exclamation mark; the
  // doubled quote becomes a single one.
  ASSERT_EQ(zm::DsParseStatement(user, "CREATE USER bob IDENTIFIED BY 'it''s\\x21'"), 0);
  EXPECT_EQ(user.kind, SqlStatementKind::kCreateUser);
  EXPECT_EQ(Str(user.name_operand), "bob");
  EXPECT_EQ(Str(user.value_operand), "it's!");

  SqlStatement drop;
  ASSERT_EQ(zm::DsParseStatement(drop, "ALTER TABLE t DROP CONSTRAINT 'c''1'"), 0);
  // The constraint to drop is kept in new_name, although nothing is renamed.
  EXPECT_EQ(Str(drop.new_name), "c'1");

  SqlStatement option;
  ASSERT_EQ(zm::DsParseStatement(option, "SET OPTION date_format = 'YYYY''MM'"), 0);
  EXPECT_EQ(Str(option.value_operand), "YYYY'MM");

  SqlStatement load;
  ASSERT_EQ(zm::DsParseStatement(load,
                                 "LOAD TABLE t (a, b) FROM 'a''b.txt' DELIMITED BY '''' "
                                 "SKIP 3 DEFAULTS ON ENCODING 'utf-8' STRIP OFF "
                                 "WITH CHECKPOINT ON COMPUTES OFF CHECK CONSTRAINTS OFF"),
            0);
  EXPECT_EQ(load.kind, SqlStatementKind::kLoadTable);
  EXPECT_EQ(Str(load.name_operand), "a'b.txt");
  // Four quotes in the SQL are a string holding one quote, which is stored as a single character.
  EXPECT_EQ(load.load_delimiter, '\'');
  EXPECT_EQ(load.load_skip, 3u);
  // STRIP keeps the keyword's token kind rather than a flag bit.
  EXPECT_EQ(load.load_strip, zm::kKwOff);
  // Some bits stand for an option switched off: COMPUTES OFF and CHECK CONSTRAINTS OFF set theirs,
  // whereas DEFAULTS and WITH CHECKPOINT set theirs with ON.
  EXPECT_EQ(load.load_flags, zm::kLoadDefaults | zm::kLoadUtf8 | zm::kLoadWithCheckpoint |
                                 zm::kLoadNoComputes | zm::kLoadNoCheckConstraints);
  EXPECT_EQ(zm::DsListLength(load.target_columns), 2u);
  ASSERT_NE(load.plan_root, nullptr);
  // The scan is reachable both from the statement and as the root's input; both must be the same
  // node.
  EXPECT_EQ(load.plan_root->input, load.scan);

  SqlStatement profile;
  // The mixed case of MeRgE checks that the word is matched without regard to case.
  ASSERT_EQ(zm::DsParseStatement(profile, "ALTER SYNCHRONIZATION PROFILE p MeRgE 'a=''1'''"), 0);
  EXPECT_EQ(profile.kind, SqlStatementKind::kMergeSyncProfile);
  EXPECT_EQ(Str(profile.profile->name), "p");
  EXPECT_EQ(Str(profile.profile->options), "a='1'");
}

TEST(StatementRecords, PublicationConditionsKeepTheirSourceText) {
  SqlStatement s;
  // The uneven blanks are deliberate: a condition is recorded as an offset and length in the
  // statement text and must leave out blanks before and after it, at a comma, a parenthesis or the
  // end of the text.
  const std::string text = "CREATE PUBLICATION p (TABLE t WHERE a > 1 , TABLE u WHERE  b = 2  )";
  ASSERT_EQ(zm::DsParseStatement(s, text), 0);
  const zm::DsArticle* first = s.articles;
  const zm::DsArticle* second = first->next;
  EXPECT_EQ(std::string(s.text + first->condition_offset, first->condition_length), "a > 1");
  EXPECT_EQ(std::string(s.text + second->condition_offset, second->condition_length), "b = 2");

  SqlStatement add;
  ASSERT_EQ(zm::DsParseStatement(add, "ALTER PUBLICATION p ADD TABLE v WHERE c < 3  "), 0);
  EXPECT_EQ(add.kind, SqlStatementKind::kAddArticle);
  EXPECT_EQ(std::string(add.text + add.articles->condition_offset, add.articles->condition_length),
            "c < 3");
}

TEST(StatementRecords, QueryBlocksRowLimitsAndCursorWishes) {
  SqlStatement top0;
  ASSERT_EQ(zm::DsParseStatement(top0, "SELECT TOP 0 a FROM t"), 0);
  // TOP 0 is a real limit of no rows, so has_row_limit must set it apart from a query without TOP,
  // whose flag is false below.
  EXPECT_TRUE(top0.plan_root->has_row_limit);
  EXPECT_EQ(top0.plan_root->row_count, 0u);
  EXPECT_TRUE(top0.plan_root->top_block);

  SqlStatement plain;
  ASSERT_EQ(zm::DsParseStatement(plain, "SELECT a FROM t FOR UPDATE OPTION (FORCE ORDER)"), 0);
  EXPECT_FALSE(plain.plan_root->has_row_limit);
  EXPECT_TRUE(plain.plan_root->ungrouped);
  EXPECT_TRUE(plain.for_update);
  // Zero-based offset of FOR: "SELECT a FROM t " is 16 characters long.
  EXPECT_EQ(plain.for_position, 16u);
  EXPECT_TRUE(plain.force_order);

  SqlStatement u;
  ASSERT_EQ(zm::DsParseStatement(u,
                                 "(SELECT a FROM t UNION SELECT b FROM u) UNION ALL "
                                 "SELECT c FROM v ORDER BY 1"),
            0);
  // Expected shape: the root is a query expression carrying ORDER BY over the UNION ALL; its first
  // branch is another query expression, for the parenthesised UNION, whose first branch is SELECT
  // a FROM t.
  const zm::DsDfo* result = u.plan_root;
  ASSERT_TRUE(result->query_expression);
  ASSERT_NE(result->order_by, nullptr);
  // The top block is the first select block, reached through the nested unions.
  const zm::DsDfo* inner = result->input->branches[0];
  EXPECT_TRUE(inner->union_branch);
  EXPECT_TRUE(inner->input->branches[0]->top_block);
  EXPECT_FALSE(result->top_block);

  SqlStatement insert;
  ASSERT_EQ(zm::DsParseStatement(insert, "INSERT INTO t SELECT a FROM u"), 0);
  EXPECT_EQ(insert.kind, SqlStatementKind::kInsertSelect);
  // No column list was written, so the insert targets all columns.
  EXPECT_TRUE(insert.all_columns);
  EXPECT_EQ(insert.plan_root->kind, zm::DsDfoKind::kRoot);

  SqlStatement update;
  ASSERT_EQ(zm::DsParseStatement(update, "UPDATE t SET a = b, b = a WHERE a > 0"), 0);
  EXPECT_EQ(update.kind, SqlStatementKind::kUpdate);
  EXPECT_EQ(update.scan->columns_to_read, 32767);
  // Target columns and new values are separate lists, so they need equal lengths to be paired.
  EXPECT_EQ(zm::DsListLength(update.target_columns), 2u);
  EXPECT_EQ(zm::DsListLength(update.plan_root->value_list), 2u);
  EXPECT_EQ(update.plan_root->input->kind, zm::DsDfoKind::kFilter);
}

}  // namespace
