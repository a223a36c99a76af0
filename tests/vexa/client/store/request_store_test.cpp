// The request store on a real SQLite file: its operations, the schema upgrade and what it keeps
// after faults, and a writer process killed at random moments.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/file/block_file.h"
#include "platform/text/utf.h"
#include "tests/support/temp_home.h"
#include "tests/vexa/client/store/power_cut_vfs.h"
#include "vexa/client/store/request_store.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/recordset/recordset.h"

namespace vo {
namespace {

std::u16string Wide(const std::string& text) { return platform::Utf8ToUtf16(text); }

// Runs SQL on a store's file from outside the store; the first column of the first row.
std::string Query(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string result = "error";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      const int rc = sqlite3_step(statement);
      if (rc == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        result = text != nullptr ? reinterpret_cast<const char*>(text) : "null";
      } else {
        result = rc == SQLITE_DONE ? "done" : "error";
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

VexaRequestRecord Call(const std::u16string& object, std::vector<uint8_t> data = {1, 2, 3}) {
  VexaRequestRecord record;
  record.object_name = object;
  record.method_name = u"m";
  record.param_count = 1;
  record.response_name = u"resp";
  record.timeout = 30;
  record.data = std::move(data);
  return record;
}

class RequestStoreTest : public ::testing::Test {
 protected:
  std::u16string Folder() const { return Wide(home_.File("data").string()); }
  std::filesystem::path DbPath() const { return home_.File("data") / "vo_messaging.db"; }
  std::filesystem::path LockPath() const { return home_.File("data") / "db.lock"; }

  qv_test::TempHome home_;
};

TEST_F(RequestStoreTest, QueuedCallsAndResultsRoundTripInOrder) {
  {
    CvexaRequestStore store(Folder());
    VexaRequestRecord next;
    EXPECT_EQ(store.ReadNextVEXARequest(&next), kStoreNoRow);
    int32_t first = 0;
    int32_t second = 0;
    ASSERT_EQ(store.InsertVEXARequest(Call(u"A"), &first), kStoreOk);
    ASSERT_EQ(store.InsertVEXARequest(Call(u"B", {}), &second), kStoreOk);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(store.IncrementRetryCounterForVEXARequest(first), kStoreOk);
    EXPECT_EQ(store.IncrementRetryCounterForVEXARequest(99), kStoreNoRow);
    EXPECT_EQ(store.DeleteVEXARequest(99), kStoreOk);

    VexaResponseRecord result{7, 2, {9, 8}};
    ASSERT_EQ(store.AddVEXAResponseToDB(result), kStoreOk);
    int32_t count = 0;
    EXPECT_EQ(store.ReadVEXAResponseParamCountFromDB(7, &count), kStoreOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(store.ReadVEXAResponseParamCountFromDB(8, &count), kStoreNoRow);
    EXPECT_TRUE(store.IsVEXAResponseInDB(7));
    EXPECT_FALSE(store.IsVEXAResponseInDB(8));
  }
  // Everything is still there when the store is opened again.
  CvexaRequestStore store(Folder());
  VexaRequestRecord next;
  ASSERT_EQ(store.ReadNextVEXARequest(&next), kStoreOk);
  EXPECT_EQ(next.request_id, 1);
  EXPECT_EQ(next.object_name, u"A");
  EXPECT_EQ(next.method_name, u"m");
  EXPECT_EQ(next.response_name, u"resp");
  EXPECT_EQ(next.timeout, 30);
  EXPECT_EQ(next.retry_counter, 1);
  EXPECT_EQ(next.data, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_EQ(store.DeleteVEXARequest(1), kStoreOk);
  ASSERT_EQ(store.ReadNextVEXARequest(&next), kStoreOk);
  EXPECT_EQ(next.request_id, 2);
  EXPECT_TRUE(next.data.empty());
  VexaResponseRecord result;
  ASSERT_EQ(store.ReadVEXAResponseFromDB(7, &result), kStoreOk);
  EXPECT_EQ(result.data, (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(store.DeleteAllVEXAResponsesFromDB(), kStoreOk);
  EXPECT_FALSE(store.IsVEXAResponseInDB(7));
  store.CloseDb();

  EXPECT_EQ(Query(DbPath(), "SELECT DbVersion FROM systemsetup"), "22");
  struct stat info {};
  ASSERT_EQ(::stat(DbPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(DbPath().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(LockPath()));
}

// The ids of the calls in a store's file, read past the store.
std::set<int32_t> StoredIds(const std::filesystem::path& path) {
  std::set<int32_t> ids;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT VEXARequestId FROM vexarequests", -1, &statement, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) ids.insert(sqlite3_column_int(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return ids;
}

// Queues six calls and delivers two, stopping at the first failure; notes what was accepted.
void QueueAndDeliver(CvexaRequestStore& store, std::set<int32_t>* inserted,
                     std::set<int32_t>* deleted) {
  for (int i = 0; i < 6; ++i) {
    int32_t id = 0;
    if (store.InsertVEXARequest(Call(u"obj", std::vector<uint8_t>(300, 5)), &id) != kStoreOk) {
      return;
    }
    inserted->insert(id);
    if (i % 3 == 1) {
      VexaRequestRecord head;
      if (store.ReadNextVEXARequest(&head) != kStoreOk) return;
      if (store.DeleteVEXARequest(head.request_id) != kStoreOk) return;
      deleted->insert(head.request_id);
    }
  }
}

// The power goes at every write, truncation, sync and delete in turn: what the store accepted
// before is on the disk afterwards, and what it delivered stays gone.
TEST_F(RequestStoreTest, APowerCutAtAnyWriteLosesNoAcceptedCall) {
  int64_t total = 0;
  {
    vexa_store_test::PowerCutVfs counting(0);
    CvexaRequestStore store(Folder());
    std::set<int32_t> inserted;
    std::set<int32_t> deleted;
    QueueAndDeliver(store, &inserted, &deleted);
    store.CloseDb();
    total = counting.operations();
    ASSERT_EQ(inserted.size(), 6u);
  }
  ASSERT_GT(total, 10);
  for (int64_t cut = 1; cut <= total; ++cut) {
    SCOPED_TRACE("power cut before operation " + std::to_string(cut));
    std::filesystem::remove_all(home_.File("data"));
    std::set<int32_t> inserted;
    std::set<int32_t> deleted;
    {
      vexa_store_test::PowerCutVfs vfs(cut);
      {
        CvexaRequestStore store(Folder());
        QueueAndDeliver(store, &inserted, &deleted);
        store.CloseDb();
      }
      vfs.PowerCut();
    }
    if (std::filesystem::exists(DbPath())) {
      EXPECT_EQ(Query(DbPath(), "PRAGMA integrity_check"), "ok");
    }
    CvexaRequestStore store(Folder());
    VexaRequestRecord head;
    const int32_t read = store.ReadNextVEXARequest(&head);
    EXPECT_TRUE(read == kStoreOk || read == kStoreNoRow) << read;
    store.CloseDb();
    const std::set<int32_t> stored = StoredIds(DbPath());
    for (const int32_t id : inserted) {
      if (deleted.count(id) == 0) {
        EXPECT_EQ(stored.count(id), 1u) << "lost call " << id;
      }
    }
    for (const int32_t id : deleted) EXPECT_EQ(stored.count(id), 0u) << "call came back " << id;
  }
}

// Queued change sets may hold passwords: a delivered call leaves no trace in the file.
TEST_F(RequestStoreTest, ADeletedCallLeavesNoBytesInTheFile) {
  const std::string secret = "Password-1804-in-a-change-set";
  {
    CvexaRequestStore store(Folder());
    int32_t id = 0;
    ASSERT_EQ(store.InsertVEXARequest(Call(u"settings", {secret.begin(), secret.end()}), &id),
              kStoreOk);
    ASSERT_EQ(store.DeleteVEXARequest(id), kStoreOk);
  }
  std::ifstream in(DbPath(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(secret), std::string::npos);
}

// What opening makes of files that a crash, another release or another process left.
TEST_F(RequestStoreTest, OpeningKeepsQueuedCallsUnlessTheFileIsUnusable) {
  struct Case {
    const char* name;
    const char* setup_sql;  // run on a store at version 22 holding one call
    bool garbage = false;   // the file is overwritten with bytes that are no database
    bool keeps_call;
  };
  const Case cases[] = {
      {"current", "", false, true},
      {"before the version table", "DROP TABLE systemsetup", false, false},
      {"empty version table", "DELETE FROM systemsetup", false, false},
      {"older version", "UPDATE systemsetup SET DbVersion = 17", false, false},
      {"garbage", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_.File("data"));
    {
      CvexaRequestStore store(Folder());
      int32_t id = 0;
      ASSERT_EQ(store.InsertVEXARequest(Call(u"kept"), &id), kStoreOk);
    }
    if (*c.setup_sql != '\0') {
      ASSERT_EQ(Query(DbPath(), c.setup_sql), "done");
    }
    if (c.garbage) {
      std::ofstream(DbPath(), std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    }
    CvexaRequestStore store(Folder());
    VexaRequestRecord next;
    const int32_t read = store.ReadNextVEXARequest(&next);
    // An older schema whose statements clash with the tables it has is re-created.
    EXPECT_EQ(read, c.keeps_call ? kStoreOk : kStoreNoRow);
    int32_t id = 0;
    EXPECT_EQ(store.InsertVEXARequest(Call(u"new"), &id), kStoreOk);
    store.CloseDb();
    EXPECT_EQ(Query(DbPath(), "SELECT DbVersion FROM systemsetup"), "22");
  }
}

TEST_F(RequestStoreTest, AnUpgradeHeldByAnotherProcessWaitsAndLosesNothing) {
  {
    CvexaRequestStore store(Folder());
    int32_t id = 0;
    ASSERT_EQ(store.InsertVEXARequest(Call(u"kept"), &id), kStoreOk);
  }
  ASSERT_EQ(Query(DbPath(), "UPDATE systemsetup SET DbVersion = 18"), "done");
  // A stale lock file that nobody holds is taken over.
  std::ofstream(LockPath()) << "1";
  {
    CvexaRequestStore store(Folder());
    EXPECT_FALSE(std::filesystem::exists(LockPath()));
  }
  ASSERT_EQ(Query(DbPath(), "UPDATE systemsetup SET DbVersion = 18"), "done");
  std::unique_ptr<platform::BlockFile> held;
  ASSERT_TRUE(platform::LocalFileSystem()
                  .Open(LockPath().string(), platform::OpenMode::kOpenAlways, held)
                  .ok());
  CvexaRequestStore store(Folder());
  VexaRequestRecord next;
  EXPECT_EQ(store.ReadNextVEXARequest(&next), kStoreFailed);
  int32_t id = 0;
  EXPECT_EQ(store.InsertVEXARequest(Call(u"later"), &id), kStoreFailed);
  EXPECT_TRUE(std::filesystem::exists(DbPath()));
  held.reset();
  std::filesystem::remove(LockPath());
  // The next operation tries again, and finds the call.
  ASSERT_EQ(store.ReadNextVEXARequest(&next), kStoreOk);
  EXPECT_EQ(next.object_name, u"kept");
}

TEST_F(RequestStoreTest, AStoreThatCannotBeOpenedFailsEveryOperation) {
  // A file in place of the data folder: nothing can be created.
  std::ofstream(home_.File("data")) << "not a folder";
  CvexaRequestStore store(Folder());
  int32_t id = 0;
  EXPECT_EQ(store.InsertVEXARequest(Call(u"x"), &id), kStoreFailed);
  EXPECT_EQ(store.IncrementRetryCounterForVEXARequest(1), kStoreFailed);
  EXPECT_EQ(store.AddVEXAResponseToDB({1, 0, {}}), kStoreFailed);
  EXPECT_FALSE(store.IsVEXAResponseInDB(1));
  std::filesystem::remove(home_.File("data"));
  EXPECT_EQ(store.InsertVEXARequest(Call(u"x"), &id), kStoreOk);
}

// The disk fills while calls are queued: here a file-size limit on a child process, under which
// a write that would grow a file past it fails as on a full disk. The call that does not fit is
// refused, every call accepted before stays, and once there is room again the same store goes on
// queuing without having been re-created.
TEST_F(RequestStoreTest, AFullDiskRefusesTheCallThatDoesNotFitAndKeepsTheOthers) {
  constexpr rlim_t kRoom = rlim_t{96} * 1024;
  constexpr size_t kCallBytes = 4000;
  constexpr int kMaxCalls = 200;
  enum ChildResult { kPassed = 0, kNeverFull = 10, kLostCall = 11, kNoRecovery = 12 };
  {
    CvexaRequestStore store(Folder());
    int32_t id = 0;
    ASSERT_EQ(store.InsertVEXARequest(Call(u"before"), &id), kStoreOk);
  }
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit roomy = limit;
    limit.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(DbPath())) + kRoom;
    setrlimit(RLIMIT_FSIZE, &limit);
    CvexaRequestStore store(Folder());
    int accepted = 1;
    int32_t result = kStoreOk;
    for (int i = 0; i < kMaxCalls && result == kStoreOk; ++i) {
      int32_t id = 0;
      result = store.InsertVEXARequest(Call(u"full", std::vector<uint8_t>(kCallBytes, 7)), &id);
      if (result == kStoreOk) ++accepted;
    }
    if (result == kStoreOk) _exit(kNeverFull);
    // Space comes back: the store goes on with what it holds.
    setrlimit(RLIMIT_FSIZE, &roomy);
    int32_t id = 0;
    if (store.InsertVEXARequest(Call(u"after"), &id) != kStoreOk || id != accepted + 1) {
      _exit(kNoRecovery);
    }
    int delivered = 0;
    VexaRequestRecord next;
    while (store.ReadNextVEXARequest(&next) == kStoreOk) {
      if (next.request_id != delivered + 1) _exit(kLostCall);
      ++delivered;
      store.DeleteVEXARequest(next.request_id);
    }
    _exit(delivered == accepted + 1 ? kPassed : kLostCall);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kPassed);
  EXPECT_EQ(Query(DbPath(), "PRAGMA integrity_check"), "ok");
}

// A writer that queues and delivers calls is killed at random moments. Every call whose insert
// returned is in the file afterwards unless its delete returned too, and the file is sound.
TEST_F(RequestStoreTest, AKilledWriterLosesNoAcceptedCall) {
  constexpr int kRounds = 6;
  constexpr int kRunMicrosecondsMax = 60000;
  std::mt19937 random(20261229);
  std::set<int32_t> inserted;
  std::set<int32_t> deleted;
  for (int round = 0; round < kRounds; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      CvexaRequestStore store(Folder());
      for (int i = 0;; ++i) {
        int32_t id = 0;
        if (store.InsertVEXARequest(Call(u"obj", std::vector<uint8_t>(200, 7)), &id) == kStoreOk) {
          const int32_t note[2] = {1, id};
          if (::write(pipe_fds[1], note, sizeof(note)) != sizeof(note)) ::_exit(1);
        }
        VexaRequestRecord head;
        if (i % 3 == 2 && store.ReadNextVEXARequest(&head) == kStoreOk &&
            store.DeleteVEXARequest(head.request_id) == kStoreOk) {
          const int32_t note[2] = {2, head.request_id};
          if (::write(pipe_fds[1], note, sizeof(note)) != sizeof(note)) ::_exit(1);
        }
      }
    }
    ::close(pipe_fds[1]);
    int32_t note[2];
    // On a loaded machine every random pause may end before the writer's first insert; the last
    // round then waits for one, so that the sweep always kills a writer with calls in flight.
    if (round == kRounds - 1 && inserted.empty() &&
        ::read(pipe_fds[0], note, sizeof(note)) == sizeof(note)) {
      (note[0] == 1 ? inserted : deleted).insert(note[1]);
    }
    ::usleep(static_cast<useconds_t>(random() % kRunMicrosecondsMax));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(pipe_fds[0], note, sizeof(note)) == sizeof(note)) {
      (note[0] == 1 ? inserted : deleted).insert(note[1]);
    }
    ::close(pipe_fds[0]);

    EXPECT_EQ(Query(DbPath(), "PRAGMA integrity_check"), "ok");
    CvexaRequestStore store(Folder());
    std::set<int32_t> stored;
    VexaRequestRecord head;
    std::filesystem::copy_file(DbPath(), home_.File("copy.db"),
                               std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home_.File("copy.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // A writer killed before its schema was committed leaves no table.
    if (sqlite3_prepare_v2(db, "SELECT VEXARequestId FROM vexarequests", -1, &statement, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        stored.insert(sqlite3_column_int(statement, 0));
      }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // The writer may have died between a committed delete and its note: only the oldest call,
    // the one it was delivering, may be gone unnoted.
    std::vector<int32_t> missing;
    for (const int32_t id : inserted) {
      if (deleted.count(id) == 0 && stored.count(id) == 0) missing.push_back(id);
    }
    std::set<int32_t> expected;
    for (const int32_t id : inserted) {
      if (deleted.count(id) == 0) expected.insert(id);
    }
    EXPECT_LE(missing.size(), 1u);
    if (missing.size() == 1) {
      EXPECT_EQ(missing[0], *expected.begin()) << "lost call " << missing[0];
      deleted.insert(missing[0]);
    }
    EXPECT_EQ(store.ReadNextVEXARequest(&head), stored.empty() ? kStoreNoRow : kStoreOk);
  }
  EXPECT_GT(inserted.size(), 0u);
}

}  // namespace
}  // namespace vo

namespace vo {
namespace {

// The tables of the old table-file store in the data folder, with their item files.
class OldFormatTest : public RequestStoreTest {
 protected:
  std::u16string OldTable(const char* name) const { return Folder() + u"/" + Wide(name); }

  void MakeOldRequests(const std::vector<std::pair<int32_t, std::u16string>>& calls) {
    CvoRecordset table;
    for (const char16_t* field : {u"REQ_ID", u"TIMEOUT", u"PARAMCOUNT", u"RETRY_COUNTER"}) {
      table.CreateField(field, kRsInt32, 0);
    }
    for (const char16_t* field : {u"OBJECT", u"METHOD", u"ASYNC"}) {
      table.CreateField(field, kRsText, 0);
    }
    table.AddIndex(u"REQ_ID", u"REQ_ID");
    table.OpenTable(OldTable("VEXAReq2D2S.ktb"));
    ASSERT_EQ(LastErrorCode(), 0) << GetThreadErrorState().NativeCode() << " "
                                  << platform::Utf16ToUtf8(GetThreadErrorState().Text());
    for (const auto& [id, object] : calls) {
      table.AddNew();
      table.SetInt(u"REQ_ID", id);
      table.SetInt(u"TIMEOUT", 40);
      table.SetInt(u"PARAMCOUNT", 1);
      table.SetInt(u"RETRY_COUNTER", 2);
      table.SetString(u"OBJECT", object);
      table.SetString(u"METHOD", u"m");
      table.SetString(u"ASYNC", u"resp");
      table.Update();
      ASSERT_EQ(LastErrorCode(), 0);
      std::ofstream(home_.File("data") / ("VexaItem" + std::to_string(id)), std::ios::binary)
          << "item" << id;
    }
    table.Close();
  }

  void MakeOldResponse(int32_t id) {
    CvoRecordset table;
    table.CreateField(u"REQ_ID", kRsInt32, 0);
    table.CreateField(u"PARAMCOUNT", kRsInt32, 0);
    table.AddIndex(u"REQ_ID", u"REQ_ID");
    table.OpenTable(OldTable("VEXARespS2D.ktb"));
    table.AddNew();
    table.SetInt(u"REQ_ID", id);
    table.SetInt(u"PARAMCOUNT", 3);
    table.Update();
    table.Close();
    ASSERT_EQ(LastErrorCode(), 0);
    std::ofstream(home_.File("data") / ("RespItem" + std::to_string(id)), std::ios::binary)
        << "result";
  }

  bool OldFile(const std::string& name) const {
    return std::filesystem::exists(home_.File("data") / name);
  }
};

TEST_F(OldFormatTest, OldQueuesMoveInWithTheirIdsAndAFailedCopyStaysForLater) {
  {
    CvexaRequestStore store(Folder());
    ASSERT_EQ(store.DeleteAllVEXAResponsesFromDB(), kStoreOk);
  }
  // The database refuses one of the calls.
  ASSERT_EQ(Query(DbPath(),
                  "CREATE TRIGGER refuse BEFORE INSERT ON vexarequests WHEN NEW.ObjectName = "
                  "'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            "done");
  MakeOldRequests({{4, u"first"}, {9, u"bad"}, {6, u"second"}});
  MakeOldResponse(12);
  {
    CvexaRequestStore store(Folder());
    VexaRequestRecord next;
    ASSERT_EQ(store.ReadNextVEXARequest(&next), kStoreOk);
    EXPECT_EQ(next.request_id, 4);
    EXPECT_EQ(next.object_name, u"first");
    EXPECT_EQ(next.retry_counter, 2);
    EXPECT_EQ(next.timeout, 40);
    EXPECT_EQ(next.response_name, u"resp");
    EXPECT_EQ(std::string(next.data.begin(), next.data.end()), "item4");
    ASSERT_EQ(store.DeleteVEXARequest(4), kStoreOk);
    ASSERT_EQ(store.ReadNextVEXARequest(&next), kStoreOk);
    EXPECT_EQ(next.request_id, 6);
    VexaResponseRecord result;
    ASSERT_EQ(store.ReadVEXAResponseFromDB(12, &result), kStoreOk);
    EXPECT_EQ(result.param_count, 3);
    EXPECT_EQ(std::string(result.data.begin(), result.data.end()), "result");
  }
  EXPECT_FALSE(OldFile("VexaItem4"));
  EXPECT_FALSE(OldFile("VexaItem6"));
  EXPECT_TRUE(OldFile("VexaItem9"));  // its call was not copied: it stays
  EXPECT_TRUE(OldFile("VEXAReq2D2S.ktb"));
  EXPECT_FALSE(OldFile("VEXARespS2D.ktb"));
  EXPECT_FALSE(OldFile("RespItem12"));

  ASSERT_EQ(Query(DbPath(), "DROP TRIGGER refuse"), "done");
  CvexaRequestStore store(Folder());
  VexaRequestRecord next;
  ASSERT_EQ(store.ReadNextVEXARequest(&next), kStoreOk);
  EXPECT_EQ(next.request_id, 6);
  ASSERT_EQ(store.DeleteVEXARequest(6), kStoreOk);
  ASSERT_EQ(store.ReadNextVEXARequest(&next), kStoreOk);
  EXPECT_EQ(next.request_id, 9);
  EXPECT_EQ(next.object_name, u"bad");
  store.CloseDb();
  EXPECT_FALSE(OldFile("VexaItem9"));
  EXPECT_FALSE(OldFile("VEXAReq2D2S.ktb"));
}

}  // namespace
}  // namespace vo
