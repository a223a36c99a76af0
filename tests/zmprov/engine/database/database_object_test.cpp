/*
 * Drives the database object through the fixture, over the in-memory file system, and compares
 * what it stores with what it reads back. Most tests create a database with StartDatabase(true)
 * and change it. Several then call StartDatabase(false), which stops the running object and builds
 * a new one over the same file, so later checks see stored data and not leftover memory. That call
 * replaces db_, so references into the old object must not be used after it. Errors collect in the
 * fixture's shared sqlca_, which is why a test clears an expected error before it checks the next
 * code.
 */
#include "zmprov/engine/database/database_object.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/time/clock.h"
#include "tests/zmprov/engine/database/database_fixture.h"
#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/catalog_numbers.h"
#include "zmprov/engine/catalog/serial_stream.h"
#include "zmprov/engine/catalog/table_stream.h"

namespace zm {
namespace {

class DatabaseObjectTest : public DatabaseFixture {};

// A table goes by two values here: its position in db_->tables, which InsertRow, Table, DropTable
// and IdsByIndex take, and its number, which is assigned at creation. The first table has position
// 0 and number 21, the second position 1 and number 22.
TEST_F(DatabaseObjectTest, TablesAndIndexesSurviveReopening) {
  ASSERT_TRUE(StartDatabase(true));
  EXPECT_EQ(db_->FirstTableId(), kCatalogTableId);
  ASSERT_TRUE(db_->CreateTable(SampleTable("orders"))) << Code();
  ASSERT_TRUE(db_->CreateTable(SampleTable("lines"))) << Code();
  EXPECT_EQ(db_->tables[0]->number, 21);
  EXPECT_EQ(db_->tables[1]->number, 22);
  // The rows go in as 3, 1, 2, so an ascending result can only come from the index. The names sort
  // the same way as the ids, which is why both indexes are expected to give 1, 2, 3.
  for (auto [id, name] : {std::pair{3, "carol"}, {1, "alice"}, {2, "bob"}}) {
    ASSERT_NE(InsertRow(0, id, name), 0u);
  }
  ASSERT_TRUE(db_->Flush());
  // Work done after the last flush reaches the file at a clean stop too.
  ASSERT_NE(InsertRow(1, 7, "unflushed"), 0u);
  // StartDatabase stops the old object before it opens the file, and that stop is what writes row
  // 7.
  ASSERT_TRUE(StartDatabase(false)) << Code();
  EXPECT_EQ(Code(), 0);
  ASSERT_EQ(db_->UserTableCount(), 2);
  EXPECT_EQ(IdsByIndex(1, 1), std::vector<int32_t>{7});
  const uint16_t orders = db_->LookupTableId("ORDERS");
  ASSERT_EQ(orders, 0);
  EXPECT_EQ(db_->LookupTableId("syszmdata"), kCatalogTableId);
  EXPECT_EQ(db_->LookupTableId("nothing"), kNoTableId);
  const TableDefinition& t = *db_->Table(orders);
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_EQ(t.FindColumn("NAME"), 1);
  // SampleTable sets no key marks on its columns; they have to follow from the key lists of the
  // indexes.
  EXPECT_TRUE(t.columns[0].InPrimaryKey());
  EXPECT_TRUE(t.columns[1].InOtherKey());
  EXPECT_EQ(IdsByIndex(orders, 0), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(IdsByIndex(orders, 1), (std::vector<int32_t>{1, 2, 3}));
  // A duplicate key is refused by the primary key after reopening too.
  EXPECT_EQ(InsertRow(orders, 2, "again"), 0u);
  // InsertRow returns 0 whether storing or indexing failed, so the code is needed to tell that the
  // primary key was the cause.
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kPrimaryKeyNotUnique));
  ClearError();

  // Columns and indexes given without ids get the smallest free ones.
  auto bare = SampleTable("bare");
  // SampleTable numbers its columns and indexes itself, so the ids are zeroed to make CreateTable
  // assign them. Counting starts at 1, which gives the third column 3 and the second index 2.
  for (ColumnDefinition& c : bare->columns) c.id = 0;
  for (IndexDefinition& i : bare->indexes) i.id = 0;
  ASSERT_TRUE(db_->CreateTable(std::move(bare))) << Code();
  ASSERT_TRUE(StartDatabase(false)) << Code();
  const TableDefinition& b = *db_->Table(db_->LookupTableId("bare"));
  ASSERT_EQ(b.columns.size(), 3u);
  EXPECT_EQ(b.columns[2].id, 3);
  ASSERT_EQ(b.indexes.size(), 2u);
  EXPECT_EQ(b.indexes[1].id, 2);
  // DropTable takes a position. The tables go from the highest position down, so the positions
  // still to be used do not shift.
  ASSERT_TRUE(db_->DropTable(2)) << Code();
  // Dropping the last table frees its number for the next one.
  ASSERT_TRUE(db_->DropTable(1)) << Code();
  ASSERT_TRUE(db_->CreateTable(SampleTable("again"))) << Code();
  EXPECT_EQ(db_->tables[1]->number, 22);
  ASSERT_TRUE(db_->DropTable(0)) << Code();
  ASSERT_TRUE(StartDatabase(false)) << Code();
  ASSERT_EQ(db_->UserTableCount(), 1);
  // Positions do not last across a drop and a restart: "again" was at 1 and is at 0 now that
  // "orders" is gone.
  EXPECT_EQ(db_->tables[0]->name, "again");
  // "again" took over number 22 from "lines", which held row 7. The empty index shows that nothing
  // of the old table came along.
  EXPECT_TRUE(IdsByIndex(0, 0).empty());
}

// The definition and publication streams are checked without storing anything: each object is
// written to bytes and read into a fresh one. The values differ from defaults and from each other
// so that a skipped or swapped field shows up.
TEST_F(DatabaseObjectTest, DefinitionsPublicationsAndBootRecordRoundTrip) {
  ASSERT_TRUE(StartDatabase(true));
  TableDefinition t;
  t.name = "parts";
  t.flags = kTableAllSync;
  t.header_record = 0x12345;
  t.partition_size = 1000;
  t.columns.push_back(Column("id", SqlType::kBigint, 0, false, DefaultKind::kGlobalAutoIncrement));
  t.columns.push_back(Column("label", SqlType::kVarchar, 20, true, DefaultKind::kLiteral, "it's"));
  t.columns.push_back(Column("made", SqlType::kTimestamp, 0, true, DefaultKind::kCurrentTimestamp));
  // The ids 1, 4, 2 do not follow the column positions, so a reader that numbered columns by
  // position would fail.
  t.columns[0].id = 1;
  t.columns[1].id = 4;
  t.columns[2].id = 2;
  t.indexes.push_back(Index("primary", kIndexUnique, {0}, 8));
  // Key entries are zero-based column positions, not ids, with the direction kept as a bit in the
  // same value. This key is "label" ascending, then "made" descending.
  t.indexes.push_back(
      Index("fk", kIndexForeignKey | kIndexCheckOnCommit, {1, 2 | kKeyDescendingBit}, 0));
  t.indexes[0].id = 1;
  t.indexes[0].header_record = 77;
  t.indexes[1].id = 3;
  // There is no table 25 in this database. The stream carries the reference as plain numbers, and
  // reading it back does not require the target to exist.
  t.indexes[1].referenced_table_number = 25;
  t.indexes[1].referenced_index_id = 2;
  TableDefinition back;
  ASSERT_TRUE(ReadTableDefinitionStream(WriteTableDefinitionStream(t), back));
  EXPECT_EQ(back.name, "parts");
  EXPECT_EQ(back.flags, kTableAllSync);
  EXPECT_EQ(back.header_record, 0x12345u);
  EXPECT_EQ(back.partition_size, 1000u);
  ASSERT_EQ(back.columns.size(), 3u);
  EXPECT_EQ(back.columns[1].id, 4);
  EXPECT_EQ(back.columns[1].default_text, "it's");
  EXPECT_EQ(back.columns[2].default_kind, DefaultKind::kCurrentTimestamp);
  EXPECT_EQ(back.columns[1].width, 20);
  ASSERT_EQ(back.indexes.size(), 2u);
  EXPECT_EQ(back.indexes[0].hash_size, 8);
  EXPECT_EQ(back.indexes[0].header_record, 77u);
  EXPECT_EQ(back.indexes[1].key_columns, (std::vector<uint16_t>{1, 2 | kKeyDescendingBit}));
  EXPECT_EQ(back.indexes[1].referenced_table_number, 25);
  EXPECT_EQ(back.indexes[1].referenced_index_id, 2);
  // Only the flag bits that belong to the stored form are compared; other bits are outside the
  // round trip.
  EXPECT_EQ(back.indexes[1].flags & kStoredIndexFlags, kIndexForeignKey | kIndexCheckOnCommit);

  Publication p;
  p.number = 3;
  p.name = "field";
  // The value needs 33 bits; cut to 32 it would come back as 0x23456789.
  p.sync_value = 0x123456789ULL;
  p.articles.push_back({21, true, "x > 1"});
  p.articles.push_back({22, false, ""});
  Publication pb;
  ASSERT_TRUE(ReadPublicationStream(WritePublicationStream(p), pb));
  EXPECT_EQ(pb.name, "field");
  EXPECT_EQ(pb.sync_value, 0x123456789ULL);
  // p never sets its last download, so the "never" default has to survive the trip as well.
  EXPECT_EQ(pb.last_download.minutes, kNeverDownloadedMinutes);
  ASSERT_EQ(pb.articles.size(), 2u);
  EXPECT_EQ(pb.articles[0].condition, "x > 1");
  EXPECT_FALSE(pb.articles[1].has_condition);

  // The record is read back into the same object that wrote it, so the collation is copied first
  // and then compared byte for byte.
  const std::vector<uint8_t> boot = WriteBootRecordStream(*db_);
  const CollationRecord before = db_->collation;
  ASSERT_TRUE(ReadBootRecordStream(boot, *db_));
  EXPECT_EQ(std::memcmp(&before, &db_->collation, sizeof(before)), 0);

  // Damaged definitions are refused: more columns than announced, a bad default kind.
  std::vector<uint8_t> bytes = WriteTableDefinitionStream(t);
  TableDefinition junk;
  // The prefixes are 1, 8, 15 and so on bytes long and never reach the full length, so a
  // definition that ends early must not pass as a smaller table.
  for (size_t cut = 1; cut < bytes.size(); cut += 7) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    EXPECT_FALSE(ReadTableDefinitionStream(part, junk)) << cut;
  }
  // Any flipped byte is read safely: a sound definition or a refusal, never a stray access.
  for (size_t at = 0; at < bytes.size(); ++at) {
    // The three masks flip the lowest bit, the highest bit and all eight. A count byte of 3 would
    // become 2, 131 and 252: slightly wrong, far too large, and inverted.
    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      std::vector<uint8_t> changed = bytes;
      changed[at] ^= flip;
      TableDefinition read;
      if (ReadTableDefinitionStream(changed, read)) {
        EXPECT_LE(read.columns.size(), 3u);
        // A changed stream may still be accepted, but then each key must name a column that was
        // read, since key entries serve as positions in the column list.
        for (const IndexDefinition& i : read.indexes) {
          for (uint16_t key : i.key_columns) EXPECT_LT(key & kKeyColumnMask, read.columns.size());
        }
      }
      Publication pub;
      // The same bytes also go to the publication reader, for which they are foreign data. The
      // result does not matter, only that the call returns.
      ReadPublicationStream(changed, pub);
    }
  }
}

TEST_F(DatabaseObjectTest, PublicationsLoadWithTheDefaultFirstAndParseAsMasks) {
  ASSERT_TRUE(StartDatabase(true));
  Publication a = InitPublication(*db_, "alpha");
  ASSERT_EQ(a.number, 2);
  ASSERT_TRUE(StorePublicationRecord(*db_, a));
  // The list is reloaded before the next InitPublication, which then hands out 3 after alpha's 2.
  ASSERT_TRUE(db_->LoadPublications());
  Publication b = InitPublication(*db_, "beta gamma");
  ASSERT_EQ(b.number, 3);
  ASSERT_TRUE(StorePublicationRecord(*db_, b));
  // The default publication stored third, under number 5.
  Publication standard = db_->publications[0];
  // Publication rows are keyed by their number written as text, so "1" removes the default's old
  // row before it is stored again under 5.
  ASSERT_TRUE(DeleteCatalogRow(*db_, kTypePublication, "1"));
  standard.number = 5;
  ASSERT_TRUE(StorePublicationRecord(*db_, standard));
  ASSERT_TRUE(StartDatabase(false));
  ASSERT_EQ(db_->publications.size(), 3u);
  // The default comes first despite having the highest number. The resulting order, numbers 5, 3,
  // 2, is what swapping it with alpha gives.
  EXPECT_EQ(db_->publications[0].name, kDefaultPublicationName);
  EXPECT_EQ(db_->publications[1].name, "beta gamma");
  EXPECT_EQ(db_->publications[2].name, "alpha");
  struct Case {
    const char* list;
    uint64_t mask;
    int32_t code;
  };
  // Bit 0 stands for the default publication even though its number is now 5. The two named ones
  // give bits 1 and 2, so 2 + 4 = 6. A null or empty list means the default, and "*" means
  // everything except bit 0 and cannot be combined with a name. Malformed text gives -95, an
  // unknown name -280.
  for (const Case& c : {Case{nullptr, 1, 0}, Case{"", 1, 0}, Case{"alpha, 'beta gamma'", 6, 0},
                        Case{"*", ~uint64_t{1}, 0}, Case{"* alpha", 0, -95},
                        Case{"\"alpha", 0, -95}, Case{"delta", 0, -280}}) {
    EXPECT_EQ(db_->ParsePublicationList(c.list, true), c.mask) << (c.list ? c.list : "null");
    EXPECT_EQ(Code(), c.code) << (c.list ? c.list : "null");
    ClearError();
  }
  // Unlike the parse above, validation answers only through its result and leaves the code at 0.
  EXPECT_FALSE(db_->ValidatePublicationList("delta"));
  EXPECT_EQ(Code(), 0);
}

TEST_F(DatabaseObjectTest, DamagedCatalogRefusesToStart) {
  ASSERT_TRUE(StartDatabase(true));
  ASSERT_TRUE(db_->CreateTable(SampleTable()));
  std::vector<uint8_t> garbage = WriteTableDefinitionStream(*db_->tables[0]);
  garbage[garbage.size() / 2] ^= 0x55;
  garbage.resize(garbage.size() - 3);
  // The damaged bytes replace the definition stored under "21", the table's number as text. They
  // must also outlast the stop that StartDatabase does before reopening.
  ASSERT_TRUE(SaveCatalogEntryStream(*db_, "21", kTypeTable, garbage));
  ASSERT_TRUE(db_->Flush());
  EXPECT_FALSE(StartDatabase(false));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kInternalError));
  EXPECT_EQ(Param(1), "100005");
}

TEST_F(DatabaseObjectTest, CopyTakenDuringATransactionKeepsOnlyCommittedRows) {
  ASSERT_TRUE(StartDatabase(true));
  ASSERT_TRUE(db_->CreateTable(SampleTable()));
  ASSERT_TRUE(db_->Flush());
  // B's committed row, then A's uncommitted insert, already indexed; B's commit flushes.
  ASSERT_NE(InsertRow(0, 10, "committed"), 0u);
  // The row is marked as an uncommitted insert of slot 1, yet it is entered in both indexes, so
  // the flushed file holds the row and its index entries.
  ASSERT_NE(InsertRow(0, 11, "uncommitted", 1, kInsertUncommitted), 0u);
  ASSERT_TRUE(db_->Flush());
  const std::vector<std::byte> copy = CopyFile();
  // Stop has to come before RestoreFile, or its writes would land on top of the copy.
  // StartDatabase calls Stop once more on this object, and that second call must leave the
  // restored bytes alone.
  db_->Stop();
  RestoreFile(copy);
  ASSERT_TRUE(StartDatabase(false)) << Code();
  // Recovery is reported as a warning: the start succeeds and the code is still set.
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kRecoveredAfterCrash));
  EXPECT_EQ(IdsByIndex(0, 0), std::vector<int32_t>{10});
  EXPECT_EQ(IdsByIndex(0, 1), std::vector<int32_t>{10});
  // Row 11 has to disappear from the row directory too, not just from the two indexes.
  EXPECT_EQ(db_->tables[0]->Directory().CountEntries(), 1u);
  // A clean stop after the recovery opens without the warning.
  ASSERT_TRUE(StartDatabase(false));
  EXPECT_EQ(Code(), 0);
  EXPECT_EQ(IdsByIndex(0, 0), std::vector<int32_t>{10});
}

TEST_F(DatabaseObjectTest, PropertiesAndOptions) {
  ASSERT_TRUE(StartDatabase(true));
  char text[64];
  struct Case {
    const char* name;
    const char* value;
  };
  // The fixture passes only PAGE_SIZE=4096 at creation, so the other settings show the values of a
  // database where nothing was set.
  for (const Case& c :
       {Case{"Encryption", "None"}, Case{"CaseSensitive", "OFF"},
        Case{"isolation_level", "read_committed"}, Case{"global_database_id", "2147483647"},
        Case{"PageSize", "4096"}, Case{"commit_flush_count", "10"}, Case{"Name", "test"}}) {
    const int id = db_->FindDatabasePropertyByName(c.name, std::strlen(c.name));
    ASSERT_GT(id, 0) << c.name;
    ASSERT_TRUE(db_->GetPropertyText(id, text, sizeof(text))) << c.name;
    EXPECT_STREQ(text, c.value) << c.name;
  }
  for (int id = 1; id <= kPropertyCount; ++id) {
    // Property 13 is the remote id, which has no value until it is set further down.
    if (id == 13) continue;
    EXPECT_TRUE(db_->GetPropertyText(id, text, sizeof(text))) << id;
    EXPECT_NE(text[0], '\0') << id;
  }
  // A mere prefix of "Name" must not match. Ids start at 1, so 0 means not found.
  EXPECT_EQ(db_->FindDatabasePropertyByName("Nam", 3), 0);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kUnknownProperty));
  ClearError();

  // Options have their own numbering: the isolation level is option 5 but property 24.
  EXPECT_EQ(db_->FindDatabaseOptionByName("Isolation_Level", 15), 5);
  EXPECT_EQ(db_->FindDatabaseOptionByName("isolation", 9), 0);
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kUnknownOption));
  ClearError();
  struct OptionCase {
    DatabaseOption option;
    const char* value;
    int32_t code;
  };
  // The values sit on the edges: 32767 is the highest flush count, 100 the highest cache share,
  // and 0 is allowed. "abc" is no number (-157), 4294967296 is 2^32 and one too many for 32 bits
  // (-158), and an isolation level needs its underscore (-201).
  for (const OptionCase& c : {OptionCase{DatabaseOption::kCommitFlushCount, "32768", -201},
                              {DatabaseOption::kCommitFlushCount, "32767", 0},
                              {DatabaseOption::kCommitFlushTimeout, "abc", -157},
                              {DatabaseOption::kCommitFlushTimeout, "4294967296", -158},
                              {DatabaseOption::kIsolationLevel, "READ_UNCOMMITTED", 0},
                              {DatabaseOption::kIsolationLevel, "read uncommitted", -201},
                              {DatabaseOption::kCacheAllocation, "101", -201},
                              {DatabaseOption::kCacheAllocation, "100", 0},
                              {DatabaseOption::kCacheAllocation, "0", 0}}) {
    db_->SetDatabaseOption(static_cast<int>(c.option), c.value, std::strlen(c.value));
    EXPECT_EQ(Code(), c.code) << c.value;
    ClearError();
  }
  EXPECT_EQ(db_->flush_policy.count_limit, 32767);
  // The refused "read uncommitted" came after the accepted value, so this also shows that a
  // refusal leaves the setting alone. The name reads back in lower case.
  ASSERT_TRUE(db_->GetPropertyText(24, text, sizeof(text)));
  EXPECT_STREQ(text, "read_uncommitted");
  ASSERT_TRUE(db_->GetPropertyText(26, text, sizeof(text)));
  EXPECT_STREQ(text, "0");

  // The remote id is stored and read back; while an upload is pending it stays as it was.
  EXPECT_FALSE(db_->GetPropertyText(13, text, sizeof(text)));
  ASSERT_TRUE(db_->SetDatabaseOption(2, "remote-7", 8)) << Code();
  ASSERT_TRUE(db_->GetPropertyText(13, text, sizeof(text)));
  EXPECT_STREQ(text, "remote-7");
  db_->sync_pending = true;
  EXPECT_FALSE(db_->SetDatabaseOption(2, "other", 5));
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kRemoteIdChangeWhileSyncPending));
  ClearError();
  db_->sync_pending = false;
  ASSERT_TRUE(db_->GetPropertyText(13, text, sizeof(text)));
  EXPECT_STREQ(text, "remote-7");
}

TEST_F(DatabaseObjectTest, EncryptionPropertyFollowsAKeyChange) {
  ASSERT_TRUE(StartDatabase(true));
  char text[16];
  ASSERT_TRUE(db_->GetPropertyText(11, text, sizeof(text)));
  EXPECT_STREQ(text, "None");
  ASSERT_TRUE(db_->Storage().ChangeEncryptionKey("new-key")) << Code();
  // No restart lies between the two reads, so the property must reflect the storage's present
  // state, not the one at start.
  ASSERT_TRUE(db_->GetPropertyText(11, text, sizeof(text)));
  EXPECT_STREQ(text, "AES");
}

TEST_F(DatabaseObjectTest, BlobStreamsWriteAndReadLongValues) {
  ASSERT_TRUE(StartDatabase(true));
  ZMSerialStreamBlob out(db_->Storage());
  out.OpenWrite(kCatalogTableId);
  const std::string big(5000, 'q');
  // Fifty rounds with 5000 characters each make about 250,000 bytes, far more than one 4096-byte
  // page, so the value has to continue across many pages.
  for (uint16_t i = 0; i < 50; ++i) {
    uint16_t v = static_cast<uint16_t>(i * 7);
    out.U16(5, v);
    out.WriteString(6, &big);
  }
  out.Close();
  ASSERT_FALSE(out.RawFailed());
  // The eight-byte reference is what the reader and the deleter below use to find the value.
  const std::array<uint8_t, 8> reference = out.Reference();
  ZMSerialStreamBlob in(db_->Storage());
  in.OpenRead(kCatalogTableId, reference.data());
  for (uint16_t i = 0; i < 50; ++i) {
    uint16_t v = 0;
    in.U16(5, v);
    EXPECT_EQ(v, i * 7);
    EXPECT_EQ(in.ReadString(6, 1 << 16).value_or(""), big);
  }
  in.Close();
  EXPECT_FALSE(in.RawFailed());
  // No value: every item reads absent.
  ZMSerialStreamBlob none(db_->Storage());
  none.OpenRead(kCatalogTableId, nullptr);
  // Starting at 9 proves that the read itself sets the 0.
  uint16_t v = 9;
  none.U16(5, v);
  EXPECT_EQ(v, 0);
  none.Close();
  // Closing the streams leaves the value in storage; it is removed separately, through the first
  // part of its reference.
  EXPECT_TRUE(
      MakeLongValueDeleter(db_->Storage())(kCatalogTableId, LongRefFirst(reference.data())));
}

TEST_F(DatabaseObjectTest, CatalogEntriesAndProfiles) {
  ASSERT_TRUE(StartDatabase(true));
  const std::vector<uint8_t> seq(16, 0xAB);
  ASSERT_TRUE(WriteCatalogEntryBytes(*db_, "SyncPrevSeqID", kSys, &seq));
  const std::vector<uint8_t> cert(300, 0x5A);
  ASSERT_TRUE(WriteCatalogEntryBytes(*db_, "SyncCertificates", kSys, &cert));
  ASSERT_TRUE(WriteCatalogEntryInt64(*db_, "TWVersion", kSys, 1ULL << 40));
  ASSERT_TRUE(CreateSyncProfile(*db_, "p1", "uid=u1;version=v2"));
  ASSERT_TRUE(StartDatabase(false));
  EXPECT_EQ(ReadCatalogEntryBytes(*db_, "SyncPrevSeqID", kSys), seq);
  EXPECT_EQ(ReadCatalogEntryBytes(*db_, "SyncCertificates", kSys), cert);
  EXPECT_EQ(ReadCatalogEntryInt64(*db_, "TWVersion", kSys), 1ULL << 40);
  EXPECT_EQ(SyncProfileText(*db_, "p1").value_or(""), "uid=u1;version=v2");
  // Merging replaces an option already present, keeps the others in place and appends new ones.
  ASSERT_TRUE(MergeSyncProfile(*db_, "p1", "version=v3;extra=1")) << Code();
  EXPECT_EQ(SyncProfileText(*db_, "p1").value_or(""), "uid=u1;version=v3;extra=1");
  char value[8];
  ASSERT_TRUE(SyncProfileOption(*db_, "p1", "VERSION", value, sizeof(value)));
  EXPECT_STREQ(value, "v3");
  // An empty option name asks for the whole text. Eight bytes hold seven characters and the
  // terminator, exactly "uid=u1;", and the call still succeeds with a warning.
  ASSERT_TRUE(SyncProfileOption(*db_, "p1", "", value, sizeof(value)));
  EXPECT_STREQ(value, "uid=u1;");
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kValueTruncated));
  ClearError();
  // A null text deletes the entry.
  ASSERT_TRUE(WriteCatalogEntryText(*db_, "SyncIdentity", kSys, nullptr));
  ASSERT_TRUE(WriteCatalogEntryBytes(*db_, "SyncPrevSeqID", kSys, nullptr));
  EXPECT_FALSE(ReadCatalogEntryBytes(*db_, "SyncPrevSeqID", kSys).has_value());
  ASSERT_TRUE(DropSyncProfile(*db_, "p1"));
  EXPECT_FALSE(SyncProfileText(*db_, "p1").has_value());
  EXPECT_EQ(Code(), static_cast<int32_t>(SqlCode::kSyncProfileNotFound));
}

TEST_F(DatabaseObjectTest, FlushTimeIsTakenFromTheProcessClock) {
  // The commit's flush policy measures against the process clock; a flush must note its time
  // on the same clock, or a replaced clock makes every commit (or none) look due.
  platform::ManualClock clock(std::chrono::system_clock::time_point{});
  // The clock is replaced before the database starts, so the start and the flush both see it. It
  // is put back when the test body ends, so the stop in TearDown runs on the usual clock.
  platform::ScopedClock use(clock);
  ASSERT_TRUE(StartDatabase(true));
  ASSERT_TRUE(db_->Flush());
  clock.Advance(std::chrono::milliseconds(250));
  EXPECT_EQ(FlushPolicy::NowMs() - db_->flush_policy.last_flush_tick, 250u);
}

}  // namespace
}  // namespace zm
