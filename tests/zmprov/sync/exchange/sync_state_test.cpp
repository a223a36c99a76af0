/*
 * Exercises what synchronization keeps in the database between requests: the last result, the
 * resume position of a partial download, and named profiles. Records are written, the database is
 * often restarted, and the same records are read back, so that the values come from storage and
 * not from memory. The result and the resume position have to agree, since a failed request, a
 * cleared download and a crash each change them in a different way. Request validation and table
 * ordering are checked on the same fixture.
 */
#include "zmprov/sync/exchange/sync_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "tests/zmprov/engine/database/database_fixture.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/serial_stream.h"
#include "zmprov/engine/txn/transaction.h"
#include "zmprov/sync/exchange/sync_parms.h"
#include "zmprov/sync/exchange/sync_profile_store.h"
#include "zmprov/sync/exchange/sync_state_hooks.h"
#include "zmprov/sync/exchange/sync_validate.h"

namespace zm::sync {
namespace {

// Each test starts on a new database. StartDatabase(true) creates it, while the later calls with
// false open the existing one again and find what was written.
class SyncStateTest : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    InstallTransactionHooks();
    ASSERT_TRUE(StartDatabase(true));
  }
  // A resume position with a key, which counts as a kept download; a default-constructed record
  // does not. The fields differ from each other so that a mix-up on reading shows.
  RestartStateRecord KeptDownload() {
    RestartStateRecord r;
    r.key_length = 4;
    r.key = {1, 2, 3, 4};
    r.segment = 7;
    r.offset = 300;
    r.publication_mask = 5;
    r.table_id = 2;
    r.rows_applied = 41;
    r.cookie = "relay=1";
    return r;
  }
};

// A stored profile's options by key ("*" the whole text, a dotted key inside the braces) and by
// number (0 the whole text, a bracketed list's entries after their holder, keyed through it).
TEST_F(SyncStateTest, ProfileOptionsByKeyAndIndex) {
  // Numbering runs through the braces: 1 is ScriptVersion, 2 is Stream without its list, 3 and 4
  // are Stream.host and Stream.port, 5 is TidewireUid with its quotes kept.
  const std::string text = "ScriptVersion=1;Stream=tcpip{host=h;port=p};TidewireUid='x y'";
  ASSERT_TRUE(CreateSyncProfile(*db_, "p", text)) << Code();
  std::array<char, 64> buffer{};
  const auto by_key = [&](const char* key) {
    // Zeroed before each call so that text left by an earlier one cannot pass for the answer.
    buffer.fill('\0');
    EXPECT_TRUE(SyncProfileOption(*db_, "p", key, buffer.data(), buffer.size()));
    return std::string(buffer.data());
  };
  const auto by_index = [&](uint32_t n) {
    buffer.fill('\0');
    EXPECT_TRUE(SyncProfileEntry(*db_, "p", n, buffer.data(), buffer.size()));
    return std::string(buffer.data());
  };
  EXPECT_EQ(by_key("*"), text);
  EXPECT_EQ(by_key("Stream.host"), "h");
  EXPECT_EQ(by_index(0), text);
  EXPECT_EQ(by_index(2), "Stream=tcpip");
  EXPECT_EQ(by_index(3), "Stream.host=h");
  EXPECT_EQ(by_index(5), "TidewireUid='x y'");
  // A number past the last entry is no error: the call succeeds with empty text, which lets a
  // caller count upwards until it gets nothing.
  EXPECT_EQ(by_index(6), "");
  // Four bytes hold three characters and the terminator. The call still succeeds, and the
  // truncation is reported through the code alone.
  std::array<char, 4> small{};
  ASSERT_TRUE(SyncProfileOption(*db_, "p", "*", small.data(), small.size()));
  EXPECT_STREQ(small.data(), "Scr");
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kValueTruncated));
}

TEST_F(SyncStateTest, ResultRoundTripsAndAMissingItemReadsZero) {
  SyncStateRecord rec;
  rec.error.sqlcode = -1305;
  rec.stream_error_code = 63;
  const std::string_view parms = "a,b";
  std::copy(parms.begin(), parms.end(), rec.stream_error_parms.begin());
  rec.auth_status = 4;
  rec.partial_download_kept = 1;
  // Each counter gets a value of its own, from 1 upwards, so a shifted or swapped counter fails
  // the comparison.
  for (size_t i = 0; i < kSyncCounterCount; ++i) rec.counters[i] = static_cast<uint32_t>(i + 1);
  const std::string message(1100, 'm');
  ASSERT_TRUE(WriteSyncState(*db_, rec, &message));
  ASSERT_TRUE(StartDatabase(false));
  SyncStateRecord back;
  std::string text;
  bool cut = false;
  // The limit of 11 includes the terminator, so 10 of the 1100 characters come back and the flag
  // reports the cut.
  ASSERT_TRUE(ReadSyncState(*db_, back, &text, 11, &cut));
  EXPECT_EQ(back.error.sqlcode, -1305);
  EXPECT_EQ(back.stream_error_code, 63u);
  EXPECT_STREQ(back.stream_error_parms.data(), "a,b");
  EXPECT_EQ(back.auth_status, 4);
  EXPECT_EQ(back.partial_download_kept, 1);
  EXPECT_EQ(back.counters, rec.counters);
  EXPECT_EQ(text, std::string(10, 'm'));
  EXPECT_TRUE(cut);

  // A stream without the stream error code: that field alone reads as zero.
  ZMSerialStreamMemory s;
  s.OpenWrite();
  s.Marker(3);
  uint32_t system = 10061;
  uint8_t ok = 1;
  s.U32(9, system);
  s.Byte(11, ok);
  s.End();
  // Replaces the entry that WriteSyncState made, under the name that ReadSyncState looks up.
  ASSERT_TRUE(SaveCatalogEntryStream(*db_, "SyncState", kOwnerSys, s.Data()));
  ASSERT_TRUE(ReadSyncState(*db_, back));
  // The variable still held 63 from the first read, so the zero proves that reading resets a field
  // whose item is absent.
  EXPECT_EQ(back.stream_error_code, 0u);
  EXPECT_EQ(back.stream_error_system, 10061u);
  EXPECT_EQ(back.upload_ok, 1);
}

TEST_F(SyncStateTest, FailedRequestKeepsAPartialDownloadItDidNotRestore) {
  ASSERT_TRUE(WriteRestartState(*db_, KeptDownload()));
  SyncStateRecord kept;
  kept.partial_download_kept = 1;
  kept.upload_ok = 1;
  kept.counters[kInsertsReceived] = 40;
  ASSERT_TRUE(WriteSyncState(*db_, kept, nullptr));

  // The next request fails before its resume position exists (say, a bad request).
  SyncInfoRecord info;
  SyncInfoInit(info);
  SetErrorStr(SqlCode::kSyncInfoInvalid, "Stream");
  SyncCounters zero{};
  // The fourth member is the request's resume position. Null means it never got one, so the stored
  // position must be left alone.
  SaveSyncResult(*db_, sqlca_, {&info, &zero, nullptr, nullptr, false});
  // Saving must not disturb the error it records, because the caller has yet to see it.
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncInfoInvalid));
  ClearError();
  ASSERT_TRUE(StartDatabase(false));
  RestartStateRecord restart;
  ASSERT_TRUE(ReadRestartState(*db_, restart));
  EXPECT_EQ(restart.key_length, 4);
  EXPECT_EQ(restart.offset, 300);
  EXPECT_EQ(restart.rows_applied, 41u);
  EXPECT_EQ(restart.cookie, "relay=1");
  SyncStateRecord state;
  ASSERT_TRUE(ReadSyncState(*db_, state));
  EXPECT_EQ(state.error.sqlcode, static_cast<int32_t>(SqlCode::kSyncInfoInvalid));
  // The new error code is stored, but the flag, the upload result and the counters still describe
  // the kept download: 40 inserts, not the zeros passed in.
  EXPECT_EQ(state.partial_download_kept, 1);
  EXPECT_EQ(state.upload_ok, 1);
  EXPECT_EQ(state.counters[kInsertsReceived], 40u);
  EXPECT_TRUE(CheckPartialDownload(*db_, false));

  // A request with a resume position of its own writes it, and the upload-pending flag.
  RestartStateRecord finished;
  // An empty resume position, unlike a null one, overwrites the stored one and so ends the kept
  // download. The last argument comes back after the restart as sync_pending.
  SaveSyncResult(*db_, sqlca_, {&info, &zero, nullptr, &finished, true});
  ASSERT_TRUE(StartDatabase(false));
  EXPECT_FALSE(CheckPartialDownload(*db_, false));
  EXPECT_TRUE(db_->sync_pending);
}

TEST_F(SyncStateTest, ClearingAPartialDownloadKeepsTheMessageUnlessTooLong) {
  // The two lengths lie on either side of the limit: 1000 characters survive the rewrite of the
  // result, while 1001 are dropped altogether and not shortened.
  for (const size_t length : {size_t{1000}, size_t{1001}}) {
    ASSERT_TRUE(WriteRestartState(*db_, KeptDownload()));
    SyncStateRecord kept;
    kept.partial_download_kept = 1;
    const std::string message(length, 'x');
    ASSERT_TRUE(WriteSyncState(*db_, kept, &message));
    // Starts at 9 so that the zero below shows the call has written it.
    uint8_t store = 9;
    // With true the call reports that a download was kept and clears it in the same step, which is
    // why the next call finds none.
    EXPECT_TRUE(CheckPartialDownload(*db_, true, &store));
    EXPECT_EQ(store, 0);
    EXPECT_FALSE(CheckPartialDownload(*db_, false));
    SyncStateRecord state;
    std::string text;
    ASSERT_TRUE(ReadSyncState(*db_, state, &text));
    EXPECT_EQ(state.partial_download_kept, 0);
    EXPECT_EQ(text, length == 1000 ? message : "") << length;
  }
}

TEST_F(SyncStateTest, ValidationNamesTheFirstBadOption) {
  ASSERT_TRUE(db_->CreateTable(SampleTable("a"))) << Code();
  ASSERT_TRUE(db_->CreateTable(SampleTable("b"))) << Code();
  SyncSettings settings;
  struct Case {
    uint8_t upload_only, download_only, continue_download, ping;
    const char* version;
    int32_t code;
    const char* parm;
  } cases[] = {
      {1, 1, 0, 0, "v", -956, "DownloadOnly (download_only)"}, {1, 0, 0, 1, "v", -956, "Ping"},
      {1, 0, 1, 0, "v", -956, "UploadOnly (upload_only)"},     {0, 0, 1, 0, nullptr, 0, ""},
      {0, 0, 0, 0, "", -956, "ScriptVersion (version)"},       {0, 0, 0, 0, "v", 0, ""},
  };
  // The order of the checks decides which option is named when several clash: with upload_only and
  // download_only both set it is DownloadOnly. A missing script version is accepted when a
  // download is continued, whereas an empty one in an ordinary request is refused.
  for (const Case& c : cases) {
    SyncInfoRecord r;
    SyncInfoInit(r);
    r.user_name = "u";
    r.upload_only = c.upload_only;
    r.download_only = c.download_only;
    r.continue_download = c.continue_download;
    r.ping = c.ping;
    r.script_version = c.version;
    EXPECT_EQ(SyncInfoValidate(*db_, r, settings), c.code == 0);
    EXPECT_EQ(Code(), c.code);
    EXPECT_EQ(Param(1), c.parm);
    ClearError();
  }
  SyncInfoRecord copy;
  SyncInfoInit(copy);
  // The copy's init_verify still holds the address of the original, so validation takes it for a
  // record that was never initialised.
  SyncInfoRecord moved = copy;
  EXPECT_FALSE(SyncInfoValidate(*db_, moved, settings));
  EXPECT_EQ(Param(1), "init_verify");
  ClearError();

  // Table a was created first and has id 0, b has id 1. Naming only b moves it to the front, and a
  // follows although the text leaves it out.
  settings.table_order = "b";
  ASSERT_TRUE(ParseTableOrder(*db_, settings.table_order));
  EXPECT_EQ(db_->UserTableIdAt(0), 1);
  EXPECT_EQ(db_->UserTableIdAt(1), 0);
  // In turn: a quote that is never closed, a table that does not exist, and a table named twice.
  for (const auto& [text, code] : {std::pair{"b,'a", -95}, {"zz", -141}, {"a b a", -822}}) {
    EXPECT_FALSE(ParseTableOrder(*db_, std::string(text)));
    EXPECT_EQ(Code(), code) << text;
    ClearError();
  }
}

}  // namespace
}  // namespace zm::sync

namespace zm::sync {
namespace {

TEST_F(SyncStateTest, InstalledHooksCheckProfilesAndForgetADownloadCutByACrash) {
  InstallSyncStateHooks();
  EXPECT_FALSE(CreateSyncProfile(*db_, "p", "TidewireUid=u;Colour=red"));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncProfileInvalid));
  ClearError();
  ASSERT_TRUE(CreateSyncProfile(*db_, "p", "TidewireUid=u;Stream=tcpip{host=h}")) << Code();

  ASSERT_TRUE(WriteRestartState(*db_, KeptDownload()));
  // The flush puts the resume position into the file. Without it the copy might not contain the
  // download, and the last check would pass for the wrong reason.
  ASSERT_TRUE(db_->CommitTransaction(TransactionHooks::Flush::kAlways)) << Code();
  // The file as a power cut leaves it: the download is cut with the database open.
  const std::vector<std::byte> copy = CopyFile();
  // The copy has to be taken before this, since an orderly stop changes the file. It is put back
  // afterwards, when the database no longer has the file open.
  db_->Stop();
  RestoreFile(copy);
  ASSERT_TRUE(StartDatabase(false)) << Code();
  // Start-up succeeds and leaves this code as a notice, which confirms that recovery really ran.
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kRecoveredAfterCrash));
  ClearError();
  EXPECT_FALSE(CheckPartialDownload(*db_, false));
}

// A request stored as a profile reads back as the same request; one whose text could not be
// written back safely stores nothing; without a record the profile goes.
TEST_F(SyncStateTest, ARequestStoredAsAProfileReadsBackAndANullOneDropsIt) {
  InstallSyncStateHooks();
  SyncInfoRecord r;
  SyncInfoInit(r);
  r.user_name = "u";
  r.password = "p;UploadOnly=1";
  r.script_version = "v1";
  r.stream = "tcpip";
  r.stream_parms = "host=h;port=1";
  ASSERT_TRUE(StoreSyncProfile(*db_, "p", &r)) << Code();
  std::optional<std::string> text = SyncProfileText(*db_, "p");
  ASSERT_TRUE(text.has_value());
  auto back = SyncParmsToRecord("", *text);
  ASSERT_NE(back, nullptr) << *text;
  EXPECT_STREQ(back->record.password, "p;UploadOnly=1");
  EXPECT_EQ(back->record.upload_only, 0);
  EXPECT_STREQ(back->record.stream_parms, "host=h;port=1");

  // Stored again: the profile is replaced, not doubled.
  r.user_name = "v";
  ASSERT_TRUE(StoreSyncProfile(*db_, "p", &r)) << Code();
  back = SyncParmsToRecord("", SyncProfileText(*db_, "p").value_or(""));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->record.user_name, "v");

  SyncInfoRecord bad = r;
  // Assignment copied the address of r, so the pointer is set again. Otherwise the request would
  // be refused as uninitialised and the script version would never be tried.
  bad.init_verify = &bad;
  bad.script_version = "'a\"; b";
  EXPECT_FALSE(StoreSyncProfile(*db_, "p", &bad));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncInfoInvalid));
  ClearError();
  bad = r;
  bad.init_verify = nullptr;
  EXPECT_FALSE(StoreSyncProfile(*db_, "p", &bad));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncInfoInvalid));
  ClearError();
  // Both refused requests left the earlier profile in place, so a replacement is not begun by
  // dropping the old text.
  back = SyncParmsToRecord("", SyncProfileText(*db_, "p").value_or(""));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->record.user_name, "v");

  ASSERT_TRUE(StoreSyncProfile(*db_, "p", nullptr)) << Code();
  EXPECT_FALSE(SyncProfileExists(*db_, "p"));
  // Dropping a profile that is already gone counts as success, so callers need not check for it
  // first.
  EXPECT_TRUE(StoreSyncProfile(*db_, "p", nullptr)) << Code();
}

}  // namespace
}  // namespace zm::sync
