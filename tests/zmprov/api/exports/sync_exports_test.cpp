#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/sync/sync_server.h"
#include "tests/peers/sync/upload_script.h"
#include "tests/zmprov/api/exports/connection_fixture.h"
#include "zmprov/api/exports/load_hooks.h"
#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm_test {
namespace {

// t(id integer primary key, v varchar(10) null), made through the engine.
void CreateTable(ZMConnection* connection) {
  zm::SQLCA& sqlca = zm::api::ConnectionOf(connection).GetSQLCA();
  zm::EngineLockGuard lock(sqlca);
  auto t = std::make_unique<zm::TableDefinition>();
  t->name = "t";
  zm::ColumnDefinition id;
  id.name = "id";
  id.id = 1;
  id.type_byte =
      static_cast<uint8_t>(zm::TypeCode(zm::SqlType::kInteger) | zm::kColumnPrimaryKeyBit);
  zm::ColumnDefinition v;
  v.name = "v";
  v.id = 2;
  v.width = 10;
  v.type_byte = static_cast<uint8_t>(zm::TypeCode(zm::SqlType::kVarchar) | zm::kColumnNullableBit);
  t->columns = {id, v};
  zm::IndexDefinition primary;
  primary.name = "primary";
  primary.flags = zm::kIndexUnique;
  primary.key_columns = {0};
  primary.hash_size = 4;
  primary.id = 1;
  t->indexes.push_back(std::move(primary));
  ASSERT_TRUE(zm::CurrentDatabase()->CreateTable(std::move(t))) << sqlca.sqlcode;
}

// A listener thread that answers every report, asking to stop at the one numbered stop_at.
class Listener {
 public:
  explicit Listener(int stop_at = -1) : callback_(ZMNativeCallbackCreate()) {
    thread_ = std::thread([this, stop_at] {
      NativeSyncStatus status{};
      char16_t name[ZM_SYNC_TABLE_NAME_CHARS] = {};
      while (ZMNativeSyncCallback(callback_, &status, name, ZM_SYNC_TABLE_NAME_CHARS) != 0) {
        states_.push_back(status.state);
        ZMNativeSyncCallbackDone(callback_, static_cast<int>(states_.size()) == stop_at + 1);
      }
    });
  }
  ~Listener() {
    // A failed expectation must not leave the thread waiting.
    ZMNativeConnTerminateSyncListener(nullptr, callback_);
    if (thread_.joinable()) thread_.join();
    ZMNativeCallbackDestroy(callback_);
  }
  ZMCallback* Callback() { return callback_; }
  std::vector<uint16_t> States() {
    thread_.join();
    return states_;
  }

 private:
  ZMCallback* callback_;
  std::thread thread_;
  std::vector<uint16_t> states_;
};

class SyncExportsTest : public ConnectionExportsTest {
 protected:
  void SetUp() override {
    ConnectionExportsTest::SetUp();
    zm::api::InstallLoadHooks();
    CreateDatabase("utf8_encoding=1");
    connection_ = Open("UID=txt;PWD=kqz");
    ASSERT_NE(connection_, nullptr) << code_;
    CreateTable(connection_);
  }
  void TearDown() override {
    Close(connection_);
    ConnectionExportsTest::TearDown();
  }
  std::u16string Parameters(uint16_t port) {
    return Wide("TidewireUid=u;TidewirePwd=pw;ScriptVersion=v1;Stream=tcpip{host=localhost;port=" +
                std::to_string(port) + "}");
  }

  // The first column of the first row of a query, as text; "NULL" for a NULL and "-" when the
  // query fails.
  std::string Scalar(const std::string& sql) {
    const std::u16string text = Wide(sql);
    ZMPrepStmt* statement = nullptr;
    if (ZMNativePrepStmtPrepare(connection_, text.c_str(), &statement) != 1) return "-";
    ZMResultSet* rows = nullptr;
    std::string answer = "-";
    uint8_t found = 0;
    if (ZMNativePrepStmtExecuteQuery(statement, &rows) == 1 &&
        ZMNativeResultSetNext(rows, &found) == 1 && found == 1) {
      uint8_t is_null = 0;
      char16_t value[kScalarChars] = {};
      if (ZMNativeResultSetIsNull(rows, 0, &is_null) == 1 && is_null == 1) {
        answer = "NULL";
      } else if (ZMNativeResultSetGetString(rows, 0, value, kScalarChars) == 1) {
        answer = Narrow(value);
      }
    }
    if (rows != nullptr) ZMNativeResultSetClose(rows);
    ZMNativePrepStmtClose(statement);
    return answer;
  }
  std::string UploadUnknown() { return Scalar("SELECT zmfunc('upload_unknown')"); }
  void Run(const std::string& sql) {
    const std::u16string text = Wide(sql);
    ZMPrepStmt* statement = nullptr;
    ASSERT_EQ(ZMNativePrepStmtPrepare(connection_, text.c_str(), &statement), 1) << sql;
    EXPECT_EQ(ZMNativePrepStmtExecuteStatement(statement), 1)
        << sql << ": " << ZMNativeConnGetErrorCode(connection_);
    ZMNativePrepStmtClose(statement);
  }

  static constexpr int32_t kScalarChars = 64;
  ZMConnection* connection_ = nullptr;
  std::shared_ptr<qv_peers::UploadScript> script_ = std::make_shared<qv_peers::UploadScript>();
  qv_peers::SyncServer server_{[s = script_](const qv_peers::SyncRecord& r) { return (*s)(r); }};
};

TEST_F(SyncExportsTest, ProgressReachesTheListenerAndTheResultIsStored) {
  // A download of (1,'a'): header, then t's insert and its end.
  script_->QueueDownload(
      std::string("\0\0\0\0\0\0\0\0\x40\0\0\0\x01\0\0\0\0\0\0\0"
                  "\x01\x00\x01\x01\x61\x00",
                  26));
  Listener listener;
  EXPECT_EQ(
      ZMNativeConnSynchronize(connection_, Parameters(server_.Port()).c_str(), listener.Callback()),
      1)
      << ZMNativeConnGetErrorCode(connection_);
  const std::vector<uint16_t> states = listener.States();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), ZM_SYNC_STARTING);
  EXPECT_EQ(states.back(), ZM_SYNC_DONE);
  for (uint16_t state : {ZM_SYNC_CONNECTING, ZM_SYNC_UPLOAD_BEGINS, ZM_SYNC_DOWNLOAD_BEGINS,
                         ZM_SYNC_DOWNLOAD_TABLE, ZM_SYNC_COMMITTING, ZM_SYNC_DISCONNECTING}) {
    EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
  }

  uint16_t auth_status = 9;
  int64_t auth_value = 9;
  uint8_t ignored = 9, kept = 9, upload_ok = 0;
  uint16_t stream_code = 9;
  char16_t params[ZM_SYNC_ERROR_PARAMS_CHARS] = {u'x'};
  int32_t system = 9;
  NativeTimestamp when{};
  EXPECT_EQ(ZMNativeConnGetSyncResult(connection_, &auth_status, &auth_value, &ignored, &kept,
                                      &stream_code, params, &system, &when, &upload_ok),
            1);
  EXPECT_EQ(auth_status, 0);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(stream_code, 0);
  EXPECT_EQ(params[0], u'\0');
  EXPECT_EQ(upload_ok, 1);
  EXPECT_GE(when.year, 2024);

  EXPECT_EQ(ZMNativeConnRollbackPartialDownload(connection_), 0);
  EXPECT_EQ(ZMNativeConnGetErrorCode(connection_), ZM_SQLE_DOWNLOAD_NOT_RESUMABLE);
}

TEST_F(SyncExportsTest, AStopFromTheListenerInterruptsAndAStandingListenerHearsTheRest) {
  {
    Listener listener(/*stop_at=*/1);
    EXPECT_EQ(ZMNativeConnSynchronize(connection_, Parameters(server_.Port()).c_str(),
                                      listener.Callback()),
              0);
    EXPECT_EQ(ZMNativeConnGetErrorCode(connection_), ZM_SQLE_INTERRUPTED);
    const std::vector<uint16_t> states = listener.States();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.back(), ZM_SYNC_CONNECTING);
  }
  Listener standing;
  EXPECT_EQ(ZMNativeConnSetSyncListener(connection_, standing.Callback(), 0), 1);
  EXPECT_EQ(ZMNativeConnSynchronize(connection_, Parameters(server_.Port()).c_str(), nullptr), 1)
      << ZMNativeConnGetErrorCode(connection_);
  EXPECT_EQ(ZMNativeConnSetSyncListener(connection_, nullptr, 1), 1);
  EXPECT_EQ(ZMNativeConnTerminateSyncListener(connection_, standing.Callback()), 1);
  const std::vector<uint16_t> heard = standing.States();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), ZM_SYNC_DONE);
}

TEST_F(SyncExportsTest, UploadOfUnknownOutcomeIsSeenBySqlUntilTheServerSettlesIt) {
  {
    zm::EngineLockGuard lock(zm::api::ConnectionOf(connection_).GetSQLCA());
    // A known server: no probe, so the cut comes right behind the upload's commit request.
    ASSERT_TRUE(zm::WriteCatalogEntryInt64(*zm::CurrentDatabase(), "TWVersion", zm::kSys, 1));
  }
  auto script = std::make_shared<qv_peers::UploadScript>();
  script->quiet_until_commit = true;
  script->knows_every_schema = true;
  qv_peers::SyncServerOptions options;
  options.fault.kind = qv_peers::SyncFault::Kind::kCutSend;
  qv_peers::SyncServer server([script](const qv_peers::SyncRecord& r) { return (*script)(r); },
                              options);
  EXPECT_EQ(UploadUnknown(), "0");
  Run("INSERT INTO t VALUES (1, 'a')");
  Run("COMMIT");

  // The server commits the upload, and its answer is lost.
  EXPECT_EQ(ZMNativeConnSynchronize(connection_, Parameters(server.Port()).c_str(), nullptr), 0);
  EXPECT_EQ(script->CommittedUploads().size(), 1u);
  EXPECT_EQ(UploadUnknown(), "1");
  // Kept on disk: a restart still does not know.
  Close(connection_);
  connection_ = Open("UID=txt;PWD=kqz");
  ASSERT_NE(connection_, nullptr) << code_;
  EXPECT_EQ(UploadUnknown(), "1");

  // The next synchronization asks what became of it, and a clean one leaves nothing unknown.
  script->quiet_until_commit = false;
  EXPECT_EQ(ZMNativeConnSynchronize(connection_, Parameters(server.Port()).c_str(), nullptr), 1)
      << ZMNativeConnGetErrorCode(connection_);
  EXPECT_EQ(UploadUnknown(), "0");
  EXPECT_EQ(script->CommittedUploads().size(), 2u);
  EXPECT_EQ(script->CommittedUploads().back(), std::string(1, '\0'));
}

TEST_F(SyncExportsTest, ProfilesAreStoredAndDroppedThroughTheConnection) {
  zm::api::ZMConnectionImpl& c = zm::api::ConnectionOf(connection_);
  const std::string port = std::to_string(server_.Port());
  const std::string stream = "host=localhost;port=" + port;
  zm::sync::SyncInfoRecord info;
  c.InitSyncInfo(info);
  info.user_name = "u";
  info.password = "pw";
  info.script_version = "v1";
  info.stream = "tcpip";
  info.stream_parms = stream.c_str();
  ASSERT_TRUE(c.SetSyncProfile("p", &info)) << c.GetSQLCA().sqlcode;
  EXPECT_EQ(Scalar("SELECT sync_profile_option_value('p', 'ScriptVersion')"), "v1");
  // The stored profile is enough to synchronize.
  EXPECT_TRUE(c.Synchronize("p", nullptr, nullptr, nullptr)) << c.GetSQLCA().sqlcode;
  EXPECT_EQ(script_->LastLogin(), (std::vector<std::string>{"u", "v1", "pw"}));

  // The wide form replaces it, and converts its texts.
  zm::sync::SyncInfoRecordWide wide;
  c.InitSyncInfo(wide);
  wide.user_name = u"u";
  wide.script_version = u"v\u00e9";
  const std::u16string wide_stream = Wide(stream);
  wide.stream = "tcpip";
  wide.stream_parms = wide_stream.c_str();
  ASSERT_TRUE(c.SetSyncProfile(u"p", &wide)) << c.GetSQLCA().sqlcode;
  EXPECT_EQ(Scalar("SELECT sync_profile_option_value('p', 'ScriptVersion')"), Narrow(u"v\u00e9"));

  struct Refusal {
    const char16_t* name;
    bool initialised;
    int32_t code;
  };
  for (const Refusal& r : {Refusal{nullptr, true, ZM_SQLE_BAD_ARGUMENT},
                           Refusal{u"q", false, ZM_SQLE_SYNC_INFO_INVALID}}) {
    zm::sync::SyncInfoRecordWide bad = wide;
    if (r.initialised) bad.init_verify = &bad;
    EXPECT_FALSE(c.SetSyncProfile(r.name, &bad));
    EXPECT_EQ(c.GetSQLCA().sqlcode, r.code);
  }
  EXPECT_EQ(Scalar("SELECT sync_profile_option_value('q', 'ScriptVersion')"), "-");

  // A null record drops it (and dropping it again is no error).
  EXPECT_TRUE(c.SetSyncProfile(u"p", nullptr)) << c.GetSQLCA().sqlcode;
  EXPECT_TRUE(c.SetSyncProfile("p", nullptr)) << c.GetSQLCA().sqlcode;
  EXPECT_FALSE(c.Synchronize("p", nullptr, nullptr, nullptr));
  EXPECT_EQ(c.GetSQLCA().sqlcode, ZM_SQLE_SYNC_PROFILE_NOT_FOUND);
}

}  // namespace
}  // namespace zm_test
