/*
 * Starts and stops a database over in-memory files and checks what is left in them. A typical test
 * writes a row, stops the database, alters the file's bytes or the start parameters, and starts it
 * again; the row read back and the code in sqlca_ then tell whether the file was accepted,
 * repaired or refused. Start() puts the test path ahead of the given parameters and first stops a
 * database that still runs. Changes may stay in memory until a checkpoint or Stop(), so one of
 * these comes before the file is judged.
 */
#include "zmprov/engine/storage/database_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zmprov/engine/storage/database_storage_fixture.h"

namespace zm {
namespace {

class DatabaseStorageTest : public DatabaseStorageFixture {
 protected:
  // Copies n bytes of the main file from offset. The caller keeps offset + n within the file,
  // because the copy has no bounds check of its own.
  std::vector<uint8_t> FileBytes(size_t offset, size_t n) {
    const auto& file = fs_.Bytes(kPath);
    std::vector<uint8_t> out(n);
    std::memcpy(out.data(), file.data() + offset, n);
    return out;
  }
};

TEST_F(DatabaseStorageTest, DefaultDatabaseHeaderAndFirstStop) {
  ASSERT_TRUE(Start("", nullptr, true)) << sqlca_.sqlcode;
  EXPECT_EQ(db_->DatabaseInfoText(), "d,0 0 0 78 0 v16.0.0.2320");
  const uint32_t row = WriteRow("first row");
  ASSERT_TRUE(db_->Checkpoint());
  db_->Stop();
  // Numbers are stored low byte first: 0D 00 is 13, the format that the next test lowers to 12.
  EXPECT_EQ(FileBytes(32, 2), (std::vector<uint8_t>{0x0D, 0x00}));
  EXPECT_EQ(FileBytes(44, 4), (std::vector<uint8_t>{0x78, 0, 0, 0}));
  EXPECT_EQ(FileBytes(52, 4), (std::vector<uint8_t>{0x00, 0x10, 0x0C, 0x00}));
  // Read low byte first this is 0x10000910: the low half 0x0910 is 2320 and the top byte 0x10 is
  // 16, the same numbers as in v16.0.0.2320 above.
  EXPECT_EQ(FileBytes(296, 4), (std::vector<uint8_t>{0x10, 0x09, 0x00, 0x10}));
  EXPECT_EQ(FileBytes(300, 4), (std::vector<uint8_t>{0x02, 0, 0, 0}));
  EXPECT_EQ(FileBytes(69, 2), (std::vector<uint8_t>{1, 0}));  // Stopped, closed cleanly.
  ASSERT_TRUE(Start("", nullptr, false)) << sqlca_.sqlcode;
  EXPECT_FALSE(db_->WasLeftOpen());
  EXPECT_EQ(ReadRow(row), "first row");
  EXPECT_EQ(context_->temp_path, "/db/test.~db");
}

TEST_F(DatabaseStorageTest, DamagedAndMissingFilesAreRefused) {
  ASSERT_TRUE(Start("", nullptr, true));
  db_->Stop();
  // The image of a cleanly stopped database. It is put back before each kind of damage, so that
  // one does not add to another.
  const std::vector<std::byte> good = fs_.Bytes(kPath);
  const struct {
    const char* what;
    size_t offset;  // Byte changed; SIZE_MAX cuts the file short instead.
    uint8_t value;
    SqlCode code;
  } cases[] = {
      {"banner", 29, 0x1B, SqlCode::kNotADatabase},
      {"format", 32, 12, SqlCode::kDatabaseFormat},
      {"crc", 100, 1, SqlCode::kDatabaseDamaged},
      {"short", SIZE_MAX, 0, SqlCode::kDatabaseDamaged},
  };
  for (const auto& c : cases) {
    fs_.Bytes(kPath) = good;
    if (c.offset == SIZE_MAX) {
      fs_.Bytes(kPath).resize(good.size() - 4096);
    } else {
      fs_.Bytes(kPath)[c.offset] = std::byte{c.value};
    }
    EXPECT_FALSE(Start("", nullptr, false)) << c.what;
    EXPECT_EQ(sqlca_.Code(), c.code) << c.what;
  }
  // A header left by an interrupted re-key: flag bit 0 under a valid CRC.
  fs_.Bytes(kPath) = good;
  StorageHeader header;
  std::memcpy(header.Bytes().data(), good.data(), StorageHeader::kSize);
  header.SetU32(StorageHeader::kFlagsOffset, header.Flags() | 1);
  // Sealed again after the flag is set. Without this the open would fail on the checksum with the
  // same code, and the test would say nothing about the flag.
  header.SealCrc();
  std::memcpy(fs_.Bytes(kPath).data(), header.Bytes().data(), StorageHeader::kSize);
  EXPECT_FALSE(Start("", nullptr, false));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kDatabaseDamaged);

  fs_.Bytes(kPath) = good;
  // Start() has already put a DBF entry in front; the later one wins, so the missing path is the
  // one opened and reported.
  EXPECT_FALSE(Start("DBF=/db/missing.zdb", nullptr, false));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kDatabaseNotFound);
  EXPECT_EQ(Param(1), "/db/missing.zdb");

  ASSERT_TRUE(Start("", nullptr, false));
  DatabaseFailureState other_failure;
  DatabaseFileContext other;
  ASSERT_TRUE(OpenDatabaseFiles(other, "DBF=/db/test.zdb", nullptr));
  DatabaseStorage second(other_failure);
  SelectDatabase(nullptr, &other_failure);
  // The first database still runs and holds the file, so a second one on the same path is turned
  // away.
  EXPECT_FALSE(second.Start(other));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kSharingViolation);
  // other_failure ends with this test, so the fixture's own state is selected again before that.
  SelectDatabase(nullptr, &failure_);
}

TEST_F(DatabaseStorageTest, EncryptedRowsNeedTheirKey) {
  ASSERT_TRUE(Start("DBKEY=secret", nullptr, true));
  const uint32_t row = WriteRow("confidential field notes");
  db_->Stop();
  EXPECT_FALSE(FileContains("confidential field notes"));
  // A wrong key and no key at all end in the same code.
  for (const char* start : {"DBKEY=wrong", ""}) {
    EXPECT_FALSE(Start(start, nullptr, false)) << start;
    EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid) << start;
  }
  ASSERT_TRUE(Start("DBKEY=secret", nullptr, false));
  EXPECT_EQ(ReadRow(row), "confidential field notes");
  // The key is changed while the database runs. After a restart the old key must fail and the row
  // must read under the new one.
  ASSERT_TRUE(db_->ChangeEncryptionKey("newer")) << sqlca_.sqlcode;
  db_->Stop();
  EXPECT_FALSE(Start("DBKEY=secret", nullptr, false));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid);
  ASSERT_TRUE(Start("DBKEY=newer", nullptr, false)) << sqlca_.sqlcode;
  EXPECT_EQ(ReadRow(row), "confidential field notes");
  // U+00E9 is the two bytes C3 A9 in UTF-8, so this is the same key as the narrow one given at the
  // start below.
  ASSERT_TRUE(db_->ChangeEncryptionKeyWide(u"cl\u00e9"));
  db_->Stop();
  ASSERT_TRUE(Start("DBKEY=cl\xC3\xA9", nullptr, false)) << sqlca_.sqlcode;
  EXPECT_EQ(ReadRow(row), "confidential field notes");
  EXPECT_FALSE(db_->ChangeEncryptionKey(" bad"));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kInvalidParameter);
}

// The FIPS library is found by its name beside the program: the test programs have a stand-in.
TEST_F(DatabaseStorageTest, FipsDatabasesAreSealedByTheFipsLibrary) {
  // fips=yes is given at creation and not repeated by the later starts: the file itself tells
  // which provider it needs.
  ASSERT_TRUE(Start("DBKEY=secret", "fips=yes", true)) << sqlca_.sqlcode;
  EXPECT_EQ(db_->Encryption().Kind(), ProviderKind::kFips);
  const uint32_t row = WriteRow("confidential field notes");
  db_->Stop();
  EXPECT_FALSE(FileContains("confidential field notes"));
  for (const char* start : {"DBKEY=wrong", ""}) {
    EXPECT_FALSE(Start(start, nullptr, false)) << start;
    EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid) << start;
  }
  ASSERT_TRUE(Start("DBKEY=secret", nullptr, false)) << sqlca_.sqlcode;
  EXPECT_EQ(ReadRow(row), "confidential field notes");
  ASSERT_TRUE(db_->ChangeEncryptionKey("newer")) << sqlca_.sqlcode;
  db_->Stop();
  ASSERT_TRUE(Start("DBKEY=newer", nullptr, false)) << sqlca_.sqlcode;
  EXPECT_EQ(db_->Encryption().Kind(), ProviderKind::kFips);
  EXPECT_EQ(ReadRow(row), "confidential field notes");
}

TEST_F(DatabaseStorageTest, PlainDatabaseCanBeEncryptedObfuscatedOneCannot) {
  ASSERT_TRUE(Start("", nullptr, true));
  const uint32_t row = WriteRow("plain words here");
  // Puts the row into the file in the clear first, so that the search after the stop shows that
  // the key change rewrote pages already stored.
  ASSERT_TRUE(db_->Checkpoint());
  ASSERT_TRUE(db_->ChangeEncryptionKey("k1")) << sqlca_.sqlcode;
  db_->Stop();
  EXPECT_FALSE(FileContains("plain words here"));
  ASSERT_TRUE(Start("DBKEY=k1", nullptr, false));
  EXPECT_EQ(ReadRow(row), "plain words here");
  db_->Stop();
  fs_ = qv_test::FakeFileSystem{};
  ASSERT_TRUE(Start("", "obfuscate=yes", true));
  WriteRow("hidden a little");
  EXPECT_FALSE(db_->ChangeEncryptionKey("k2"));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kObfuscatedKeyChange);
  db_->Stop();
  EXPECT_FALSE(FileContains("hidden a little"));
}

TEST_F(DatabaseStorageTest, DamagedPageComesFromTheMirrorOrFailsForGood) {
  // The same damage with and without a second copy: with the mirror the read succeeds and leaves a
  // warning, without it the failure stays with the database.
  for (const bool mirror : {true, false}) {
    fs_ = qv_test::FakeFileSystem{};
    const std::string start = mirror ? "mirror_file=/db/test.zdm" : "";
    // A mirror is refused without page checksums, and they are also what reveals the changed byte.
    ASSERT_TRUE(Start(start, "checksum_level=2", true)) << sqlca_.sqlcode;
    const uint32_t row = WriteRow("sensor reading 42");
    db_->Stop();
    // Flip a byte of the row in the main file only.
    auto& file = fs_.Bytes(kPath);
    const std::string text = "sensor reading 42";
    auto* p = reinterpret_cast<char*>(file.data());
    // Finds the row because no key was given and its text stands in the file as written.
    char* hit = std::search(p, p + file.size(), text.begin(), text.end());
    ASSERT_NE(hit, p + file.size());
    hit[0] = 'S';
    ASSERT_TRUE(Start(start, nullptr, false)) << sqlca_.sqlcode;
    if (mirror) {
      EXPECT_EQ(ReadRow(row), "sensor reading 42");
      EXPECT_EQ(sqlca_.Code(), SqlCode::kPageReadFromMirror);
    } else {
      EXPECT_EQ(ReadRow(row), "<none>");
      EXPECT_EQ(sqlca_.Code(), SqlCode::kStorageFailure);
      EXPECT_EQ(Param(1), "200006");
      // A later operation reports the same.
      ResetSqlcaStatus(sqlca_);
      // The status and this flag are both cleared, so the parameter checked next can only come
      // from the failure the database has kept.
      engine_context.error_pending = false;
      ReraiseDatabaseFailure();
      EXPECT_EQ(Param(1), "200006");
      EXPECT_EQ(ReadRow(row), "<none>");
    }
  }
}

TEST_F(DatabaseStorageTest, MirrorOfAnotherGenerationIsRefused) {
  const std::string mirror = "mirror_file=/db/test.zdm";
  ASSERT_TRUE(Start(mirror, "checksum_level=2", true));
  db_->Stop();
  // After a clean stop the two files are equal byte for byte, so the bit changed next is their
  // only difference.
  EXPECT_EQ(fs_.Bytes("/db/test.zdm"), fs_.Bytes(kPath));
  fs_.Bytes("/db/test.zdm")[56] ^= std::byte{1};
  EXPECT_FALSE(Start(mirror, nullptr, false));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kMirrorMismatch);
  EXPECT_EQ(Param(1), "/db/test.zdm");
  EXPECT_EQ(Param(2), kPath);
}

// The mirror's header against the main file's: one checkpoint apart in either direction is
// what a power cut between the two header writes leaves, and the mirror is copied anew; any
// other generation, or another database's file, is refused.
TEST_F(DatabaseStorageTest, MirrorOneCheckpointApartIsBroughtUpToDate) {
  const std::string mirror = "mirror_file=/db/test.zdm";
  struct Case {
    int32_t generations;
    bool other_database;
    bool accepted;
  };
  // The generation and the database are varied apart and together: {1, true} shows that being one
  // checkpoint apart does not excuse a file of another database.
  for (const Case& c : std::vector<Case>{{0, true, false},
                                         {1, false, true},
                                         {-1, false, true},
                                         {2, false, false},
                                         {1, true, false}}) {
    // Gives each case its own number in a failure message: {-1, false} is -10 and {1, true} is 11.
    SCOPED_TRACE(c.generations * 10 + (c.other_database ? 1 : 0));
    fs_ = qv_test::FakeFileSystem{};
    ASSERT_TRUE(Start(mirror, "checksum_level=2", true));
    const uint32_t row = WriteRow("kept in both files");
    db_->Stop();
    StorageHeader header;
    auto& copy = fs_.Bytes("/db/test.zdm");
    std::memcpy(header.Bytes().data(), copy.data(), StorageHeader::kSize);
    // A step of -1 becomes 4294967295 in the unsigned addition, which wraps round to one
    // generation less.
    header.SetU32(StorageHeader::kGenerationOffset,
                  header.U32(StorageHeader::kGenerationOffset) + c.generations);
    // Without a matching checksum the header would count as damaged, and its generation would not
    // be what decides.
    header.SealCrc();
    if (c.other_database)
      header.SetU8(StorageHeader::kUuidOffset, header.U8(StorageHeader::kUuidOffset) ^ 1);
    std::memcpy(copy.data(), header.Bytes().data(), StorageHeader::kSize);
    EXPECT_EQ(Start(mirror, nullptr, false), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(ReadRow(row), "kept in both files");
      // The mirror was one generation off before the start and equals the main file after it,
      // whether it had been ahead or behind.
      EXPECT_EQ(fs_.Bytes("/db/test.zdm"), fs_.Bytes(kPath));
    } else {
      EXPECT_EQ(sqlca_.Code(), SqlCode::kMirrorMismatch);
    }
  }
}

// A power cut while the mirror was first copied leaves it without a header (or empty): the
// next open copies it again.
TEST_F(DatabaseStorageTest, AMirrorWithoutAHeaderYetIsCopiedAgain) {
  const std::string mirror = "mirror_file=/db/test.zdm";
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty);
    fs_ = qv_test::FakeFileSystem{};
    ASSERT_TRUE(Start(mirror, "checksum_level=2", true));
    const uint32_t row = WriteRow("copied again");
    db_->Stop();
    auto& copy = fs_.Bytes("/db/test.zdm");
    if (empty) {
      copy.clear();
    } else {
      // The pages behind the header stay in place, so this case shows that they alone do not make
      // a usable mirror.
      std::fill(copy.begin(), copy.begin() + StorageHeader::kSize, std::byte{0});
    }
    ASSERT_TRUE(Start(mirror, nullptr, false)) << sqlca_.sqlcode;
    EXPECT_EQ(ReadRow(row), "copied again");
    db_->Stop();
    EXPECT_EQ(fs_.Bytes("/db/test.zdm"), fs_.Bytes(kPath));
  }
}

// A power cut at every step of a stop that checkpoints: the database opens with its mirror
// each time, with the row of the last completed checkpoint.
TEST_F(DatabaseStorageTest, ACutBetweenTheHeaderWritesKeepsTheDatabaseOpenable) {
  const std::string mirror = "mirror_file=/db/test.zdm";
  int apart = 0;
  // Each round lets the stop get one step further before the files fail. The loop has no limit of
  // its own and ends with the first cut that the stop does not reach.
  for (uint64_t cut = 0;; ++cut) {
    SCOPED_TRACE(cut);
    fs_ = qv_test::FakeFileSystem{};
    ASSERT_TRUE(Start(mirror, "checksum_level=2", true));
    const uint32_t kept = WriteRow("checkpointed");
    ASSERT_TRUE(db_->Checkpoint());
    // This row comes after the checkpoint, so a cut may lose it. It must then be missing as a
    // whole, never half written, while the earlier row is always found.
    const uint32_t later = WriteRow("written at the stop");
    fs_.FailAfter(cut, platform::SystemError::kDiskFull);
    db_->Stop();
    fs_.StopFailing();
    // Read before the restart, so that it speaks of the stop alone.
    const bool finished = fs_.FailuresSeen() == 0;
    fs_.Kill();
    // Copied before the restart, which brings the mirror up to date and would hide a difference
    // between the headers.
    const auto main_header = std::vector<std::byte>(
        fs_.Bytes(kPath).begin(), fs_.Bytes(kPath).begin() + StorageHeader::kSize);
    if (!std::equal(main_header.begin(), main_header.end(), fs_.Bytes("/db/test.zdm").begin())) {
      ++apart;
    }
    ASSERT_TRUE(Start(mirror, nullptr, false)) << sqlca_.sqlcode;
    EXPECT_EQ(ReadRow(kept), "checkpointed");
    const std::string text = ReadRow(later);
    EXPECT_TRUE(text == "written at the stop" || text == "<none>") << text;
    if (finished) break;
  }
  // Guards the test itself: without a cut between the two header writes the loop would pass and
  // never have tried the case it is meant for.
  EXPECT_GT(apart, 0);
}

TEST_F(DatabaseStorageTest, MirrorCopyCutShortIsDeleted) {
  // Created without a mirror, so the starts below have to make the copy first.
  ASSERT_TRUE(Start("", "checksum_level=2", true));
  db_->Stop();
  for (uint64_t cut = 0; cut < 8; ++cut) {
    fs_.FailAfter(cut, platform::SystemError::kDiskFull);
    const bool started = Start("mirror_file=/db/test.zdm", nullptr, false);
    fs_.StopFailing();
    // A start that succeeds means the copy was complete before the cut, and later cuts would show
    // nothing new.
    if (started) break;
    // A failed round must leave no partial mirror, and the next round starts from that state.
    EXPECT_FALSE(fs_.Exists("/db/test.zdm")) << cut;
  }
}

TEST_F(DatabaseStorageTest, ChangesWithoutCheckpointSurviveACleanStop) {
  ASSERT_TRUE(Start("", nullptr, true));
  db_->Stop();
  ASSERT_TRUE(Start("commit_flush=on_checkpoint", nullptr, false));
  // No Checkpoint() follows, so the stop itself has to save the row.
  const uint32_t row = WriteRow("kept at the stop");
  db_->Stop();
  const std::vector<std::byte> after = fs_.Bytes(kPath);
  ASSERT_TRUE(Start("", nullptr, false));
  EXPECT_EQ(ReadRow(row), "kept at the stop");
  db_->Stop();
  // That session only read: no byte changed.
  EXPECT_EQ(fs_.Bytes(kPath), after);
}

TEST_F(DatabaseStorageTest, RandomDamageGivesStatusesNotCrashes) {
  ASSERT_TRUE(Start("", "page_size=1024", true));
  std::vector<uint32_t> rows;
  rows.reserve(300);
  for (int i = 0; i < 300; ++i) rows.push_back(WriteRow("row number " + std::to_string(i)));
  db_->Stop();
  const std::vector<std::byte> good = fs_.Bytes(kPath);
  // A fixed seed, so that a round that fails does so again on the next run.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    fs_.Bytes(kPath) = good;
    auto& bytes = fs_.Bytes(kPath);
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int f = 0; f < flips; ++f) {
      // Mostly the header fields outside the CRC, map pages and record directories.
      const size_t region = rng() % 3;
      // Region 0 gives offsets 124 to 315. Region 1 gives 1024 to 4095, which are pages 1 to 3 at
      // 1024 bytes each. Region 2 gives any byte of the file.
      size_t at = region == 0   ? 124 + rng() % 192
                  : region == 1 ? 1024 * (1 + rng() % 3) + rng() % 1024
                                : rng() % bytes.size();
      bytes[at] = static_cast<std::byte>(rng());
    }
    // A refused start is a fine result here; one that passes goes on to use the damaged pages.
    if (!Start("", nullptr, false)) continue;
    // The texts are not compared, since the damage may have changed them or made them unreadable.
    // What counts is that each call returns.
    for (uint32_t row : rows) ReadRow(row);
    RecordPin pin;
    // Zero means that no record was given, and then there is no pin to release.
    if (db_->AllocateRecord(0x10005, 40, pin) != 0) db_->ReleaseRecord(pin);
    db_->Stop();
  }
}

TEST_F(DatabaseStorageTest, ValidationWalksEveryPage) {
  ASSERT_TRUE(Start("", nullptr, true));
  // 50 rows of 200 bytes are 10000 bytes, more than two pages of 4096 hold, hence the three record
  // pages expected below.
  for (int i = 0; i < 50; ++i) WriteRow(std::string(200, static_cast<char>('a' + i % 26)));
  ASSERT_TRUE(db_->StorageIsCheckable());
  int record_pages = 0;
  // The search includes the page it is given, so the step has to be p + 1; with p it would find
  // the same page again without end.
  for (uint32_t p = db_->NextAllocatedPage(1); p != kNoPage; p = db_->NextAllocatedPage(p + 1)) {
    PagePin pin;
    ASSERT_TRUE(db_->ReadPageForCheck(p, pin));
    EXPECT_TRUE(db_->CheckPageStructure(pin)) << p;
    record_pages += PageHeader(pin.Page()).Kind() == PageHeader::kRecordKind;
    // Released in the round that pinned it, or the walk would hold one more page with each step.
    db_->UnpinPage(pin);
  }
  EXPECT_GE(record_pages, 3);
  EXPECT_TRUE(db_->ValidatePages());
}

TEST_F(DatabaseStorageTest, DevicePathsNeedALibraryWeDoNotHave) {
  // The later DBF entry wins again. Its wce: prefix asks for a path on a device, and the error
  // names the library needed to reach it.
  EXPECT_FALSE(Start("DBF=wce:\\My Documents\\a.zdb", nullptr, true));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kLibraryNotLoaded);
  EXPECT_EQ(Param(1), "rapi.dll");
}

TEST_F(DatabaseStorageTest, InterruptedKeyChangeIsRefusedOrComplete) {
  ASSERT_TRUE(Start("DBKEY=old", nullptr, true));
  const uint32_t row = WriteRow("field data");
  db_->Stop();
  const std::vector<std::byte> before = fs_.Bytes(kPath);
  // Takes every third cut from 0 to 39, fourteen in all, each on a file put back from the image
  // under the old key.
  for (uint64_t cut = 0; cut < 40; cut += 3) {
    fs_ = qv_test::FakeFileSystem{};
    std::unique_ptr<platform::BlockFile> file;
    ASSERT_TRUE(fs_.Open(kPath, platform::OpenMode::kCreateNew, file).ok());
    ASSERT_TRUE(file->WriteAt(0, before).ok());
    // Flushed so that the power cut below falls on what the key change writes and not on this
    // image.
    ASSERT_TRUE(file->Flush().ok());
    // Closed before the start, which would otherwise meet a file still open.
    file.reset();
    ASSERT_TRUE(Start("DBKEY=old", nullptr, false));
    fs_.FailAfter(cut);
    const bool done = db_->ChangeEncryptionKey("new");
    // Dropped without Stop(), so that no orderly close comes between the failed change and the
    // power cut.
    db_.reset();
    fs_.PowerCut([](uint64_t s) { return s % 3 != 0; });
    const bool old_key = Start("DBKEY=old", nullptr, false);
    // Saved at once, because the second start writes over sqlca_.
    const SqlCode old_code = sqlca_.Code();
    // The new key is tried only when the old one fails. If the old one opens the file, new_code
    // just repeats old_code and is not looked at.
    const bool new_key = !old_key && Start("DBKEY=new", nullptr, false);
    const SqlCode new_code = sqlca_.Code();
    if (old_key || new_key) {
      EXPECT_EQ(ReadRow(row), "field data") << cut;
      // A change reported as done must hold, so the new key has to open the file. After one that
      // was not done, either key may.
      EXPECT_TRUE(!done || new_key) << cut;
    } else {
      // Pages of both keys may be in the file: it is refused for good, never misread.
      EXPECT_TRUE(old_code == SqlCode::kDatabaseDamaged ||
                  old_code == SqlCode::kEncryptionKeyInvalid)
          << cut;
      EXPECT_EQ(new_code, SqlCode::kDatabaseDamaged) << cut;
    }
  }
}

TEST_F(DatabaseStorageTest, FileBeyondFourGigabytesIsRefused) {
  StorageHeader header;
  std::array<std::byte, 16> uuid{};
  header.Init(4096, 0, 2, uuid, 0, 0);
  StorageFileSpec spec{kPath, "", 0, true};
  auto file = StorageFile::Create(spec, header, false);
  ASSERT_NE(file, nullptr);
  // 2^20 pages of 4096 bytes are exactly 4 GiB, and one page more goes past that.
  EXPECT_FALSE(file->Grow((1u << 20) + 1));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kFileTooLarge);
  EXPECT_TRUE(failure_.failing);
  file.reset();
}

TEST_F(DatabaseStorageTest, ParameterErrors) {
  // param is what the error names: the name of an unknown parameter, the value of a bad one,
  // nothing for a page size. With a minimum cache size above the maximum it is the minimum. In
  // "A=1;B" the entry without a value is reported and not the name A before it, so the form of the
  // list is checked ahead of the names.
  const struct {
    const char* start;
    const char* creation;
    SqlCode code;
    const char* param;
  } cases[] = {
      {"foo=1", nullptr, SqlCode::kUnknownParameter, "foo"},
      {"", "kdf_iterations=5k", SqlCode::kParameterValueInvalid, "5k"},
      {"", "page_size=3000", SqlCode::kPageSizeInvalid, ""},
      {"", "collation=NOSUCH", SqlCode::kUnknownCollation, "NOSUCH"},
      {"", "cluster_mode=x", SqlCode::kParameterValueInvalid, "x"},
      {"cache_min_size=2M;cache_max_size=1M", nullptr, SqlCode::kParameterValueInvalid, "2M"},
      {"", "bar=2", SqlCode::kUnknownParameter, "bar"},
      {"A=1;B", nullptr, SqlCode::kBadParameterList, "B"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Start(c.start, c.creation, true)) << c.start << c.creation;
    EXPECT_EQ(sqlca_.Code(), c.code) << c.start;
    EXPECT_EQ(Param(1), c.param) << c.start;
  }
}

TEST_F(DatabaseStorageTest, PlatformTagsAndSupersededEntries) {
  DatabaseFileContext context;
  ASSERT_TRUE(OpenDatabaseFiles(context, "NT_cache_size=8M;cache_size=1M;CE_reserve_size=9;DBF=x",
                                nullptr));
  // The entry tagged NT_ wins although the plain one comes later, and the plain one is reported as
  // superseded. The entry tagged CE_ is passed over, so reserve_size stays 0.
  EXPECT_EQ(context.cache_size, 8u << 20);
  EXPECT_EQ(sqlca_.Code(), SqlCode::kOptionSuperseded);
  EXPECT_EQ(Param(1), "cache_size");
  EXPECT_EQ(context.reserve_size, 0u);

  DatabaseFileContext names;
  // Cleared so that the parameter checked below comes from the second call.
  ResetSqlcaStatus(sqlca_);
  ASSERT_TRUE(OpenDatabaseFiles(names, "DBF=a.db;file=c:\\a\\b.c.zdb", "cluster_mode=rs"));
  // file is another name for DBF. The later of the two wins, and the report uses the name DBF.
  EXPECT_EQ(names.db_path, "c:\\a\\b.c.zdb");
  // Only the last extension is cut off, so "b.c.zdb" gives "b.c".
  EXPECT_EQ(GetDatabaseName(names), "b.c");
  EXPECT_EQ(names.temp_path, "c:\\a\\b.c.~db");
  EXPECT_EQ(names.creation_flags & 0x70, 0x50);
  EXPECT_EQ(Param(1), "DBF");
  BuildDatabasePaths(names, "db", "", "");
  // A path without an extension has none to replace, so a tilde is added at its end.
  EXPECT_EQ(names.temp_path, "db~");
}

TEST_F(DatabaseStorageTest, RemoteIdAreaAndStateWords) {
  ASSERT_TRUE(Start("", "expose_tw_remote_id=on", true));
  db_->WriteRemoteIdArea("dev-7");
  db_->WriteStateWord(4, 0xA1B2C3D4);
  ASSERT_TRUE(db_->Checkpoint());
  EXPECT_EQ(db_->ReadStateWord(4), 0xA1B2C3D4u);
  db_->Stop();
  // The id stands between two ends that mirror each other: the four marker bytes and "RID=" come
  // back in reverse order after it, and a zero byte closes the area.
  const std::vector<uint8_t> expected{0xDA, 0x7A, 0xBA, 0x5E, 'R', 'I', 'D',  '=',  'd',  'e',  'v',
                                      '-',  '7',  '=',  'D',  'I', 'R', 0x5E, 0xBA, 0x7A, 0xDA, 0};
  EXPECT_EQ(FileBytes(128, expected.size()), expected);
  ASSERT_TRUE(Start("", nullptr, false));
  EXPECT_EQ(db_->ReadStateWord(4), 0xA1B2C3D4u);
}

TEST_F(DatabaseStorageTest, FailedCreationLeavesNoFile) {
  // FIPS encryption without a key is refused, and no file may be left behind.
  EXPECT_FALSE(Start("", "fips=yes", true));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid);
  EXPECT_FALSE(fs_.Exists(kPath));
  // A mirror that needs checksums fails after the file was made: it goes again.
  EXPECT_FALSE(Start("mirror_file=/db/m.zdm", nullptr, true));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kMirrorNeedsChecksums);
  EXPECT_FALSE(fs_.Exists(kPath));
}

}  // namespace
}  // namespace zm
