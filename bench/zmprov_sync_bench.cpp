// A database's synchronization against inserting the same rows: 200,000 rows of three integers
// and a short text, downloaded from the loopback synchronization server over TCP into an empty
// database, and uploaded to it from a database that holds them, each against inserting the rows
// through one prepared statement and committing. Every database is made fresh before each run
// (not timed), and all of them go through the public functions of the release library. The
// server runs in this process; it only frames prepared bytes and collects what arrives.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/comparison.h"
#include "quorvane/zmprov.h"
#include "tests/peers/sync/relay_script.h"
#include "tests/peers/sync/sync_server.h"
#include "tests/peers/sync/upload_script.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kRows = 200000;
constexpr int kSites = 7;
constexpr int32_t kSpread = 1000;
constexpr uint64_t kCountShift = 40;

std::u16string Wide(const std::string& text) { return {text.begin(), text.end()}; }

// The answer of a workload: the rows' count and the sums of the two integers besides the key.
struct Totals {
  uint64_t count = 0;
  int64_t a = 0;
  int64_t b = 0;
  uint64_t Answer() const {
    return (count << kCountShift) ^ static_cast<uint64_t>(a) ^ (static_cast<uint64_t>(b) << 1);
  }
};

int32_t ValueA(int64_t id) { return static_cast<int32_t>(id % kSpread); }
int32_t ValueB(int64_t id) { return static_cast<int32_t>(id * 7 % kSpread) - kSpread / 2; }
std::u16string Text(int64_t id) { return Wide("site-" + std::to_string(id % kSites)); }

class Database {
 public:
  Database(const fs::path& path) : where_(Wide("DBF=" + path.string() + ";UID=txt;PWD=kqz")) {}
  ~Database() { Drop(); }

  // Drops the file if it is there and makes it again, empty but for the table.
  bool Make() {
    Drop();
    int32_t code = 0;
    char16_t error[ZM_ERROR_TEXT_CHARS];
    if (ZMNativeDBMgrCreateDatabase(where_.c_str(), nullptr, &code, error) != 1) return false;
    int32_t status = 0;
    ZMConnString* list = ZMNativeConnStringCreate(where_.c_str(), &status);
    connection_ = ZMNativeConnOpen(list, &code, error);
    ZMNativeConnStringDestroy(list);
    return connection_ != nullptr &&
           Run(u"CREATE TABLE r (id INTEGER PRIMARY KEY, a INTEGER, b INTEGER, s VARCHAR(20))");
  }

  bool Insert(int64_t rows) {
    ZMPrepStmt* insert = nullptr;
    if (ZMNativePrepStmtPrepare(connection_, u"INSERT INTO r VALUES (?, ?, ?, ?)", &insert) != 1) {
      return false;
    }
    bool ok = true;
    for (int64_t id = 1; id <= rows && ok; ++id) {
      const std::u16string text = Text(id);
      ok = ZMNativePrepStmtSetParameterInt32(insert, 0, static_cast<int32_t>(id)) == 1 &&
           ZMNativePrepStmtSetParameterInt32(insert, 1, ValueA(id)) == 1 &&
           ZMNativePrepStmtSetParameterInt32(insert, 2, ValueB(id)) == 1 &&
           ZMNativePrepStmtSetParameterString(insert, 3, text.c_str()) == 1 &&
           ZMNativePrepStmtExecuteStatement(insert) == 1;
    }
    ZMNativePrepStmtClose(insert);
    return ok && ZMNativeConnCommit(connection_) == 1;
  }

  bool Synchronize(uint16_t port) {
    const std::u16string parameters =
        Wide("TidewireUid=bench;TidewirePwd=pw;ScriptVersion=v1;Stream=tcpip{host=127.0.0.1;port=" +
             std::to_string(port) + "}");
    if (ZMNativeConnSynchronize(connection_, parameters.c_str(), nullptr) == 1) return true;
    std::fprintf(stderr, "zmprov sync bench: synchronization failed with SQLCODE %d\n",
                 ZMNativeConnGetErrorCode(connection_));
    return false;
  }

  Totals Read() {
    Totals totals;
    ZMPrepStmt* query = nullptr;
    ZMResultSet* rows = nullptr;
    uint8_t found = 0;
    if (ZMNativePrepStmtPrepare(connection_, u"SELECT count(*), sum(a), sum(b) FROM r", &query) !=
        1) {
      return totals;
    }
    int32_t count = 0;
    int64_t a = 0, b = 0;
    if (ZMNativePrepStmtExecuteQuery(query, &rows) == 1 &&
        ZMNativeResultSetNext(rows, &found) == 1 && found != 0 &&
        ZMNativeResultSetGetInt32(rows, 0, &count) == 1 &&
        ZMNativeResultSetGetInt64(rows, 1, &a) == 1 &&
        ZMNativeResultSetGetInt64(rows, 2, &b) == 1) {
      totals = {static_cast<uint64_t>(count), a, b};
    }
    if (rows != nullptr) ZMNativeResultSetClose(rows);
    ZMNativePrepStmtClose(query);
    return totals;
  }

 private:
  bool Run(const char16_t* sql) {
    ZMPrepStmt* statement = nullptr;
    if (ZMNativePrepStmtPrepare(connection_, sql, &statement) != 1) return false;
    const bool ran = ZMNativePrepStmtExecuteStatement(statement) == 1;
    ZMNativePrepStmtClose(statement);
    return ran;
  }
  void Drop() {
    int32_t code = 0;
    char16_t error[ZM_ERROR_TEXT_CHARS];
    if (connection_ != nullptr) ZMNativeConnClose(connection_, &code, error);
    connection_ = nullptr;
    ZMNativeDBMgrDropDatabase(where_.c_str(), &code, error);
  }

  std::u16string where_;
  ZMConnection* connection_ = nullptr;
};

// A loopback server whose script answers a whole synchronization, fresh for every run.
struct Server {
  std::shared_ptr<qv_peers::UploadScript> script = std::make_shared<qv_peers::UploadScript>();
  qv_peers::SyncServer server{[s = script](const qv_peers::SyncRecord& r) { return (*s)(r); }};
};

// What the server holds after an upload, read with its own decoder.
Totals Uploaded(qv_peers::UploadScript& script) {
  Totals totals;
  for (const auto& upload : script.DecodedUploads()) {
    if (!upload) return {};
    for (const qv_peers::UploadedRow& row : *upload) {
      if (row.operation != 1 || row.values.size() != 4 || !row.values[1] || !row.values[2]) {
        return {};
      }
      ++totals.count;
      totals.a += std::stoll(*row.values[1]);
      totals.b += std::stoll(*row.values[2]);
    }
  }
  return totals;
}

// The download data of `rows` rows, as a server that received them from a database sends it.
std::string DownloadData(const fs::path& folder, int64_t rows) {
  auto relay = std::make_shared<qv_peers::RelayScript>();
  qv_peers::SyncServer server([relay](const qv_peers::SyncRecord& r) { return (*relay)(r); });
  Database source(folder / "source.zdb");
  if (!source.Make() || !source.Insert(rows) || !source.Synchronize(server.Port())) return {};
  return relay->DownloadSnapshot();
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  char pattern[] = "/tmp/zmprov-sync-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const fs::path folder(made);
  setenv("QUORVANE_HOME", made, 1);
  const int64_t rows = options.Scale(kRows);
  int result = 1;
  {
    const std::string download = DownloadData(folder, rows);
    if (download.empty()) {
      std::fprintf(stderr, "zmprov sync bench: the download data could not be made\n");
      return 1;
    }
    Database ours(folder / "ours.zdb");
    Database inserted(folder / "inserted.zdb");
    std::unique_ptr<Server> server;
    bool ready = true;
    const auto insert = [&] {
      if (!inserted.Insert(rows)) return uint64_t{0};
      return inserted.Read().Answer();
    };

    std::vector<bench::Workload> workloads;
    workloads.push_back({"download",
                         [&] {
                           if (!ready || !ours.Synchronize(server->server.Port()))
                             return uint64_t{0};
                           return ours.Read().Answer();
                         },
                         insert,
                         [&](bench::Side side) {
                           if (side == bench::Side::kOurs) {
                             server = std::make_unique<Server>();
                             server->script->QueueDownload(download);
                             ready = ours.Make();
                           } else {
                             ready = inserted.Make();
                           }
                         }});
    workloads.push_back({"upload",
                         [&] {
                           if (!ready || !ours.Synchronize(server->server.Port()))
                             return uint64_t{0};
                           return Uploaded(*server->script).Answer();
                         },
                         insert,
                         [&](bench::Side side) {
                           if (side == bench::Side::kOurs) {
                             server = std::make_unique<Server>();
                             ready = ours.Make() && ours.Insert(rows);
                           } else {
                             ready = inserted.Make();
                           }
                         }});
    std::printf("%lld rows of three integers and a short text; loopback TCP\n",
                static_cast<long long>(rows));
    result = bench::RunComparison("zmprov synchronization against a prepared insert", "insert",
                                  workloads, options);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return result;
}
