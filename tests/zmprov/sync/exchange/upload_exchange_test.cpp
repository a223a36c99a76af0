#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/peers/sync/sync_server.h"
#include "tests/peers/sync/upload_script.h"
#include "tests/zmprov/engine/database/database_fixture.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/sync/exchange/sync_records.h"
#include "zmprov/sync/exchange/upload_phase.h"
#include "zmprov/sync/exchange/upload_tables.h"
#include "zmprov/sync/stream/record_stream.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::sync {
namespace {

using qv_peers::SyncRecord;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

std::vector<uint16_t> Types(const std::vector<SyncRecord>& records) {
  std::vector<uint16_t> types;
  types.reserve(records.size());
  for (const SyncRecord& r : records) types.push_back(r.type);
  return types;
}

// A new UTF-8 database with t(id integer primary key, v varchar(10) null) synchronizing with
// the loopback server's upload side. Each run plays the whole request and reads the replies up
// to the end of the request, as the download exchange does, then closes the conversation.
class UploadExchangeTest : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    InstallTransactionHooks();
    MakeDatabase();
  }
  void MakeDatabase() {
    ASSERT_TRUE(StartDatabase(true, "utf8_encoding=1;"));
    auto t = std::make_unique<TableDefinition>();
    t->name = "t";
    t->columns.push_back(Column("id", SqlType::kInteger, 0, false));
    t->columns.push_back(Column("v", SqlType::kVarchar, 10, true));
    t->columns[0].id = 1;
    t->columns[1].id = 2;
    t->indexes.push_back(Index("primary", kIndexUnique, {0}));
    t->indexes.back().id = 1;
    ASSERT_TRUE(db_->CreateTable(std::move(t))) << Code();
    const std::string remote_id = "11111111-2222-3333-4444-555555555555";
    ASSERT_TRUE(WriteCatalogEntryText(*db_, CatalogKeyName(kKeyRemoteId), kOpt, &remote_id));
  }

  // A committed row version (id, v) with the given state, indexed without the key check.
  uint32_t Row(int32_t id, const char* v, uint16_t state) {
    TableDefinition& t = *db_->Table(0);
    RowBuffer row(t.layout);
    row.Clear();
    row.SetAllNull(true);
    row.SetNullBit(0, false);
    row.Column(0).SetInt(id);
    row.SetNullBit(1, false);
    row.Column(1).SetText(v);
    const uint32_t r = t.StoreRowVersion(row, kNoSlot, state);
    if (r == 0 || !t.InsertRowIntoIndexes(r, row, false)) return 0;
    if (state != 0) ++t.header.upload_count;
    return r;
  }
  uint16_t State(uint32_t row) {
    bool exists = false;
    return StateOfWord(db_->Table(0)->RowWord(row, exists));
  }

  // One synchronization; the connection's SQLCODE.
  int32_t Synchronize(uint16_t port, bool download_only = false, bool ping = false) {
    StreamContext context;
    context.RegisterBuiltIns(true);
    AllocatorCallbacks callbacks;
    StreamErrorInfo error;
    OptionList parameters;
    parameters.Parse("host=localhost;timeout=20;port=" + std::to_string(port));
    std::unique_ptr<StreamStack> stack =
        BuildStreamStack(context, "tcpip", error, parameters, callbacks);
    if (!stack || !stack->top->Connect()) return -1;
    RecordStream records;
    records.Open(stack->top, callbacks, error, kRecordBufferSize);
    SyncInfoRecord info;
    SyncInfoInit(info);
    info.user_name = "u";
    info.password = "pw";
    info.script_version = "v1";
    info.download_only = download_only ? 1 : 0;
    info.ping = ping ? 1 : 0;
    SyncContext ctx;
    ctx.db = db_.get();
    ctx.info = &info;
    ctx.records = &records;
    ctx.sqlca = &sqlca_;
    ctx.resume_established = true;
    if (UploadPhase(ctx)) {
      while (ReadReplyRecord(ctx)) {
        if (ctx.last_reply_type == kSchemaRequestReply) {
          if (!ResendSchema(ctx)) break;
        } else if (records.RecordId() == kRequestEndId) {
          break;
        }
      }
      if (!ErrorPending()) {
        records.BeginRecord(kClosingRecord);
        records.FlushMessage(true);
        records.SkipToRecord(kLastBegunId);
      }
    }
    counters = ctx.counters;
    records.Close();
    stack->top->Disconnect();
    ReleaseStreamStack(context, std::move(stack));
    const int32_t code = Code();
    ClearError();
    return code;
  }

  void LoseAnswerThenQuery(bool committed, bool download_only);

  SyncCounters counters{};
};

TEST_F(UploadExchangeTest, NewDatabaseProbesThenSendsSchemaAndRowsOnRequest) {
  qv_peers::UploadScript script;
  qv_peers::SyncServer server(std::ref(script));
  const uint32_t row = Row(1, "a", MakeStateWord(0, 0) | (kSyncChanged << kSyncFieldShift));
  ASSERT_NE(row, 0u);
  ASSERT_EQ(Synchronize(server.Port()), 0);

  const std::vector<SyncRecord> received = server.Received();
  ASSERT_GE(received.size(), 2u);
  // The probe and its group end, as bytes on the wire.
  const std::string wire =
      qv_peers::EncodeSyncRecord(received[0]) + qv_peers::EncodeSyncRecord(received[1]);
  EXPECT_EQ(wire,
            Bytes({0x1d, 0x00, 0x10, 0x27, 0x03, 0x3b, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                   0x00, 0x00, 0x01, 0x10, 0x00, 0x00, 0x10, 0x09, 0x04, 0x75, 0x74, 0x66, 0x38,
                   0x11, 0x00, 0x00, 0x00, 0x0a, 0x05, 0x00, 0x11, 0x27, 0x03, 0x0c, 0x00}));
  const std::vector<uint16_t> expected = {59, 12, 59, 57, 34, 2,  13, 18, 48, 16, 19,
                                          17, 27, 20, 12, 21, 12, 28, 12, 15, 18, 16,
                                          49, 17, 27, 20, 12, 21, 12, 28, 12, 24};
  EXPECT_EQ(Types(received), expected);
  EXPECT_EQ(script.LastLogin(), (std::vector<std::string>{"u", "v1", "pw"}));
  ASSERT_EQ(script.CommittedUploads().size(), 1u);
  EXPECT_EQ(script.CommittedUploads()[0], Bytes({0x01, 0x00, 0x01, 0x01, 0x61, 0x00}));
  // Acknowledged: the row is synchronized and nothing is left to upload.
  EXPECT_EQ(State(row), 0);
  EXPECT_EQ(db_->Table(0)->header.upload_count, 0u);
  EXPECT_FALSE(db_->sync_pending);
  EXPECT_EQ(counters[kInsertsSent], 1u);
}

TEST_F(UploadExchangeTest, UpdateAndDeleteTravelAsEarlierImageThenRowAndAsDelete) {
  qv_peers::UploadScript script;
  qv_peers::SyncServer server(std::ref(script));
  // Synchronized (1,'a') updated to 'b': the old image is replaced, the new version replaces a
  // pending key.
  const uint32_t old_row = Row(1, "a", kChangeReplaced << kChangeFieldShift);
  const uint32_t new_row = Row(1, "b", kSyncReplacedPending << kSyncFieldShift);
  ASSERT_EQ(Synchronize(server.Port()), 0);
  ASSERT_EQ(script.CommittedUploads().size(), 1u);
  EXPECT_EQ(script.CommittedUploads()[0],
            Bytes({0x03, 0x00, 0x01, 0x01, 0x61, 0x01, 0x00, 0x01, 0x01, 0x62, 0x00}));
  EXPECT_EQ(counters[kUpdatesSent], 1u);
  EXPECT_EQ(counters[kInsertsSent], 0u);
  EXPECT_EQ(State(new_row), 0);
  EXPECT_EQ(State(old_row), kDeadRowState);

  // The row deleted.
  db_->Table(0)->SetRowState(new_row, kNoSlot, kChangeReplaced << kChangeFieldShift);
  ++db_->Table(0)->header.upload_count;
  ASSERT_EQ(Synchronize(server.Port()), 0);
  ASSERT_EQ(script.CommittedUploads().size(), 2u);
  EXPECT_EQ(script.CommittedUploads()[1], Bytes({0x02, 0x00, 0x01, 0x01, 0x62, 0x00}));
  EXPECT_EQ(counters[kDeletesSent], 1u);
  EXPECT_EQ(db_->Table(0)->header.upload_count, 0u);
}

// A first run whose answer is lost, then a run that asks the server what became of it.
void UploadExchangeTest::LoseAnswerThenQuery(bool committed, bool download_only) {
  ASSERT_TRUE(WriteCatalogEntryInt64(*db_, "TWVersion", kSys, 1));
  qv_peers::UploadScript script;
  script.quiet_until_commit = committed;
  script.knows_every_schema = true;
  qv_peers::SyncServerOptions options;
  // Cut at the first byte answered, which the quiet server sends just behind record 20; or
  // before the server read the request, so that it never committed.
  options.fault.kind =
      committed ? qv_peers::SyncFault::Kind::kCutSend : qv_peers::SyncFault::Kind::kCutReceive;
  options.fault.at_byte = committed ? 0 : 10;
  qv_peers::SyncServer server(std::ref(script), options);
  const uint32_t row = Row(1, "a", kSyncChanged << kSyncFieldShift);
  EXPECT_EQ(Synchronize(server.Port()), static_cast<int32_t>(SqlCode::kCommunicationsError));
  EXPECT_EQ(script.CommittedUploads().size(), committed ? 1u : 0u);
  // The upload-pending flag and the marks outlive the failure, kept on disk.
  ASSERT_TRUE(StartDatabase(false));
  EXPECT_TRUE(db_->sync_pending);
  EXPECT_EQ(InsertField(State(row)), kInsertSentInUpload);

  script.quiet_until_commit = false;
  const size_t before = server.Received().size();
  ASSERT_EQ(Synchronize(server.Port(), download_only), 0);
  const std::vector<SyncRecord> all = server.Received();
  const std::vector<uint16_t> types =
      Types({all.begin() + static_cast<ptrdiff_t>(before), all.end()});
  EXPECT_NE(std::find(types.begin(), types.end(), 58), types.end());
  if (download_only) {
    // No upload of its own, yet the committed upload's rows are settled.
    EXPECT_EQ(std::find(types.begin(), types.end(), 19), types.end());
    EXPECT_EQ(State(row), 0);
    EXPECT_FALSE(db_->sync_pending);
    return;
  }
  const std::vector<std::string> uploads = script.CommittedUploads();
  ASSERT_FALSE(uploads.empty());
  // Status 1: the row is not sent again; status 0: it goes again.
  EXPECT_EQ(uploads.back(),
            committed ? Bytes({0x00}) : Bytes({0x01, 0x00, 0x01, 0x01, 0x61, 0x00}));
  EXPECT_EQ(State(row), 0);
  EXPECT_FALSE(db_->sync_pending);
}

TEST_F(UploadExchangeTest, UploadCommittedBeforeTheCutIsNotSentAgain) {
  LoseAnswerThenQuery(true, false);
}

TEST_F(UploadExchangeTest, UploadLostBeforeTheServerIsSentAgain) {
  LoseAnswerThenQuery(false, false);
}

TEST_F(UploadExchangeTest, CommittedUploadIsSettledByADownloadOnlyRequest) {
  LoseAnswerThenQuery(true, true);
}

TEST_F(UploadExchangeTest, AllSyncTableSendsEveryRowAndItsCountStopsAtZero) {
  qv_peers::UploadScript script;
  script.knows_every_schema = true;
  ASSERT_TRUE(WriteCatalogEntryInt64(*db_, "TWVersion", kSys, 1));
  qv_peers::SyncServer server(std::ref(script));
  db_->Table(0)->flags = static_cast<uint8_t>(db_->Table(0)->flags | kTableAllSync);
  const uint32_t first = Row(1, "a", 0);
  const uint32_t second = Row(2, "a", 0);
  ASSERT_EQ(db_->Table(0)->header.upload_count, 0u);
  ASSERT_EQ(Synchronize(server.Port()), 0);
  ASSERT_EQ(script.CommittedUploads().size(), 1u);
  const std::string upload = script.CommittedUploads()[0];
  EXPECT_EQ(upload.substr(0, 5), Bytes({0x01, 0x00, 0x01, 0x01, 0x61}));
  EXPECT_EQ(counters[kInsertsSent], 2u);
  EXPECT_EQ(db_->Table(0)->header.upload_count, 0u);
  EXPECT_EQ(State(first), 0);
  EXPECT_EQ(State(second), 0);
}

TEST_F(UploadExchangeTest, PingSendsOnlyTheLoginAndTheRequestFrame) {
  qv_peers::UploadScript script;
  ASSERT_TRUE(WriteCatalogEntryInt64(*db_, "TWVersion", kSys, 1));
  qv_peers::SyncServer server(std::ref(script));
  const uint32_t row = Row(1, "a", kSyncChanged << kSyncFieldShift);
  ASSERT_EQ(Synchronize(server.Port(), false, true), 0);
  EXPECT_EQ(Types(server.Received()), (std::vector<uint16_t>{59, 34, 27, 28, 12, 24}));
  // Nothing was marked or remembered for an upload.
  EXPECT_EQ(State(row), kSyncChanged << kSyncFieldShift);
  EXPECT_FALSE(db_->sync_pending);
  EXPECT_FALSE(ReadCatalogEntryBytes(*db_, "SyncCurrSeqID", kSys).has_value());
}

TEST(UploadMarksTest, FinalizeAndResetSettleEveryRowState) {
  struct Case {
    uint16_t state;
    uint16_t finalized;
    int finalize_count;
    uint16_t reset;
    int reset_count;
  } cases[] = {
      // Sent insert: synchronized; or back to changed and counted again.
      {0x12, 0x00, 0, 0x10, 1},
      // Sent delete (replaced image): dead once acknowledged.
      {0x06, 0x08, 0, 0x04, 1},
      // Not sent: only the download's upload field is cleared.
      {0x90, 0x10, 0, 0x10, 0},
      {0x00, 0x00, 0, 0x00, 0},
  };
  for (const Case& c : cases) {
    int delta = 0;
    EXPECT_EQ(FinalizedState(c.state, kNoSlot, delta).value_or(c.state), c.finalized) << c.state;
    EXPECT_EQ(delta, c.finalize_count) << c.state;
    delta = 0;
    EXPECT_EQ(ResetState(c.state, kNoSlot, delta).value_or(c.state), c.reset) << c.state;
    EXPECT_EQ(delta, c.reset_count) << c.state;
  }
}

}  // namespace
}  // namespace zm::sync
