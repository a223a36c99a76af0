/*
 * Checks that SQLite databases are encrypted on disk and remain usable through the codec. The
 * tests climb from single pages and journal units, through whole keyed databases, to rollback from
 * an encrypted journal, both in a live connection and after a process has died. The last ones
 * cover chunks written straight to a database file and the encryption of one page in a caller's
 * buffer. The database tests share a pattern: install the VFS, open a Db with a key, Fill it with
 * marked rows, then compare what SQL returns with the raw bytes of the file.
 */
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "vexa/core/crypto/codec_vfs.h"
#include "vexa/core/crypto/database_chunk.h"
#include "vexa/core/crypto/page_codec.h"

namespace {

// The queries below spell this count out as 400, so both must change together.
constexpr int kRows = 400;
// Also written out in the LIKE patterns. It is the clear text whose absence from the raw files
// shows that they are encrypted.
constexpr const char* kMarker = "field-note-";

// A file that cannot be opened reads as empty, so callers check the size before they conclude
// anything from missing text.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Only a view: the string must outlive the span.
std::span<const uint8_t> KeyBytes(const std::string& key) {
  return {reinterpret_cast<const uint8_t*>(key.data()), key.size()};
}

// One SQLite connection for the length of a scope. Tests close it by leaving the scope, so that
// the file is complete before it is read raw or opened again.
class Db {
 public:
  explicit Db(const std::string& path, const std::string* key = nullptr) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    if (key != nullptr) {
      // The key is set before any statement runs, since SQLite first reads the file when a
      // statement needs it. For the same reason opening a keyed file without its key, or with a
      // wrong one, succeeds here and fails only in a later query.
      EXPECT_EQ(vo::SetDatabaseKey(db_, key->data(), static_cast<int>(key->size())), SQLITE_OK);
    }
  }
  ~Db() { sqlite3_close(db_); }
  int Exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // The first column of the first row as text, or the error message.
  std::string Scalar(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      // A failed prepare leaves the statement null, so there is nothing to finalize.
      return std::string("error: ") + sqlite3_errmsg(db_);
    }
    std::string out;
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      // The text belongs to the statement and must be copied before the finalize. A NULL column
      // would give a null pointer, so queries have to return a value.
      out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    } else {
      out = std::string("error: ") + sqlite3_errmsg(db_);
    }
    sqlite3_finalize(statement);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Each note is the marker, the row number and 40 zero bytes, at most 11 + 3 + 40 = 54 bytes. That
// is about 21 KB in the table, and again in the index, enough to overflow the tiny caches set
// later. A failed ASSERT leaves only this helper, not the calling test.
void Fill(Db& db, int page_size) {
  // SQLite fixes the page size when it first writes the database, so this comes before CREATE
  // TABLE.
  ASSERT_EQ(db.Exec("PRAGMA page_size=" + std::to_string(page_size)), SQLITE_OK);
  ASSERT_EQ(db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT);"
                    "CREATE INDEX t_note ON t(note);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                    std::to_string(kRows) + ") INSERT INTO t SELECT i, '" + kMarker +
                    "' || i || zeroblob(40) FROM n;"),
            SQLITE_OK);
}

class CodecVfsTest : public ::testing::Test {
 protected:
  // Runs for every test of the fixture, so a repeated installation in one process must succeed as
  // well. Db names no VFS when it opens a file, so the installation has to come first.
  void SetUp() override { ASSERT_EQ(vo::InstallCodecVfs(), SQLITE_OK); }
  qv_test::TempHome home_;
};

std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  std::string hex;
  CryptoPP::SHA256 digest;
  // The true argument pushes all bytes through the chain inside this constructor, so hex is
  // complete afterwards. Each filter owns and deletes the one attached to it. The false asks for
  // lower-case digits, as in the expected digests.
  CryptoPP::StringSource source(
      bytes.data(), bytes.size(), true,
      new CryptoPP::HashFilter(digest,
                               new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
  return hex;
}

// The stored form of pages and journal units: digests of the cipher text of known bytes, so
// that databases written before keep opening.
TEST(PageCodecTest, UnitsEncryptToTheirStoredFormAndBack) {
  using vo::PageCodec;
  using vo::PageDomain;
  struct Case {
    const char* key;
    size_t size;
    PageDomain domain;
    // The page number for database pages; for other domains it goes to Transform unchanged.
    uint64_t place;
    const char* digest;
  };
  // The place and the key prefix vary along with the size. 1000 bytes are 62 blocks of 16 and 8
  // bytes over.
  const Case cases[] = {
      {"aes128:field-key", 4096, PageDomain::kDatabase, 1,
       "4909cac110ddcb97596be32af73f64aee5aa680211380c1ab3b0447921513f9a"},
      {"field-key", 4096, PageDomain::kDatabase, 2,
       "29275aa961dfc347e58279c64d103868a53c1052d4efde0affa6c6a9e4a602ca"},
      {"aes256:field-key", 4096, PageDomain::kDatabase, 2,
       "7828b3162cf1579507d23842f7c0bad6fc1e64a9f7556a393ebc0339935c7d3b"},
      // Not a whole number of blocks: the last two end in ciphertext stealing.
      {"aes128:field-key", 1000, PageDomain::kJournal, 512,
       "d1c4a955d9ea12e9c02bea72923759783dfffecdbee83b5b47227ea596abd93e"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> plain(c.size);
    // The digests hold for this pattern alone: 3, 10, 17 and so on, wrapping at 256, so that byte
    // 37 is 262 - 256 = 6.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
    // The key is turned into a temporary string that ends with this statement, so the span is good
    // only during the call.
    const std::unique_ptr<PageCodec> codec = PageCodec::Create(KeyBytes(c.key));
    ASSERT_NE(codec, nullptr) << c.key;
    std::vector<uint8_t> unit = plain;
    if (c.domain == PageDomain::kDatabase) {
      ASSERT_TRUE(codec->EncryptPage(unit, static_cast<uint32_t>(c.place)));
    } else {
      ASSERT_TRUE(codec->Transform(unit, c.domain, c.place, true));
    }
    EXPECT_EQ(Sha256Hex(unit), c.digest) << c.key << " at " << c.place;
    if (c.domain == PageDomain::kDatabase) {
      ASSERT_TRUE(codec->DecryptPage(unit, static_cast<uint32_t>(c.place)));
    } else {
      ASSERT_TRUE(codec->Transform(unit, c.domain, c.place, false));
    }
    // Both directions work in place, so equality shows that decryption undoes encryption exactly,
    // at the same place.
    EXPECT_EQ(unit, plain) << c.key << " at " << c.place;
  }
}

TEST_F(CodecVfsTest, KeyedDatabaseIsEncryptedOnDiskAndReadsBackOnlyWithItsKey) {
  // One key has no prefix, the others name a cipher before the colon.
  const std::string keys[] = {"secret", "aes128:secret", "aes256:secret", "rc4:secret"};
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    // The loop variable must stay a reference: its distance from the start of the array gives the
    // file number, k0.db to k3.db.
    const std::string path = home_.File("k" + std::to_string(&key - keys) + ".db").string();
    {
      Db db(path, &key);
      Fill(db, 1024);
    }
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 1024u);
    // The first 16 bytes stay clear. The length is given because the header's last byte is a zero,
    // which a plain C string would lose.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), std::string("SQLite format 3\0", 16));
    EXPECT_FALSE(Contains(bytes, kMarker));
    {
      Db db(path, &key);
      EXPECT_EQ(db.Scalar("PRAGMA integrity_check"), "ok");
      EXPECT_EQ(db.Scalar("SELECT count(*) FROM t WHERE note LIKE 'field-note-%'"), "400");
    }
    {
      Db db(path);
      // rfind at position 0 means "starts with": without a key the query must fail.
      EXPECT_EQ(db.Scalar("SELECT count(*) FROM t").rfind("error", 0), 0u);
    }
    {
      const std::string wrong = key + "x";
      Db db(path, &wrong);
      // Either an error or a damage report will do, as the wrong key may be noticed at different
      // points.
      EXPECT_NE(db.Scalar("PRAGMA integrity_check"), "ok");
    }
  }
}

TEST_F(CodecVfsTest, RollbackRestoresPagesFromAnEncryptedJournal) {
  const std::string key = "aes256:journal";
  const std::string path = home_.File("j.db").string();
  Db db(path, &key);
  Fill(db, 1024);
  // A persistent journal stays on disk to be looked at; a tiny cache makes the update spill
  // changed pages into the database before the rollback.
  ASSERT_EQ(db.Exec("PRAGMA journal_mode=PERSIST; PRAGMA cache_size=4"), SQLITE_OK);
  // Changes every row and deletes 300 of them, so the rollback has to bring back both contents and
  // rows.
  ASSERT_EQ(db.Exec("BEGIN; UPDATE t SET note = 'changed' || id; DELETE FROM t WHERE id > 100;"),
            SQLITE_OK);
  ASSERT_EQ(db.Exec("ROLLBACK"), SQLITE_OK);
  EXPECT_EQ(db.Scalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(db.Scalar("SELECT count(*) FROM t WHERE note LIKE 'field-note-%'"), "400");
  const std::vector<uint8_t> journal = ReadFile(path + "-journal");
  // The size shows that old pages really were saved here. Without it, the missing marker below
  // would prove nothing.
  EXPECT_GT(journal.size(), 4096u);
  EXPECT_FALSE(Contains(journal, kMarker));
  // Keyed files keep a rollback journal: the write-ahead log would bypass the codec.
  EXPECT_EQ(db.Scalar("PRAGMA journal_mode=WAL"), "persist");
}

TEST_F(CodecVfsTest, TransactionCutByAProcessDeathIsRolledBackFromTheEncryptedJournal) {
  const std::string key = "rc4:crash";
  const std::string path = home_.File("crash.db").string();
  {
    Db db(path, &key);
    Fill(db, 4096);
  }
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    vo::SetDatabaseKey(db, key.data(), static_cast<int>(key.size()));
    // No COMMIT follows, and the cache of two pages forces changed pages into the file while the
    // journal holds the old ones.
    sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; UPDATE t SET note = 'lost' || id;", nullptr,
                 nullptr, nullptr);
    // Destructors and exit handlers are skipped, and the connection is never closed, which would
    // have rolled the transaction back in an orderly way.
    _exit(0);  // dies with the transaction open and pages spilled
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Guards the point of the test: with no journal left behind there would be nothing to recover.
  ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
  Db db(path, &key);
  // SQLite rolls back a leftover journal at the first read, so the key must be set by then, which
  // the Db constructor sees to.
  EXPECT_EQ(db.Scalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(db.Scalar("SELECT count(*) FROM t WHERE note LIKE 'field-note-%'"), "400");
}

struct ChunkCase {
  const char* what;
  int32_t page_size;
  int32_t offset;
  size_t length;
  const char* db_type;
  const char16_t* failure;  // the message's end, or none
  // The size of the whole file, including pages written before a failure.
  size_t file_size_after;
};

// A file of two 1024-byte pages already written; each case adds one chunk.
TEST_F(CodecVfsTest, ChunksWithBrokenGeometryAreRefusedAndSayWhy) {
  // Each refusal isolates one rule. With page size 1000 both offset and length are multiples of
  // it, so only the power-of-two rule can object. Offset 3072 leaves a gap after the 2048 bytes
  // present. Of 2560 bytes the two whole pages are kept, 2048 + 2048 = 4096, before the failure is
  // raised.
  const ChunkCase cases[] = {
      {"next pages", 1024, 2048, 2048, "sqlite", nullptr, 4096},
      {"repeat of the first chunk", 1024, 0, 2048, "sqlite", nullptr, 2048},
      {"page size 0", 0, 2048, 2048, "sqlite", u": SInvalid data.", 2048},
      {"page size not a power of two", 1000, 2000, 2000, "sqlite", u": SInvalid data.", 2048},
      {"offset inside a page", 1024, 1000, 2048, "sqlite", u": SInvalid data.", 2048},
      {"beyond the end", 1024, 3072, 1024, "sqlite", u": Seek failure.", 2048},
      {"two and a half pages", 1024, 2048, 2560, "sqlite", u": Failed to write all bytes.", 4096},
      {"clear test type, any geometry", 0, 2048, 100, "test", nullptr, 2148},
  };
  const std::string key = "aes128:k";
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string native = home_.File("chunk.db").string();
    // Widens byte by byte, which is right only for ASCII paths.
    const std::u16string wide(native.begin(), native.end());
    std::vector<uint8_t> data(2048, 0x5a);
    // All cases share one file. The chunk at offset 0 starts it afresh, so a case that left 4096
    // bytes does not disturb the next. The third field, 1 << 20, stays far above the offsets used,
    // unlike in the final-chunk test, where the two are equal.
    vo::DatabaseChunk first{1024, 0, 1 << 20, u"sqlite", wide, data, true, KeyBytes(key)};
    ASSERT_NO_THROW(vo::HandleFileChunk(first));
    std::vector<uint8_t> more(c.length, 0x33);
    const std::u16string type(c.db_type, c.db_type + std::char_traits<char>::length(c.db_type));
    vo::DatabaseChunk chunk{c.page_size, c.offset, 1 << 20, type, wide, more, true, KeyBytes(key)};
    try {
      vo::HandleFileChunk(chunk);
      // Reached only when nothing was thrown, which is right only for cases without a failure
      // text.
      EXPECT_EQ(c.failure, nullptr);
    } catch (const vo::ChunkFailure& failure) {
      ASSERT_NE(c.failure, nullptr) << failure.what();
      EXPECT_EQ(failure.message(), std::u16string(u"ZarnEncrypt: HandleFileChunk") + c.failure);
    }
    const std::vector<uint8_t> bytes = ReadFile(native);
    EXPECT_EQ(bytes.size(), c.file_size_after);
    if (std::string(c.db_type) == "test") {
      // The test type is stored as given, so its bytes can be compared directly.
      EXPECT_TRUE(std::equal(more.begin(), more.end(), bytes.begin() + c.offset));
    }
  }
}

TEST_F(CodecVfsTest, FinalChunkAndNullDataWriteNothing) {
  const std::string native = home_.File("none.db").string();
  const std::u16string wide(native.begin(), native.end());
  const std::string key = "k";
  std::vector<uint8_t> data(1024, 1);
  // The offset equals the third field, 4096, which marks the end: the call succeeds without
  // touching the disk.
  vo::DatabaseChunk done{1024, 4096, 4096, u"sqlite", wide, data, true, KeyBytes(key)};
  EXPECT_NO_THROW(vo::HandleFileChunk(done));
  // The false flag marks the data as null, which is an error and not an empty chunk.
  vo::DatabaseChunk null_chunk{1024, 0, 4096, u"sqlite", wide, {}, false, KeyBytes(key)};
  EXPECT_THROW(vo::HandleFileChunk(null_chunk), vo::ChunkFailure);
  EXPECT_FALSE(std::filesystem::exists(native));
}

TEST_F(CodecVfsTest, EncryptingPageOneRaisesTheChangeCounterInTheCallersPage) {
  std::vector<uint8_t> page(512, 0);
  // Bytes 24 to 27 hold SQLite's big-endian change counter. 0x000001ff is chosen so that adding
  // one carries into the next byte and gives 0x00000200.
  page[24] = 0x00;
  page[25] = 0x00;
  page[26] = 0x01;
  page[27] = 0xff;
  std::vector<uint8_t> out(512);
  // Goes in as the room available in the output and comes back as the bytes written.
  int32_t capacity = 100;
  const std::string key = "k";
  EXPECT_EQ(vo::EncryptDatabasePage(page, out.data(), &capacity, 1, KeyBytes(key)),
            vo::kPageOutputTooSmall);
  capacity = 512;
  EXPECT_EQ(vo::EncryptDatabasePage(page, out.data(), &capacity, 1, KeyBytes(key)),
            vo::kPageEncrypted);
  EXPECT_EQ(capacity, 512);
  // Exactly one step up after two calls, so the refused call left the counter alone.
  EXPECT_EQ(page[26], 0x02);
  EXPECT_EQ(page[27], 0x00);
  // The first 24 bytes of page one are copied in clear; the rest must differ.
  EXPECT_TRUE(std::equal(page.begin(), page.begin() + 24, out.begin()));
  EXPECT_FALSE(std::equal(page.begin() + 24, page.end(), out.begin() + 24));
}

}  // namespace
