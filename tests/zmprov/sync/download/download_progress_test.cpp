/*
 * Checks which progress reports and notifications a synchronization gives out, and who receives
 * them. Observers append the states they hear to a Seen list, which the tests then count or
 * compare after Sync returns. The cases cover throttled and unthrottled row reports, the fallback
 * from listener to process default, and the SyncComplete event after good, failed and unopened
 * exchanges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/zmprov/sync/download/download_fixture.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/notify/database_notifications.h"
#include "zmprov/engine/notify/notification_center.h"
#include "zmprov/sync/entry/sync_status.h"
#include "zmprov/sync/exchange/sync_context.h"

namespace zm::sync {
namespace {

// Must stay at or below 127, because DownloadData writes an id in one byte.
constexpr int kRows = 120;
constexpr int64_t kThrottleMs = 500;

struct Seen {
  std::vector<uint32_t> states;
};

void Record(SyncStatus* status) {
  // Reports with waiting set are left out; their number would depend on timing and upset the exact
  // counts.
  if (status->waiting == 0) static_cast<Seen*>(status->user_data)->states.push_back(status->state);
}

// The same filter as Record, for listeners that get their context as a separate argument instead
// of inside the status.
void Heard(void* context, const void* status) {
  const auto& s = *static_cast<const SyncStatus*>(status);
  if (s.waiting == 0) static_cast<Seen*>(context)->states.push_back(s.state);
}

size_t Count(const Seen& seen, SyncState state) {
  return static_cast<size_t>(
      std::count(seen.states.begin(), seen.states.end(), static_cast<uint32_t>(state)));
}

// Row progress comes for every row, or at most once per half second; every other state comes
// whatever the setting.
TEST_F(DownloadTest, RowProgressIsThrottledUnlessAskedForEveryRow) {
  DownloadData data(kRows);
  for (int id = 1; id <= kRows; ++id) data.Upsert(id, "r");
  const std::string download = data.End().End().Text();
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduced" : "every row");
    // A new database for each run makes all 120 rows inserts both times; in the same one the
    // second run would find them equal.
    MakeDatabase(reduce ? "reduced.zdb" : "every.zdb");
    // Throttling is the default, so the reduced run needs no option.
    stream_extra_ = reduce ? "" : ";reduce_observer_calls=0";
    Seen seen;
    observer_ = Record;
    observer_data_ = &seen;
    LoopbackSync peer;
    peer.script->QueueDownload(download);
    // Times the whole synchronization, which can only overstate the time spent on rows and so
    // keeps the limit below generous.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    const size_t rows = Count(seen, SyncState::kDownloadRow);
    if (reduce) {
      EXPECT_GE(rows, 1u);
      // One report per full half second, plus two for the ends of the span: a run of 1200 ms may
      // give at most 2 + 2 = 4.
      EXPECT_LE(rows, static_cast<size_t>(2 + elapsed / kThrottleMs));
    } else {
      EXPECT_EQ(rows, static_cast<size_t>(kRows));
    }
    for (SyncState state : {SyncState::kDownloadBegins, SyncState::kDownloadTable,
                            SyncState::kCommitting, SyncState::kDone}) {
      EXPECT_GE(Count(seen, state), 1u) << static_cast<int>(state);
    }
    EXPECT_EQ(Rows().size(), static_cast<size_t>(kRows));
  }
}

// A synchronization started without an observer reports to the connection's standing listener,
// and without one to the process-wide default observer.
TEST_F(DownloadTest, WithoutAnObserverTheListenerOrTheProcessDefaultHearsProgress) {
  Seen fallback;
  Seen standing;
  SetDefaultSyncObserver(sqlca_, Heard, &fallback);
  LoopbackSync peer;
  // observer_ is still null and no listener is set, so the process default is the one to hear this
  // run.
  ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
  EXPECT_EQ(Count(fallback, SyncState::kDone), 1u);
  // Emptied so that anything found here after the next run must have come from that run.
  fallback.states.clear();
  runtime::SetSyncListener(sqlca_, {Heard, &standing});
  ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
  EXPECT_TRUE(fallback.states.empty());
  EXPECT_EQ(Count(standing, SyncState::kDone), 1u);
  // Both registrations point at local variables, and the default belongs to the whole process, so
  // they are removed before the test ends.
  runtime::SetSyncListener(sqlca_, {});
  SetDefaultSyncObserver(sqlca_, nullptr, nullptr);
}

// "SyncComplete" follows every exchange, a failed one too, but not a stream that did not open;
// a database whose tables all stay out of synchronization only gets warning 150.
TEST_F(DownloadTest, SyncCompleteFollowsEveryExchangeAndNoSyncTablesSendNothing) {
  constexpr uint8_t kListener = 3;
  {
    // The queue and the registration must exist before the first Sync, or its event would have
    // nowhere to go.
    EngineLockGuard lock(sqlca_);
    NotificationCenter& center = NotificationsOf(*CurrentDatabase());
    ASSERT_TRUE(center.CreateQueue(kListener, "q")) << sqlca_.sqlcode;
    ASSERT_TRUE(center.RegisterForEvent(kListener, "SyncComplete", "", "q", true))
        << sqlca_.sqlcode;
  }
  // Drains the queue while counting, so each call gives only the events since the call before.
  const auto notes = [&] {
    EngineLockGuard lock(sqlca_);
    NotificationCenter& center = NotificationsOf(*CurrentDatabase());
    int n = 0;
    std::string name;
    while (center.GetNotification(kListener, "q", 0, name)) ++n;
    return n;
  };
  LoopbackSync peer;
  ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
  EXPECT_EQ(notes(), 1);
  // The server's error comes in place of the first table's entries.
  peer.script->QueueDownload(DownloadData(1)
                                 .Raw(std::string("\x05\x00\x07\x00\x04"
                                                  "boom",
                                                  9))
                                 .Text());
  EXPECT_EQ(Sync(peer.server), static_cast<int32_t>(SqlCode::kServerError));
  // The failed exchange adds its own event; the first one was already taken out by the earlier
  // call.
  EXPECT_EQ(notes(), 1);
  uint16_t closed = 0;
  {
    LoopbackSync gone;
    closed = gone.server.Port();
  }
  EXPECT_EQ(Sync(closed), static_cast<int32_t>(SqlCode::kCommunicationsError));
  EXPECT_EQ(notes(), 0);

  {
    EngineLockGuard lock(sqlca_);
    // Set on every table, since the warning is for a database with nothing left to synchronize.
    for (auto& table : CurrentDatabase()->tables) table->flags |= kTableNoSync;
  }
  Seen seen;
  observer_ = Record;
  observer_data_ = &seen;
  const int connections = peer.server.Connections();
  EXPECT_EQ(Sync(peer.server), static_cast<int32_t>(SqlCode::kAllTablesNoSync));
  // The start is the only state reported: neither done nor failed follows it.
  EXPECT_EQ(seen.states, (std::vector<uint32_t>{static_cast<uint32_t>(SyncState::kStarting)}));
  // Compared with the count taken just before, this shows that the server was not contacted.
  EXPECT_EQ(peer.server.Connections(), connections);
  EXPECT_EQ(notes(), 0);
}

}  // namespace
}  // namespace zm::sync
