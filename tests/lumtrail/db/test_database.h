#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/temp_home.h"

namespace lt_db_test {

// Where a test of the server database layer runs: each engine, in each product's dialect.
enum class Engine { kSqlite, kPostgres };
enum class Product { kTrelm, kVescor };
struct Setup {
  Engine engine;
  Product product;
};

inline std::string SetupName(const ::testing::TestParamInfo<Setup>& info) {
  std::string name = info.param.engine == Engine::kSqlite ? "Sqlite" : "Postgres";
  return name + (info.param.product == Product::kTrelm ? "Trelm" : "Vescor");
}

inline auto AllSetups() {
  return ::testing::Values(
      Setup{Engine::kSqlite, Product::kTrelm}, Setup{Engine::kSqlite, Product::kVescor},
      Setup{Engine::kPostgres, Product::kTrelm}, Setup{Engine::kPostgres, Product::kVescor});
}

// The connection string of a fresh configuration database with the schema: a file in `home`
// (which receives the schema on first open) or a new database of the shared cluster.
inline std::u16string FreshDatabase(const Setup& setup, const qv_test::TempHome& home) {
  std::u16string where;
  if (setup.engine == Engine::kSqlite) {
    where = u"Provider=SQLite;Data Source=" + platform::Utf8ToUtf16(home.File("c.db").string());
  } else {
    auto& cluster = qv_test::PostgresCluster::Shared();
    const std::string database = cluster.CreateDatabase();
    cluster.RunSql(database, qv_test::LumtrailPostgresSchema());
    where = platform::Utf8ToUtf16(cluster.ConnectionString(database));
  }
  // "Vescor" anywhere in the string picks the product's dialect.
  if (setup.product == Product::kVescor) where += u";Vescor Filter Options=x";
  return where;
}

}  // namespace lt_db_test
