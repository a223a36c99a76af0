/*
 * Runs whole synchronizations against a loopback server whose answers are spelled out byte by
 * byte, and checks what each one leaves in the database. A test queues a download on the peer's
 * script, calls Sync, then compares the SQLCODE and its parameters, the rows of t or doc, and the
 * stored result. The download has to be queued before the Sync that should receive it. Several
 * tests download three seed rows first, so that a refusal, a cancel or a bad byte can be shown to
 * leave them untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/zmprov/sync/download/download_fixture.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/value/row_buffer.h"
#include "zmprov/sync/entry/sync_status.h"
#include "zmprov/sync/exchange/sync_context.h"

namespace zm::sync {
namespace {

using Table = std::map<int, std::string>;

// Rows 1 'a', 2 'b' and 3 'c' from a first download.
void Seed(LoopbackSync& peer) {
  // Only queues the data; the rows reach the database at the caller's next Sync. The first End
  // closes t's entries, the second closes doc's, which are empty.
  peer.script->QueueDownload(
      DownloadData(3).Upsert(1, "a").Upsert(2, "b").Upsert(3, "c").End().End().Text());
}

TEST_F(DownloadTest, InsertsUpdatesDeletesAndEqualRowsAreAppliedAndCounted) {
  LoopbackSync peer;
  Seed(peer);
  ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
  EXPECT_EQ(Rows(), (Table{{1, "a"}, {2, "b"}, {3, "c"}}));
  peer.script->QueueDownload(DownloadData(6, 1234, 5)
                                 .Upsert(1, "a")      // equal
                                 .Upsert(2, "z")      // update
                                 .Delete(3)           // delete
                                 .Delete(9)           // delete of a missing row
                                 .Upsert(4, nullptr)  // insert with a null
                                 .End()
                                 .End()
                                 .Text());
  ASSERT_EQ(Sync(peer.server, "SendDownloadACK=yes"), 0) << Parameter(1);
  EXPECT_EQ(Rows(), (Table{{1, "a"}, {2, "z"}, {4, "<null>"}}));
  ASSERT_EQ(peer.script->Acks().size(), 1u);
  // Type 22 answers an applied download; a refused one is answered with 23, as the duplicate key
  // test below expects.
  EXPECT_EQ(peer.script->Acks()[0].type, 22);
  EXPECT_FALSE(HeldRows());
  const SyncStateRecord result = LastResult();
  // Key 4 alone counts as an insert. The seed's three inserts are not added, so the counters cover
  // just the last synchronization.
  EXPECT_EQ(result.counters[kInsertsReceived], 1u);
  EXPECT_EQ(result.counters[kUpdatesReceived], 1u);
  EXPECT_EQ(result.counters[kEqualRowsReceived], 1u);
  EXPECT_EQ(result.counters[kDeletesReceived], 1u);
  EXPECT_EQ(result.counters[kMissingDeletesReceived], 1u);
  EXPECT_EQ(result.upload_ok, 1);
}

TEST_F(DownloadTest, TruncationRemovesEveryRowBeforeTheRowsAfterIt) {
  LoopbackSync peer;
  Seed(peer);
  ASSERT_EQ(Sync(peer.server), 0);
  // Operation byte 10 is the truncation. It stands before the row for key 7, so it removes keys 1
  // to 3 and spares 7; the three removals have a counter of their own, apart from ordinary
  // deletes.
  peer.script->QueueDownload(DownloadData(1).Bytes({10}).Upsert(7, "n").End().End().Text());
  ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
  EXPECT_EQ(Rows(), (Table{{7, "n"}}));
  EXPECT_EQ(LastResult().counters[kTruncateDeletesReceived], 3u);
}

// Counts row reports through user_data and asks for the cancel at the second. Other states fail
// the first condition and leave the count alone.
void CancelAtSecondRow(SyncStatus* status) {
  auto& rows = *static_cast<int*>(status->user_data);
  if (status->state == static_cast<uint32_t>(SyncState::kDownloadRow) && ++rows == 2) {
    status->cancel = 1;
  }
}

// A refused login and a listener that cancels during the download leave the rows as they were.
TEST_F(DownloadTest, ARefusedLoginAndACancelChangeNothing) {
  LoopbackSync peer;
  Seed(peer);
  ASSERT_EQ(Sync(peer.server), 0);
  const Table seeded{{1, "a"}, {2, "b"}, {3, "c"}};
  // An insert and a delete, so a download applied even in part would show up against the seeded
  // rows.
  const std::string change = DownloadData(2).Upsert(5, "x").Delete(1).End().End().Text();

  peer.script->auth_status = 4;
  peer.script->auth_value = 9;
  peer.script->QueueDownload(change);
  EXPECT_EQ(Sync(peer.server), static_cast<int32_t>(SqlCode::kAuthenticationRefused));
  // The script's auth_status and auth_value come back as the first and second error parameters.
  EXPECT_EQ(Parameter(1), "4");
  EXPECT_EQ(Parameter(2), "9");
  EXPECT_EQ(Rows(), seeded);
  peer.script->auth_status = 0;

  // The whole request goes out before the login's answer is read, so the download went too.
  peer.script->QueueDownload(change);
  int rows = 0;
  observer_ = CancelAtSecondRow;
  observer_data_ = &rows;
  // With the default throttling the second row report might never come, and then nothing would
  // cancel.
  stream_extra_ = ";reduce_observer_calls=0";
  EXPECT_EQ(Sync(peer.server), static_cast<int32_t>(SqlCode::kInterrupted));
  // The observer would go on counting, so exactly 2 shows that no row was reported after the
  // cancel.
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(Rows(), seeded);
  EXPECT_FALSE(HeldRows());
}

// Each failure undoes every row of the download, the good ones before it included.
struct FailureCase {
  const char* name;
  std::string tail;  // the entries after an insert of (5, 'x') in t
  int32_t code;
  const char* parameter;
};

TEST_F(DownloadTest, AFailedDownloadChangesNothing) {
  // The loop below writes its own header, so substr(20) cuts off the one DownloadData made (4 + 4
  // + 4 + 8 bytes). Raw tails give their length because they hold zero bytes: the server error is
  // 05, code 00 07, length 00 04 and "boom", 9 bytes in all, reported as "[7] boom". The cut row
  // announces 5 bytes of text and brings 2. The literals are split because the letters b and a
  // would otherwise be read as more hex digits of the escape.
  const FailureCase cases[] = {
      {"key twice", DownloadData().Upsert(6, "p").Upsert(6, "q").End().End().Text().substr(20),
       static_cast<int32_t>(SqlCode::kPrimaryKeyNotUnique), "t"},
      {"server error",
       std::string("\x05\x00\x07\x00\x04"
                   "boom",
                   9),
       static_cast<int32_t>(SqlCode::kServerError), "[7] boom"},
      {"undefined operation", std::string("\x03", 1),
       static_cast<int32_t>(SqlCode::kCommunicationsError), "231"},
      {"row cut short",
       std::string("\x01\x00\x08\x05"
                   "ab",
                   6),
       static_cast<int32_t>(SqlCode::kCommunicationsError), "231"},
      {"bytes left over", DownloadData().End().End().Text().substr(20) + "\x01",
       static_cast<int32_t>(SqlCode::kCommunicationsError), "231"},
  };
  LoopbackSync peer;
  Seed(peer);
  ASSERT_EQ(Sync(peer.server), 0);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No End here: the tail follows the good row for key 5 inside t's entries and brings whatever
    // endings its case needs.
    peer.script->QueueDownload(DownloadData(2).Upsert(5, "x").Raw(c.tail).Text());
    EXPECT_EQ(Sync(peer.server), c.code);
    EXPECT_EQ(Parameter(1), c.parameter);
    // The cases share one database, so rows left behind by one would also fail the next.
    EXPECT_EQ(Rows(), (Table{{1, "a"}, {2, "b"}, {3, "c"}}));
    EXPECT_FALSE(HeldRows());
  }
}

TEST_F(DownloadTest, AKeyTwiceIsAWarningWhenDuplicatesAreAllowed) {
  LoopbackSync peer;
  peer.script->QueueDownload(DownloadData(2).Upsert(6, "p").Upsert(6, "q").End().End().Text());
  EXPECT_EQ(Sync(peer.server, "AllowDownloadDupRows=yes"),
            static_cast<int32_t>(SqlCode::kDuplicateDownloadRow));
  // The download is kept despite the nonzero SQLCODE, and the later of the two rows wins.
  EXPECT_EQ(Rows(), (Table{{6, "q"}}));
  // Refused, the download is acknowledged with the client's SQLCODE.
  peer.script->QueueDownload(DownloadData(2).Upsert(7, "p").Upsert(7, "q").End().End().Text());
  EXPECT_EQ(Sync(peer.server, "SendDownloadACK=yes"),
            static_cast<int32_t>(SqlCode::kPrimaryKeyNotUnique));
  ASSERT_EQ(peer.script->Acks().size(), 1u);
  EXPECT_EQ(peer.script->Acks()[0].type, 23);
  EXPECT_EQ(peer.script->Acks()[0].payload, std::string("\x3f\xff\xff\xff", 4));
}

TEST_F(DownloadTest, AKeyWithAChangeNotUploadedIsRefused) {
  LoopbackSync peer;
  Seed(peer);
  ASSERT_EQ(Sync(peer.server), 0);
  // A download-only request leaves the local change unsent; the server's row for that key may
  // not replace it.
  {
    // The guard's block ends before Sync, which takes the engine lock for itself.
    EngineLockGuard lock(sqlca_);
    DatabaseObject& db = *CurrentDatabase();
    TableDefinition& t = *db.Table(db.LookupTableId("t"));
    RowBuffer row(t.layout);
    row.Clear();
    // Every column starts null and then only the id's null bit is cleared, which makes the row (8,
    // null).
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    row.Column(0).SetInt(8);
    // kNoSlot stores the row as held by no connection, thus committed, and kSyncChanged marks it
    // as a change still to be sent. A result of 0 means that the row was not stored.
    const uint32_t r = t.StoreRowVersion(row, kNoSlot, WithSyncField(0, kSyncChanged));
    ASSERT_NE(r, 0u);
    ASSERT_TRUE(t.InsertRowIntoIndexes(r, row, false));
  }
  peer.script->QueueDownload(DownloadData(2).Upsert(5, "x").Upsert(8, "s").End().End().Text());
  EXPECT_EQ(Sync(peer.server, "DownloadOnly=yes"),
            static_cast<int32_t>(SqlCode::kDuplicateForeignKeyValues));
  EXPECT_EQ(Parameter(1), "t");
  EXPECT_EQ(Parameter(2), "8");
  // Key 5 came before the refused key 8 and would have been fine alone; it has to be undone as
  // well.
  EXPECT_EQ(Rows().count(5), 0u);
}

TEST_F(DownloadTest, TheServerReadsTheUploadedRowsWithTheSchemaSent) {
  {
    EngineLockGuard lock(sqlca_);
    DatabaseObject& db = *CurrentDatabase();
    TableDefinition& t = *db.Table(db.LookupTableId("t"));
    RowBuffer row(t.layout);
    row.Clear();
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    // 300 does not fit in one byte, so a reader that took the id for a single byte would fail the
    // comparison below.
    row.Column(0).SetInt(300);
    const uint32_t r = t.StoreRowVersion(row, kNoSlot, WithSyncField(0, kSyncChanged));
    ASSERT_NE(r, 0u);
    ASSERT_TRUE(t.InsertRowIntoIndexes(r, row, false));
    // The row was stored directly, so the table's count of rows to upload is raised by hand to
    // match.
    ++t.header.upload_count;
  }
  LoopbackSync peer;
  ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
  const auto uploads = peer.script->DecodedUploads();
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_TRUE(uploads[0].has_value());
  ASSERT_EQ(uploads[0]->size(), 1u);
  const qv_peers::UploadedRow& row = (*uploads[0])[0];
  EXPECT_EQ(row.table, "t");
  EXPECT_EQ(row.operation, 1);
  EXPECT_EQ(row.values[0], "300");
  // The null v set above arrives as an empty optional, not as empty text.
  EXPECT_FALSE(row.values[1].has_value());
}

TEST_F(DownloadTest, LongValuesArriveInPieces) {
  LoopbackSync peer;
  const std::string body(10000, 'q');
  // t's empty entries are closed first, then doc's rows follow. The 10000 bytes travel as pieces
  // of 3000, 3000, 3000 and 1000; the empty body has no piece at all, only the ending.
  peer.script->QueueDownload(
      DownloadData(1).End().UpsertDoc(1, body, 3000).UpsertDoc(2, "", 10).End().Text());
  ASSERT_EQ(Sync(peer.server), 0) << Parameter(1);
  EXPECT_EQ(Docs(), (Table{{1, body}, {2, ""}}));
}

TEST_F(DownloadTest, ContinueDownloadWithoutAPartialDownloadFails) {
  LoopbackSync peer;
  EXPECT_EQ(Sync(peer.server, "ContinueDownload=yes"),
            static_cast<int32_t>(SqlCode::kDownloadNotResumable));
  // The option is refused before any connection is opened.
  EXPECT_EQ(peer.server.Connections(), 0);
}

}  // namespace
}  // namespace zm::sync

namespace zm::sync {
namespace {

// Stream options the synchronization itself reads, and a server that is not there.
TEST_F(DownloadTest, BadStreamOptionsAndAClosedPortAreStreamFailures) {
  struct Case {
    const char* stream;
    const char* code;
    const char* text;
    const char* system;
  };
  // 65536 and 65537 are each one past the largest value accepted, as the run with 65535 and 64k
  // below shows. The remaining columns are the three error parameters expected.
  const Case cases[] = {
      {";timeout=65536", "233", "timeout", "0"},
      {";read_buffer_size=65537", "233", "read_buffer_size", "0"},
      {";block_on_observer=maybe", "4", "maybe", "0"},
      {";timeout=soon", "2", "soon", "0"},
  };
  LoopbackSync peer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    // Sync writes its own timeout=20 ahead of these options, so the timeout cases also rely on a
    // repeated option being read.
    stream_extra_ = c.stream;
    EXPECT_EQ(Sync(peer.server), static_cast<int32_t>(SqlCode::kCommunicationsError));
    EXPECT_EQ(Parameter(1), c.code);
    EXPECT_EQ(Parameter(2), c.text);
    EXPECT_EQ(Parameter(3), c.system);
  }
  stream_extra_ = ";timeout=65535;read_buffer_size=64k";
  EXPECT_EQ(Sync(peer.server), 0) << Parameter(1);

  uint16_t closed = 0;
  {
    LoopbackSync gone;
    // The server is destroyed at the end of this block, which leaves a port number with no one
    // listening on it.
    closed = gone.server.Port();
  }
  stream_extra_ = "";
  std::vector<uint32_t> states;
  // The lambda captures nothing so that it can serve as a plain observer function; the list
  // travels through user_data instead.
  observer_ = [](SyncStatus* status) {
    static_cast<std::vector<uint32_t>*>(status->user_data)->push_back(status->state);
  };
  observer_data_ = &states;
  EXPECT_EQ(Sync(closed), static_cast<int32_t>(SqlCode::kCommunicationsError));
  EXPECT_EQ(Parameter(1), "63");
  EXPECT_EQ(Parameter(3), "10061");
  // A stream that never opened still ends the synchronization as failed, and the stored result
  // says why.
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), static_cast<uint32_t>(SyncState::kFailed));
  // The stored result has to carry the same two numbers as the error parameters above.
  EXPECT_EQ(LastResult().stream_error_code, 63u);
  EXPECT_EQ(LastResult().stream_error_system, 10061u);
}

}  // namespace
}  // namespace zm::sync
