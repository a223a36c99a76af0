#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tests/zmprov/sync/download/download_fixture.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/sync/entry/sync_entry.h"
#include "zmprov/sync/exchange/sync_context.h"

namespace zm::sync {
namespace {

// The first progress call made while the download waits for the server hands over to another
// thread, which connects to the same database and commits; the call returns once it has.
struct HandOver {
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false;
  bool done = false;
  bool worked = false;
  bool during_wait = false;
};

void WaitingObserver(SyncStatus* status) {
  auto& h = *static_cast<HandOver*>(status->user_data);
  if (status->waiting == 0) return;
  std::unique_lock<std::mutex> lock(h.mutex);
  if (h.asked) return;
  h.asked = true;
  h.changed.notify_all();
  // Bounded, so that a lock held by mistake fails the test instead of hanging it.
  h.during_wait = h.changed.wait_for(lock, std::chrono::seconds(20), [&] { return h.done; });
}

using DownloadThreadTest = DownloadTest;

TEST_F(DownloadThreadTest, AnotherConnectionWorksWhileTheDownloadWaits) {
  qv_peers::SyncServerOptions options;
  // The download's rows stop coming for a while: long enough for the transport to poll.
  options.fault = {qv_peers::SyncFault::Kind::kStallSend, 60, std::chrono::milliseconds(2500)};
  LoopbackSync peer(options);
  peer.script->QueueDownload(DownloadData(2).Upsert(1, "a").Upsert(2, "b").End().End().Text());
  HandOver h;
  std::thread other([&] {
    {
      std::unique_lock<std::mutex> lock(h.mutex);
      h.changed.wait(lock, [&] { return h.asked; });
    }
    SQLCA sqlca{};
    bool worked = false;
    if (runtime::AttachSqlca(sqlca)) {
      const std::string text = "DBF=" + home_.File("d.zdb").string() + ";UID=txt;PWD=kqz";
      const int32_t slot = runtime::RuntimeConnect(sqlca, text.c_str(), nullptr, nullptr, nullptr);
      worked = slot >= 0 && runtime::RuntimeCommit(sqlca);
      if (slot >= 0) runtime::RuntimeDisconnectSlot(sqlca, static_cast<uint8_t>(slot));
      runtime::DetachSqlca(sqlca);
    }
    std::lock_guard<std::mutex> lock(h.mutex);
    h.worked = worked;
    h.done = true;
    h.changed.notify_all();
  });
  const std::string text =
      "TidewireUid=u;TidewirePwd=pw;ScriptVersion=v1;Stream=tcpip{host=localhost;port=" +
      std::to_string(peer.server.Port()) + ";timeout=20}";
  {
    EngineLockGuard lock(sqlca_);
    SynchronizeWithParms(nullptr, text.c_str(), -1, WaitingObserver, &h);
  }
  {
    // Without a waiting call the other thread would wait for ever.
    std::lock_guard<std::mutex> lock(h.mutex);
    h.asked = true;
    h.changed.notify_all();
  }
  other.join();
  EXPECT_EQ(sqlca_.sqlcode, 0) << Parameter(1);
  EXPECT_TRUE(h.during_wait);
  EXPECT_TRUE(h.worked);
  EXPECT_EQ(Rows(), (std::map<int, std::string>{{1, "a"}, {2, "b"}}));
}

// Another connection commits from a thread of its own; the progress call at the start of the
// download waits for it for at most `patience`.
struct Visitor {
  std::mutex mutex;
  std::condition_variable changed;
  std::string database;
  std::chrono::milliseconds patience{0};
  bool started = false;
  bool done = false;
  bool done_inside_call = false;
  std::thread thread;
};

void Visit(Visitor& v) {
  SQLCA sqlca{};
  bool worked = false;
  if (runtime::AttachSqlca(sqlca)) {
    const std::string text = "DBF=" + v.database + ";UID=txt;PWD=kqz";
    const int32_t slot = runtime::RuntimeConnect(sqlca, text.c_str(), nullptr, nullptr, nullptr);
    worked = slot >= 0 && runtime::RuntimeCommit(sqlca);
    if (slot >= 0) runtime::RuntimeDisconnectSlot(sqlca, static_cast<uint8_t>(slot));
    runtime::DetachSqlca(sqlca);
  }
  std::lock_guard<std::mutex> lock(v.mutex);
  v.done = worked;
  v.changed.notify_all();
}

void VisitingObserver(SyncStatus* status) {
  auto& v = *static_cast<Visitor*>(status->user_data);
  if (status->waiting != 0 || status->state != static_cast<uint32_t>(SyncState::kDownloadBegins) ||
      v.started) {
    return;
  }
  v.started = true;
  v.thread = std::thread([&v] { Visit(v); });
  std::unique_lock<std::mutex> lock(v.mutex);
  v.done_inside_call = v.changed.wait_for(lock, v.patience, [&] { return v.done; });
}

// With block_on_observer=0 the engine is free while the listener runs; by default it is not.
TEST_F(DownloadThreadTest, AnObserverThatDoesNotBlockLetsAnotherConnectionIn) {
  struct Case {
    const char* option;
    std::chrono::milliseconds patience;
    bool inside;
  };
  for (const Case& c : {Case{";block_on_observer=0", std::chrono::seconds(20), true},
                        Case{"", std::chrono::milliseconds(300), false}}) {
    SCOPED_TRACE(c.option);
    LoopbackSync peer;
    peer.script->QueueDownload(DownloadData(1).Upsert(1, "a").End().End().Text());
    Visitor v;
    v.database = home_.File("d.zdb").string();
    v.patience = c.patience;
    const std::string text =
        "TidewireUid=u;TidewirePwd=pw;ScriptVersion=v1;Stream=tcpip{host=localhost;port=" +
        std::to_string(peer.server.Port()) + ";timeout=20" + c.option + "}";
    {
      EngineLockGuard lock(sqlca_);
      SynchronizeWithParms(nullptr, text.c_str(), -1, VisitingObserver, &v);
    }
    ASSERT_TRUE(v.started);
    v.thread.join();
    EXPECT_EQ(sqlca_.sqlcode, 0) << Parameter(1);
    EXPECT_EQ(v.done_inside_call, c.inside);
    EXPECT_TRUE(v.done);
    EXPECT_EQ(Rows(), (std::map<int, std::string>{{1, "a"}}));
  }
}

}  // namespace
}  // namespace zm::sync
