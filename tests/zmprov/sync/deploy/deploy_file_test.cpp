/*
 * Exercises the deploy file from end to end: a database is packed by CreateDeployFile, optionally
 * encrypted through DeployWriter, then unpacked by DeployDatabase and opened again to compare its
 * rows. The fixture holds the engine lock and one SQLCA for the whole test, and files live under a
 * temporary home. DeployDatabase reports into that SQLCA, while DeployWriter and DeployFileDigest
 * report into an ErrorRecord passed by the caller. A step that follows an expected failure calls
 * Reset first, so that its outcome is not mixed with the earlier status.
 */
#include "zmprov/sync/deploy/deploy_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"
#include "tests/zmprov/sync/deploy/database_files.h"
#include "zmprov/sync/deploy/deploy_writer.h"

namespace zm::sync {
namespace {

using testing::DatabaseFiles;
using testing::Md5Of;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Rows with enough noise that the deploy file stays larger than a few transfer pieces.
std::vector<std::string> FieldRows() {
  // The fixed seed gives the same rows on each call, which the tests rely on when they compare
  // what they read back with a fresh FieldRows().
  std::mt19937 random(7);
  std::vector<std::string> rows;
  rows.reserve(300);
  for (int i = 0; i < 300; ++i) {
    std::string row = "field reading " + std::to_string(i) + " ok ";
    for (int j = 0; j < 40; ++j) row += static_cast<char>('a' + random() % 26);
    rows.push_back(row);
  }
  return rows;
}

std::string Param(const SQLCA& sqlca, size_t n) {
  std::array<char, 80> buffer{};
  GetSqlcaParam(sqlca, n, buffer);
  return buffer.data();
}

class DeployFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
  }
  void TearDown() override { LeaveEngineLock(); }

  std::string PathOf(const std::string& name) const { return home_.File(name).string(); }
  // A fresh status for the next step of a test.
  void Reset() {
    ResetSqlcaStatus(sqlca_);
    // The pending flag lives in the engine context and not in the SQLCA, so clearing the status
    // alone would leave it set.
    engine_context.error_pending = false;
  }

  // A plain deploy file of a new database holding FieldRows().
  std::string PlainDeployFile(std::vector<uint32_t>& ids) {
    // Tests read source.zdb again later as the reference image, so the name is part of what this
    // helper provides.
    const std::string db = PathOf("source.zdb");
    std::optional<std::vector<uint32_t>> made = DatabaseFiles::Create(db, nullptr, FieldRows());
    EXPECT_TRUE(made.has_value()) << sqlca_.sqlcode;
    if (made) ids = *made;
    std::string deploy = PathOf("source.deploy");
    EXPECT_TRUE(CreateDeployFile(db, deploy)) << sqlca_.sqlcode;
    return deploy;
  }

  // The deploy file encrypted under password, written in pieces of the given sizes (cycled).
  std::string Encrypt(const std::string& plain, const char* password, const std::string& name,
                      std::vector<size_t> pieces) {
    const std::string bytes = ReadFileBytes(plain);
    ErrorRecord record;
    std::unique_ptr<DeployWriter> writer =
        DeployWriter::Open(PathOf(name), password, false, false, record);
    EXPECT_NE(writer, nullptr) << record.sqlcode;
    if (writer == nullptr) return {};
    size_t at = 0;
    for (size_t i = 0; at < bytes.size(); ++i) {
      // Pieces are handed over without gaps. Sizes {64, 1, 4095} start at offsets 0, 64 and 65,
      // and the next piece starts at 4160. The first size must be at least 64, because the writer
      // refuses a first piece shorter than the header.
      const size_t n = std::min(pieces[i % pieces.size()], bytes.size() - at);
      EXPECT_TRUE(writer->Write(at, std::as_bytes(std::span(bytes.data() + at, n)), record))
          << record.sqlcode;
      at += n;
    }
    EXPECT_TRUE(writer->Close(true, record)) << record.sqlcode;
    return PathOf(name);
  }

  qv_test::TempHome home_;
  SQLCA sqlca_;
};

TEST_F(DeployFileTest, DeployedDatabaseOpensWithItsKeyAndHidesItsPages) {
  std::vector<uint32_t> ids;
  const std::string deploy = PlainDeployFile(ids);
  const std::string bytes = ReadFileBytes(deploy);
  // The header checks below cut fixed ranges out of the first 64 bytes, and substr throws when its
  // start lies past the end, so a short file stops the test here.
  ASSERT_GE(bytes.size(), 64u);
  EXPECT_EQ(bytes.substr(0, 16), std::string("ZemtrafenDeploy\x1A", 16));
  // The length is given because the text holds zero bytes; without it the string would end after
  // the first byte. Byte 16 is 1 in a plain deploy file and 3 in the encrypted one of the next
  // test.
  EXPECT_EQ(bytes.substr(16, 16), std::string("\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(bytes.substr(48, 16), std::string(kDeployCheckText));
  // The payload is one zlib stream at the default level.
  EXPECT_EQ(bytes.substr(64, 2), "\x78\x9C");

  const std::string keyed = PathOf("keyed.zdb");
  ASSERT_TRUE(DeployDatabase(keyed, "s3cret", deploy)) << sqlca_.sqlcode;
  // Finding the row text in the source proves that the search can succeed, which gives the failed
  // search in the keyed copy its meaning.
  EXPECT_NE(ReadFileBytes(PathOf("source.zdb")).find("field reading 17 ok"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(keyed).find("field reading 17 ok"), std::string::npos);
  EXPECT_EQ(DatabaseFiles::Rows(keyed, "s3cret", ids), FieldRows()) << sqlca_.sqlcode;
  Reset();
  // The password given to DeployDatabase has become the database key, so opening without one must
  // fail.
  EXPECT_FALSE(DatabaseFiles::Rows(keyed, nullptr, ids).has_value());
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid);

  // Without a password the pages stay as packed.
  Reset();
  const std::string plain = PathOf("plain.zdb");
  ASSERT_TRUE(DeployDatabase(plain, nullptr, deploy)) << sqlca_.sqlcode;
  EXPECT_EQ(ReadFileBytes(plain), ReadFileBytes(PathOf("source.zdb")));
}

TEST_F(DeployFileTest, EncryptedDeployFileHasThePlainDigestAndNeedsItsPassword) {
  std::vector<uint32_t> ids;
  const std::string plain = PlainDeployFile(ids);
  const std::string encrypted = Encrypt(plain, "pa55", "enc.deploy", {64, 1, 4095, 17, 3000});
  const std::string bytes = ReadFileBytes(encrypted);
  // The 64-byte header stands outside the block cipher's output; what follows is whole 16-byte
  // blocks, padding included.
  EXPECT_EQ((bytes.size() - 64) % 16, 0u);
  EXPECT_EQ(bytes[16], '\x03');
  EXPECT_NE(bytes.substr(48, 16), std::string(kDeployCheckText));

  std::array<uint8_t, kMd5DigestSize> digest{};
  // With the password, the digest is that of the plain file, header included, although the header
  // bytes on disk differ. Both forms of one deploy file can therefore be compared by digest.
  ASSERT_TRUE(DeployFileDigest(digest, "pa55", encrypted, bytes.size(), nullptr));
  const std::string expected = Md5Of(ReadFileBytes(plain));
  EXPECT_EQ(std::string(digest.begin(), digest.end()), expected);
  ASSERT_TRUE(DeployFileDigest(digest, nullptr, plain, ReadFileBytes(plain).size(), nullptr));
  EXPECT_EQ(std::string(digest.begin(), digest.end()), expected);

  ErrorRecord record;
  EXPECT_FALSE(DeployFileDigest(digest, "wrong", encrypted, bytes.size(), &record));
  EXPECT_EQ(record.Code(), SqlCode::kEncryptionKeyInvalid);
  EXPECT_FALSE(DeployDatabase(PathOf("wrong.zdb"), "wrong", encrypted));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid);

  // The refused deployment above left its error in the SQLCA.
  Reset();
  const std::string db = PathOf("device.zdb");
  ASSERT_TRUE(DeployDatabase(db, "pa55", encrypted)) << sqlca_.sqlcode;
  EXPECT_EQ(DatabaseFiles::Rows(db, "pa55", ids), FieldRows());
}

// Without a password both sides take the default one from the setting at the time of use.
TEST_F(DeployFileTest, DefaultPasswordComesFromItsSetting) {
  std::vector<uint32_t> ids;
  const std::string plain = PlainDeployFile(ids);
  setenv("ZMPROV_DEFAULT_DEPLOY_PWD", "field", 1);
  const std::string encrypted = Encrypt(plain, nullptr, "set.deploy", {4096});
  // Removed before deploying, so that the null password below falls back to another default than
  // the one used for writing. It also keeps the setting from reaching later tests in the process.
  unsetenv("ZMPROV_DEFAULT_DEPLOY_PWD");
  EXPECT_FALSE(DeployDatabase(PathOf("unset.zdb"), nullptr, encrypted));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid);
  Reset();
  ASSERT_TRUE(DeployDatabase(PathOf("named.zdb"), "field", encrypted)) << sqlca_.sqlcode;
  EXPECT_EQ(DatabaseFiles::Rows(PathOf("named.zdb"), "field", ids), FieldRows());

  // The delivered default stands in for an unset setting.
  Reset();
  const std::string delivered = Encrypt(plain, "vorurov", "delivered.deploy", {4096});
  ASSERT_TRUE(DeployDatabase(PathOf("delivered.zdb"), nullptr, delivered)) << sqlca_.sqlcode;
}

TEST_F(DeployFileTest, InterruptedWriterLeavesWholeBlocksAndAppendingFinishesTheSameFile) {
  std::vector<uint32_t> ids;
  const std::string plain = PlainDeployFile(ids);
  const std::string bytes = ReadFileBytes(plain);
  // Makes sure that the 5000 bytes written below are a real part of the file, with more to come.
  ASSERT_GT(bytes.size(), 8000u);
  const std::string whole = ReadFileBytes(Encrypt(plain, nullptr, "whole.deploy", {4096}));

  const std::string path = PathOf("part.deploy");
  ErrorRecord record;
  auto writer = DeployWriter::Open(path, nullptr, false, true, record);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Write(0, std::as_bytes(std::span(bytes.data(), 5000)), record));
  ASSERT_TRUE(writer->Close(false, record));
  const std::string part = ReadFileBytes(path);
  // Of 5000 bytes, 64 are header and 4936 payload. That is 308 whole blocks or 4928 bytes, so the
  // file has 4992 bytes and the last 8 are not in it.
  EXPECT_EQ(part.size(), 64u + (5000 - 64) / 16 * 16);
  // Finds the first differing byte, so a failure prints an offset and not two binary strings. The
  // match also requires that two files written with the same password and content are encrypted
  // alike.
  size_t differs = 0;
  while (differs < part.size() && part[differs] == whole[differs]) ++differs;
  EXPECT_EQ(differs, part.size());

  // The partial file's digest covers exactly its blocks, nothing stripped.
  std::array<uint8_t, kMd5DigestSize> digest{};
  ASSERT_TRUE(
      DeployFileDigest(digest, nullptr, path, part.size(), &record, DeployTail::kInterrupted))
      << record.sqlcode;
  EXPECT_TRUE(std::string(digest.begin(), digest.end()) == Md5Of(bytes.substr(0, part.size())));

  writer = DeployWriter::Open(path, nullptr, true, false, record);
  ASSERT_NE(writer, nullptr) << record.sqlcode;
  // No padding was added when the writer closed unfinished, so the position in the plain data
  // equals the file size, 4992.
  EXPECT_EQ(writer->Written(), part.size());
  // A piece that overlaps what is there is taken from the written position on.
  const size_t from = part.size() - 100;
  ASSERT_TRUE(writer->Write(from, std::as_bytes(std::span(bytes).subspan(from)), record));
  ASSERT_TRUE(writer->Close(true, record));
  EXPECT_TRUE(ReadFileBytes(path) == whole);
}

TEST_F(DeployFileTest, BadFilesPasswordsAndPiecesAreRefused) {
  std::vector<uint32_t> ids;
  const std::string plain = PlainDeployFile(ids);
  std::string bytes = ReadFileBytes(plain);

  std::string magic = bytes;
  // Only the last of the 16 magic bytes changes, so a comparison of the readable name alone would
  // miss it.
  magic[15] = '\x1B';
  WriteFileBytes(PathOf("magic.deploy"), magic);
  EXPECT_FALSE(DeployDatabase(PathOf("m.zdb"), nullptr, PathOf("magic.deploy")));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kExternalKeyFileInvalid);
  EXPECT_EQ(Param(sqlca_, 1), "1");

  // Deploying onto an existing file leaves it alone.
  Reset();
  WriteFileBytes(PathOf("taken.zdb"), "mine");
  EXPECT_FALSE(DeployDatabase(PathOf("taken.zdb"), nullptr, plain));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kFileCannotOpen);
  EXPECT_EQ(ReadFileBytes(PathOf("taken.zdb")), "mine");

  // A payload cut short, and bytes beyond the last page.
  const std::string image = ReadFileBytes(PathOf("source.zdb"));
  Reset();
  // Losing 40 bytes takes the zlib trailer and some compressed data with it, while the header
  // stays whole. The error therefore comes from decompression and not from the header check.
  WriteFileBytes(PathOf("cut.deploy"), bytes.substr(0, bytes.size() - 40));
  EXPECT_FALSE(DeployDatabase(PathOf("cut.zdb"), nullptr, PathOf("cut.deploy")));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kDecompressionFailed);
  Reset();
  WriteFileBytes(PathOf("long.zdb"), image + "tail");
  // Packing accepts the extra four bytes; they are refused only when the pages are walked during
  // deployment.
  ASSERT_TRUE(CreateDeployFile(PathOf("long.zdb"), PathOf("long.deploy")));
  EXPECT_FALSE(DeployDatabase(PathOf("long2.zdb"), nullptr, PathOf("long.deploy")));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kNotADatabase);

  // The deploy file is plain, so these refusals concern the form of the password itself: empty, a
  // space or quote in front, a space at the end, a semicolon or a control character. In the
  // connection text that DatabaseFiles builds, a semicolon separates settings.
  for (const char* password : {"", " a", "\"a", "'a", "a ", "a;b", "a\tb"}) {
    Reset();
    EXPECT_FALSE(DeployDatabase(PathOf("p.zdb"), password, plain)) << password;
    EXPECT_EQ(sqlca_.Code(), SqlCode::kInvalidParameter) << password;
  }

  ErrorRecord record;
  auto writer = DeployWriter::Open(PathOf("w.deploy"), "pw", false, false, record);
  ASSERT_NE(writer, nullptr);
  // One byte less than the 64-byte header.
  EXPECT_FALSE(writer->Write(0, std::as_bytes(std::span(bytes.data(), 63)), record));
  EXPECT_EQ(record.Code(), SqlCode::kBadArgument);
  writer.reset();
  writer = DeployWriter::Open(PathOf("w.deploy"), "pw", false, false, record);
  ASSERT_NE(writer, nullptr);
  // Nothing has been written yet, so starting at 10 would leave a gap of ten bytes.
  EXPECT_FALSE(writer->Write(10, std::as_bytes(std::span(bytes.data(), 100)), record));
  EXPECT_EQ(record.Code(), SqlCode::kBadArgument);
  writer.reset();

  // A whole header and 6 bytes of payload, less than one cipher block. Continuing this file is
  // refused with parameter 2, where the changed magic gave 1.
  WriteFileBytes(PathOf("short.deploy"), bytes.substr(0, 70));
  EXPECT_EQ(DeployWriter::Open(PathOf("short.deploy"), "pw", true, false, record), nullptr);
  EXPECT_EQ(record.Code(), SqlCode::kExternalKeyFileInvalid);
  EXPECT_EQ(std::string(record.params.data()), "2");
}

}  // namespace

}  // namespace zm::sync
