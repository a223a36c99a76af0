// Random queries over random tables, answered by this engine and by SQLite, must give the same
// rows. Each seed makes three tables of the same generated data in both, with or without
// indexes, then runs generated queries: joins, left joins, sub-queries (IN, EXISTS, scalar),
// groups with HAVING, DISTINCT, UNION, ORDER BY with TOP and START AT, and NULLs throughout.
// The queries keep to what both dialects mean alike: bigint columns with small values, texts
// without trailing blanks, no division, TOP only over a total order. Rows are compared as
// multisets, numbers after cutting trailing zeros of their scale. Every fourth query is also
// read backwards from its end, which must give the forward rows reversed.
//
// The suite runs a few fixed seeds. QV_DIFFERENTIAL_QUERIES=1000000 in the environment runs that
// many queries instead (QV_DIFFERENTIAL_SEED picks the first seed).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/zmprov/engine/database/database_fixture.h"
#include "tests/zmprov/query/cases/sql_runner.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/prepare/statement_services.h"

namespace zm {
namespace {

constexpr int kTables = 3;
constexpr int kMaxRows = 12;
constexpr int kQueriesPerSchema = 250;
constexpr int kSuiteQueriesPerSeed = 400;
constexpr size_t kMaxResultRows = 20000;
constexpr int kMaxReportedDifferences = 5;
constexpr int kPercent = 100;
constexpr int kNullPercent = 20;
// Every so many queries are also read back from their end, which must give the rows reversed.
constexpr uint64_t kBackwardEvery = 4;

// The same rows as text from SQLite.
class SqliteDatabase {
 public:
  SqliteDatabase() { sqlite3_open(":memory:", &db_); }
  ~SqliteDatabase() { sqlite3_close(db_); }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  bool Exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // False when SQLite refuses the query.
  bool Query(const std::string& sql, std::vector<SqlRow>& rows, std::string& error) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    const int columns = sqlite3_column_count(statement);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW && rows.size() < kMaxResultRows) {
      SqlRow row;
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
        }
      }
      rows.push_back(std::move(row));
    }
    const bool ok = step == SQLITE_DONE || step == SQLITE_ROW;
    if (!ok) error = sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    return ok;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A query as each dialect writes it.
struct QueryPair {
  std::string ours;
  std::string theirs;
};

// Generates schemas, rows and queries from one seed.
class QueryGenerator {
 public:
  explicit QueryGenerator(uint32_t seed) : rng_(seed) {}

  // Statements that create and fill the tables, for both dialects alike.
  std::vector<std::string> Schema() {
    std::vector<std::string> out;
    for (int t = 0; t < kTables; ++t) {
      const std::string name = "t" + std::to_string(t);
      out.push_back(
          std::string("create table ")
              .append(name)
              .append(" (id bigint primary key, a bigint, b bigint not null, c varchar(8))"));
      const auto index = [&](const char* suffix, const char* columns) {
        return std::string("create index ")
            .append(name)
            .append(suffix)
            .append(" on ")
            .append(name)
            .append(columns);
      };
      if (Chance(50)) out.push_back(index("_a", " (a)"));
      if (Chance(40)) out.push_back(index("_c", " (c)"));
      if (Chance(40)) out.push_back(index("_ba", " (b, a desc)"));
      if (Chance(30)) out.push_back(index("_bc", " (b, c)"));
      const int rows = Int(0, kMaxRows);
      for (int id = 1; id <= rows; ++id) {
        out.push_back("insert into " + name + " values (" + std::to_string(id) + ", " +
                      (Chance(kNullPercent) ? "NULL" : std::to_string(Int(-3, 3))) + ", " +
                      std::to_string(Int(-2, 2)) + ", " + TextOrNull() + ")");
      }
    }
    return out;
  }

  QueryPair Query() {
    switch (Int(0, 9)) {
      case 0:
      case 1:
        return Same(Union());
      case 2:
      case 3:
        return Grouped();
      case 4:
        return Top();
      default:
        return Same(Plain());
    }
  }

 private:
  bool Chance(int percent) { return Int(0, kPercent - 1) < percent; }
  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Int(0, static_cast<int>(items.size()) - 1))];
  }
  std::string Text() { return Pick<std::string>({"a", "b", "ab", "ba", "A", "bb", "b_a"}); }
  std::string TextOrNull() { return Chance(kNullPercent) ? "NULL" : "'" + Text() + "'"; }
  static QueryPair Same(const std::string& sql) { return {sql, sql}; }

  // The tables of the current FROM clause.
  std::string Table() { return Pick(tables_); }
  std::string NumberColumn() { return Table() + "." + Pick<std::string>({"id", "a", "b"}); }
  std::string TextColumn() { return Table() + ".c"; }

  std::string Number(int depth) {
    switch (depth > 2 ? 0 : Int(0, 9)) {
      case 0:
      case 1:
      case 2:
        return NumberColumn();
      case 3:
        return std::to_string(Int(-3, 3));
      case 4:
        return "(" + Number(depth + 1) + " + " + Number(depth + 1) + ")";
      case 5:
        return "(" + Number(depth + 1) + " - " + Number(depth + 1) + ")";
      case 6:
        return "(" + Number(depth + 1) + " * " + std::to_string(Int(-2, 2)) + ")";
      case 7:
        return "coalesce(" + NumberColumn() + ", " + std::to_string(Int(-3, 3)) + ")";
      case 8:
        return "abs(" + Number(depth + 1) + ")";
      default:
        return "case when " + Predicate(depth + 1) + " then " + Number(depth + 1) + " else " +
               Number(depth + 1) + " end";
    }
  }

  std::string Compare() { return Pick<std::string>({"=", "<>", "<", "<=", ">", ">="}); }

  std::string Between(int depth) {
    const std::string operand = Number(depth + 1);
    return operand + " between " + std::to_string(Int(-3, 0)) + " and " + std::to_string(Int(0, 3));
  }

  std::string Predicate(int depth) {
    const int most = depth > 2 ? 3 : subqueries_allowed_ ? 12 : 9;
    switch (Int(0, most)) {
      case 0:
      case 1:
        return Number(depth + 1) + " " + Compare() + " " + Number(depth + 1);
      case 2:
        return NumberColumn() + (Chance(50) ? " is null" : " is not null");
      case 3:
        return TextColumn() + " " + Compare() + " '" + Text() + "'";
      case 4:
        return Between(depth);
      case 5:
        if (Chance(50)) return RangeOr();
        return NumberColumn() + (Chance(30) ? " not in (" : " in (") + std::to_string(Int(-3, 3)) +
               ", " + std::to_string(Int(-3, 3)) + (Chance(30) ? ", NULL)" : ")");
      case 6:
        return TextColumn() + " like '" + Pick<std::string>({"a%", "%b", "_a", "%", "b%a"}) + "'";
      case 7:
        return "not (" + Predicate(depth + 1) + ")";
      case 8:
        return "(" + Predicate(depth + 1) + " and " + Predicate(depth + 1) + ")";
      case 9:
        return "(" + Predicate(depth + 1) + " or " + Predicate(depth + 1) + ")";
      case 10:
        return NumberColumn() + (Chance(30) ? " not in " : " in ") + SubQuery("a");
      case 11:
        return (Chance(30) ? "not exists " : "exists ") + SubQuery("id");
      default:
        return Number(depth + 1) + " " + Compare() + " " + ScalarSubQuery();
    }
  }

  // An OR or IN list whose branches all bound one column, which an index may walk as ranges:
  // equalities, one-sided and two-sided ranges, repeats, overlaps, NULLs, and numbers that no
  // integer equals.
  std::string RangeOr() {
    const bool text = Chance(30);
    const std::string column = text ? TextColumn() : NumberColumn();
    auto value = [&] {
      if (text) return "'" + Text() + "'";
      if (Chance(15)) return std::string("NULL");
      if (Chance(20)) return std::to_string(Int(-3, 2)) + ".5";
      return std::to_string(Int(-3, 3));
    };
    // Now and then behind an equality on a leading key column of the same table.
    const std::string prefix = Chance(25) ? column.substr(0, column.find('.')) +
                                                ".b = " + std::to_string(Int(-2, 2)) + " and "
                                          : "";
    const int branches = Int(2, 5);
    if (Chance(35)) {
      std::string list;
      for (int i = 0; i < branches; ++i) list += (i > 0 ? ", " : "") + value();
      return "(" + prefix + column + " in (" + list + "))";
    }
    std::string out;
    for (int i = 0; i < branches; ++i) {
      std::string branch;
      switch (Int(0, 4)) {
        case 0:
        case 1:
          branch = column + " = " + value();
          break;
        case 2:
          branch = column + " " + Compare() + " " + value();
          break;
        case 3:
          branch = column + " between " + value() + " and " + value();
          break;
        default:
          branch = "(" + column + " > " + value() + " and " + Predicate(3) + ")";
          break;
      }
      out += (i > 0 ? " or " : "") + branch;
    }
    return "(" + prefix + "(" + out + "))";
  }

  // A column of an outer table for a sub-query over `inner` to refer to. A qualifier names the
  // correlation name or else the table name, inner sources first: inside "from t0 s", t0.a is
  // s.a. So only outer tables of other names are referred to; a constant when there is none.
  std::string OuterColumn(const std::string& inner) {
    std::vector<std::string> others;
    for (const std::string& t : tables_) {
      if (t != inner) others.push_back(t);
    }
    if (others.empty()) return std::to_string(Int(-2, 2));
    return Pick(others) + "." + Pick<std::string>({"id", "a", "b"});
  }
  // A sub-query over one table that may refer to the outer tables.
  std::string SubQuery(const std::string& column) {
    const std::string inner = "t" + std::to_string(Int(0, kTables - 1));
    const std::string alias = "s" + std::to_string(++subqueries_);
    std::vector<std::string> outer = tables_;
    tables_ = {alias};
    std::string where = Predicate(2);
    tables_ = outer;
    if (Chance(50)) where += " and " + alias + ".b " + Compare() + " " + OuterColumn(inner);
    return "(select " + alias + "." + column + " from " + inner + " " + alias + " where " + where +
           ")";
  }
  std::string ScalarSubQuery() {
    const std::string inner = "t" + std::to_string(Int(0, kTables - 1));
    const std::string alias = "s" + std::to_string(++subqueries_);
    return "(select " + Pick<std::string>({"max", "min", "count", "sum"}) + "(" + alias +
           ".a) from " + inner + " " + alias + " where " + alias + ".b = " + OuterColumn(inner) +
           ")";
  }

  // Chooses the tables and writes the FROM clause; `inner_only` leaves out left joins.
  std::string From(bool inner_only) {
    const int count = Int(1, 3);
    std::vector<int> picked;
    picked.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) picked.push_back(Int(0, kTables - 1));
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    tables_.clear();
    std::string from;
    for (size_t i = 0; i < picked.size(); ++i) {
      std::string name = "t" + std::to_string(picked[i]);
      // Now and then a named derived table over the table instead of the table itself.
      std::string source = name;
      if (Chance(15)) {
        const std::vector<std::string> outer = tables_;
        tables_ = {name};
        const std::string where = Predicate(2);
        tables_ = outer;
        name = "d" + std::to_string(++subqueries_);
        std::string derived = "(select ";
        derived.append(source).append(".id, ").append(source).append(".a, ").append(source);
        derived.append(".b, ").append(source).append(".c from ").append(source);
        derived.append(" where ").append(where).append(") ").append(name);
        source = std::move(derived);
      }
      if (i == 0) {
        tables_.push_back(name);
        from = source;
        continue;
      }
      const int kind = Int(0, inner_only ? 1 : 2);
      if (kind == 0) {
        tables_.push_back(name);
        from.append(", ").append(source);
        continue;
      }
      const std::string left = Pick(tables_);
      tables_.push_back(name);
      std::string on = left;
      on.append(".b = ").append(name).append(".b");
      if (Chance(40)) on.append(" and ").append(Predicate(2));
      from.append(kind == 1 ? " join " : " left outer join ")
          .append(source)
          .append(" on ")
          .append(on);
    }
    return from;
  }
  std::string Where() {
    if (Chance(15)) return " where " + RangeOr() + (Chance(50) ? " and " + Predicate(1) : "");
    return Chance(70) ? " where " + Predicate(0) : "";
  }

  std::string Items(int count) {
    std::string items;
    for (int i = 0; i < count; ++i) {
      if (i > 0) items += ", ";
      items += Chance(20) ? TextColumn() : Number(1);
    }
    return items;
  }
  // Plain columns of each table in turn, as DISTINCT and GROUP BY may take them in index order
  // across joins: keys first now and then.
  std::string TableColumns() {
    std::string items;
    for (const std::string& t : tables_) {
      const int n = Int(1, 2);
      for (int i = 0; i < n; ++i) {
        const std::string column =
            i == 0 && Chance(50) ? std::string("id") : Pick<std::string>({"id", "a", "b", "c"});
        items.append(items.empty() ? "" : ", ").append(t).append(".").append(column);
      }
    }
    return items;
  }
  std::string Plain() {
    const std::string from = From(false);
    const bool columns = Chance(20);
    return std::string("select ") + (columns || Chance(30) ? "distinct " : "") +
           (columns ? TableColumns() : Items(Int(1, 3))) + " from " + from + Where();
  }
  // Two branches of one or two number columns each.
  std::string Union() {
    const int width = Int(1, 2);
    auto branch = [&] {
      const std::string from = From(false);
      std::string items;
      for (int i = 0; i < width; ++i) items += (i > 0 ? ", " : "") + Number(1);
      return "select " + items + " from " + from + Where();
    };
    const std::string first = branch();
    return first + (Chance(50) ? " union all " : " union ") + branch();
  }
  QueryPair Grouped() {
    const std::string from = From(false);
    const bool by_group = Chance(75);
    const bool table_keys = by_group && tables_.size() > 1 && Chance(30);
    const std::string key = table_keys   ? TableColumns()
                            : Chance(25) ? TextColumn()
                                         : NumberColumn();
    std::vector<std::string> aggregates = {
        "count(*)", "count(" + NumberColumn() + ")", "sum(" + NumberColumn() + ")",
        "min(" + NumberColumn() + ")", "max(" + TextColumn() + ")"};
    std::string items = by_group ? key : "";
    const int n = Int(1, 3);
    for (int i = 0; i < n; ++i) items += (items.empty() ? "" : ", ") + Pick(aggregates);
    // A block's DISTINCT aggregates all take one argument, beside its key and the others.
    const bool distinct = Chance(20);
    if (distinct) {
      const std::string argument = NumberColumn();
      items += ", count(distinct " + argument + ")";
      if (Chance(50)) items += ", sum(distinct " + argument + ")";
    }
    // A sub-query that reads the group's key, of a table the key's qualifier does not name.
    const std::string qualifier = key.substr(0, key.find('.'));
    std::string inner = "t" + std::to_string(Int(0, kTables - 1));
    const bool correlated = by_group && !table_keys && inner != qualifier && Chance(20);
    const std::string alias = "s" + std::to_string(++subqueries_);
    const bool text_key = key.size() > 2 && key.compare(key.size() - 2, 2, ".c") == 0;
    const std::string match = alias + (text_key ? ".c = " : ".a = ") + key;
    const std::string reading_key =
        "(select count(*) from " + inner + " " + alias + " where " + match + ")";
    if (correlated && Chance(50)) items += ", " + reading_key;
    std::string sql = "select " + items + " from " + from + Where();
    if (by_group) {
      sql += " group by " + key;
      if (correlated && Chance(50)) {
        sql += " having " + reading_key + " " + Compare() + " " + std::to_string(Int(0, 2));
      } else if (Chance(40)) {
        aggregates.pop_back();
        sql += " having " + Pick(aggregates) + " " + Compare() + " " + std::to_string(Int(0, 3));
      }
    }
    return Same(sql);
  }
  // TOP over a total order: the ids of inner-joined tables, which are never NULL.
  QueryPair Top() {
    const std::string from = From(true);
    std::string keys;
    std::string order;
    for (const std::string& t : tables_) {
      keys += (keys.empty() ? "" : ", ") + t + ".id";
      order += (order.empty() ? "" : ", ") + t + ".id" + (Chance(30) ? " desc" : "");
    }
    const std::string items = Items(Int(1, 2)) + ", " + keys;
    const int n = Int(0, 6);
    const int start = Int(1, 4);
    const bool with_start = Chance(40);
    const std::string where = Where();
    const std::string tail = " from " + from + where + " order by " + order;
    // DISTINCT over items that hold the ordering keys keeps the order total.
    const std::string distinct = Chance(20) ? "distinct " : "";
    QueryPair q;
    q.ours = "select " + distinct + "top " + std::to_string(n) +
             (with_start ? " start at " + std::to_string(start) : "") + " " + items + tail;
    q.theirs = "select " + distinct + items + tail + " limit " + std::to_string(n) +
               (with_start ? " offset " + std::to_string(start - 1) : "");
    return q;
  }

  std::mt19937 rng_;
  std::vector<std::string> tables_;
  bool subqueries_allowed_ = true;
  int subqueries_ = 0;
};

// Numbers lose the trailing zeros of their scale: 3.50 and 3.5 and 3.0 and 3 compare alike.
std::string Normalized(const SqlText& value) {
  if (!value.has_value()) return "NULL";
  std::string text = *value;
  const size_t dot = text.find('.');
  const bool numeric = !text.empty() && text.find_first_not_of("-0123456789.") == std::string::npos;
  if (numeric && dot != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return "'" + text + "'";
}

std::vector<std::string> Multiset(const std::vector<SqlRow>& rows) {
  std::vector<std::string> out;
  for (const SqlRow& row : rows) {
    std::string line;
    for (const SqlText& v : row) line += Normalized(v) + " ";
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class DifferentialTest : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    InstallTransactionHooks();
    InstallStatementHooks();
  }
  // A new database in place of the last one.
  bool StartFresh() {
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    fs_.Delete(kPath);
    fs_.Delete(kTempPath);
    return StartDatabase(true, "collation=UTF8BIN;case=respect;");
  }

  // Runs `queries` queries from the seed on fresh schemas; the number of differences.
  int RunSeed(uint32_t seed, int queries) {
    QueryGenerator generator(seed);
    int differences = 0;
    for (int done = 0; done < queries && differences < kMaxReportedDifferences;) {
      SqliteDatabase theirs;
      theirs.Exec("PRAGMA case_sensitive_like=ON");
      if (!StartFresh()) {
        ADD_FAILURE() << "start: " << Code();
        return differences + 1;
      }
      schema_ = generator.Schema();
      schema_shown_ = false;
      for (const std::string& sql : schema_) {
        const SqlOutcome out = RunSqlStatement(sqlca_, sql);
        if (out.code < 0 || !theirs.Exec(sql)) {
          ADD_FAILURE() << "seed " << seed << ": " << sql << " gave " << out.code;
          return differences + 1;
        }
      }
      RunSqlStatement(sqlca_, "commit");
      for (int q = 0; q < kQueriesPerSchema && done < queries; ++q, ++done) {
        if (!Compare(seed, generator.Query(), theirs)) ++differences;
        if (differences >= kMaxReportedDifferences) break;
      }
    }
    return differences;
  }

  bool Compare(uint32_t seed, const QueryPair& query, SqliteDatabase& theirs) {
    std::vector<SqlRow> expected;
    std::string error;
    if (!theirs.Query(query.theirs, expected, error)) {
      ADD_FAILURE() << "seed " << seed << ": SQLite refused " << query.theirs << ": " << error;
      return false;
    }
    const bool backward = ++compared_ % kBackwardEvery == 0;
    const SqlOutcome out = RunSqlStatement(sqlca_, query.ours, kMaxResultRows, backward);
    if (out.code < 0) {
      ADD_FAILURE() << "seed " << seed << ": " << query.ours << "\n  gave " << out.code << " ("
                    << out.first_param << "), SQLite " << expected.size() << " rows";
      return false;
    }
    // A result cut at the cap is cut at different rows on each side: nothing to compare.
    if (out.rows.size() >= kMaxResultRows || expected.size() >= kMaxResultRows) return true;
    if (backward && !out.rows.empty()) {
      const std::vector<SqlRow> reversed(out.backward_rows.rbegin(), out.backward_rows.rend());
      if (reversed != out.rows) {
        ADD_FAILURE() << "seed " << seed << ": " << query.ours << "\n  read backwards gives "
                      << out.backward_rows.size() << " rows, not the " << out.rows.size()
                      << " forward ones reversed" << Schema();
        return false;
      }
    }
    const std::vector<std::string> a = Multiset(out.rows);
    const std::vector<std::string> b = Multiset(expected);
    if (a == b) return true;
    std::string shown;
    for (size_t i = 0; i < std::max(a.size(), b.size()) && i < 8; ++i) {
      shown += "\n  " + (i < a.size() ? a[i] : std::string("-")) + "  vs  " +
               (i < b.size() ? b[i] : std::string("-"));
    }
    ADD_FAILURE() << "seed " << seed << ": " << query.ours << "\n  " << a.size() << " rows vs "
                  << b.size() << " from SQLite (ours vs theirs, sorted):" << shown << Schema();
    return false;
  }

  // The statements that made the tables, the first time a difference is shown for them.
  std::string Schema() {
    if (schema_shown_) return "";
    schema_shown_ = true;
    std::string text = "\n  on the tables of:";
    for (const std::string& sql : schema_) text += "\n    " + sql;
    return text;
  }

  std::vector<std::string> schema_;
  bool schema_shown_ = false;
  uint64_t compared_ = 0;
};

TEST_F(DifferentialTest, RandomQueriesAgreeWithSqlite) {
  const char* wanted = std::getenv("QV_DIFFERENTIAL_QUERIES");
  const char* first = std::getenv("QV_DIFFERENTIAL_SEED");
  if (wanted != nullptr) {
    constexpr int kDecimal = 10;
    const auto queries = static_cast<int>(std::strtol(wanted, nullptr, kDecimal));
    const uint32_t seed =
        first != nullptr ? static_cast<uint32_t>(std::strtoul(first, nullptr, kDecimal)) : 1;
    EXPECT_EQ(RunSeed(seed, queries), 0);
    return;
  }
  for (const uint32_t seed : {11u, 23u, 37u}) {
    EXPECT_EQ(RunSeed(seed, kSuiteQueriesPerSeed), 0) << "seed " << seed;
  }
}

}  // namespace
}  // namespace zm
