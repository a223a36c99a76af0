// Any script, prepared and run statement by statement on a small database, gives rows or an
// SQLCODE: no crash, no leak, no undefined behaviour. Each input starts from the same fresh
// database of two filled tables, kept on an in-memory file system.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_file_system.h"
#include "tests/zmprov/query/cases/sql_runner.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/os/store_file.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/query/prepare/statement_services.h"
#include "zmprov/query/script/sql_file_reader.h"
#include "zmprov/query/script/sql_splitter.h"

namespace {

// The same path stands in DBF= below; Run places the saved image here, so the two have to agree.
constexpr const char* kPath = "/fuzz/fuzz.zdb";
constexpr const char* kStartText =
    "DBF=/fuzz/fuzz.zdb;PAGE_SIZE=4096;collation=UTF8BIN;case=respect;";
constexpr size_t kMaxStatements = 24;
constexpr size_t kMaxRows = 2000;
// p comes before c, whose foreign key refers to it, and the rows of p before those of c. The
// commit has to be last, since MakeImage stops the database right after.
constexpr const char* kSetUp[] = {
    "create table p (id int primary key, name varchar(20), amount numeric(10,2), "
    "note long varchar)",
    "create table c (id int primary key, p_id int, v bigint, t timestamp, "
    "foreign key (p_id) references p (id))",
    "create index p_name on p (name)",
    "insert into p values (1, 'one', 1.50, 'first')",
    "insert into p values (2, 'two', NULL, NULL)",
    "insert into p values (3, NULL, -7.25, 'third')",
    "insert into c values (1, 1, 10, '2015-03-07 15:04')",
    "insert into c values (2, 1, NULL, NULL)",
    "insert into c values (3, NULL, 30, '1999-12-31 23:59')",
    "commit",
};

// Constructed once and kept for the process: it enters the engine lock without leaving it, and the
// engine is given the addresses of fs_ and sqlca_, so the object must stay in place.
class FuzzDatabase {
 public:
  FuzzDatabase() {
    zm::SetEngineFileSystem(&fs_);
    zm::SetStoreFileRetryWait([] {});
    zm::InitSqlca(sqlca_);
    zm::EnterEngineLock(sqlca_);
    zm::InstallTransactionHooks();
    zm::InstallStatementHooks();
  }

  // The image is made on the first input, and tried again on the next one if that failed.
  void Run(std::string_view script) {
    if (image_.empty() && !MakeImage()) return;
    // Every input starts from the same file: the database as the set-up left it.
    fs_ = qv_test::FakeFileSystem{};
    // Creating and closing the file gives the emptied file system an entry, whose bytes are then
    // replaced by the image.
    std::unique_ptr<platform::BlockFile> file;
    fs_.Open(kPath, platform::OpenMode::kCreateAlways, file);
    file.reset();
    fs_.Bytes(kPath) = image_;
    auto db = Start(false);
    if (db == nullptr) return;
    zm::ZMMemoryReader reader(script);
    zm::DsSqlSplitter splitter(reader);
    size_t statements = 0;
    while (const char* piece = splitter.Next()) {
      zm::RunSqlStatement(sqlca_, piece, kMaxRows);
      // The count is checked after the run, so the 24th statement still runs and a 25th does not.
      if (++statements == kMaxStatements) break;
    }
    // The last statement's error is dropped before the rollback, which ends any transaction the
    // script left open before the database stops.
    Clear();
    zm::RunSqlStatement(sqlca_, "rollback");
    Stop(*db);
  }

 private:
  std::unique_ptr<zm::DatabaseObject> Start(bool create) {
    zm::DatabaseFileContext context;
    if (!zm::OpenDatabaseFiles(context, kStartText, nullptr)) {
      Clear();
      return nullptr;
    }
    context.creating = create;
    auto db = std::make_unique<zm::DatabaseObject>();
    if (!db->Start(context)) {
      Clear();
      return nullptr;
    }
    // Statements run as connection 0: its owner and the context's number are set together, and
    // Stop takes the number back.
    db->connections[0].owner = &sqlca_;
    zm::engine_context.connection_number = 0;
    return db;
  }
  void Stop(zm::DatabaseObject& db) {
    db.Stop();
    zm::engine_context.connection_number = zm::kNoConnectionNumber;
    Clear();
  }
  bool MakeImage() {
    auto db = Start(true);
    if (db == nullptr) return false;
    for (const char* sql : kSetUp) zm::RunSqlStatement(sqlca_, sql);
    Stop(*db);
    // Copied after Stop, so that anything written to the file while stopping is in the image too.
    image_ = fs_.Bytes(kPath);
    return !image_.empty();
  }
  void Clear() {
    zm::DiscardPendingError();
    zm::ResetSqlcaStatus(sqlca_);
  }

  qv_test::FakeFileSystem fs_;
  zm::SQLCA sqlca_;
  std::vector<std::byte> image_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDatabase database;
  database.Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
