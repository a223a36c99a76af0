#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quorvane/vexa.h"
#include "tests/support/temp_home.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/api/handles/messaging_client_object.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/folders/data_folders.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/stream/kr_stream.h"
#include "vexa/core/text/native_path.h"

namespace {

struct Case {
  const char* what;
  std::u16string left_out;  // a parameter the call lacks, or none
  int32_t cid;
  int32_t result;
  const char* log_line;  // expected in the client log, or none
};

TEST(EncryptDbToFile, MissingChunkParametersAndUnwritableChunksAreReported) {
  const Case cases[] = {
      {"no page size", u"PageSize", 5, VXERR_ParamNotFound,
       "Error in PutDBFile. PageSize param is missing"},
      {"no file data", u"FileData", 5, VXERR_ParamNotFound,
       "Error in PutDBFile. FileData param is missing"},
      {"cid 0", u"", 0, 0, nullptr},
      {"unwritable path", u"", 5, VXERR_StreamWrite, "HandleFileChunk unable to open file"},
  };
  qv_test::TempHome home;
  vo::SetApplicationId(u"App");
  vo::VOInitialize();
  vo::BuildDataFolders();  // built once per process otherwise, in the first test's home
  ASSERT_TRUE(vo::StartClientLog(1024, 4, u"App"));
  const std::string log_file = vo::NativePath(vo::CvexaLog::Get()->path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(log_file, std::ios::trunc).close();
    vo::CvoConnection connection;
    vo::CvoMessagingClientObject holder(&connection);
    vo::CvoParams call;
    const struct {
      const char16_t* name;
      int32_t value;
    } numbers[] = {{u"cid", c.cid}, {u"FileOffset", 0}, {u"FileSize", 4096}, {u"PageSize", 4096}};
    for (const auto& number : numbers) {
      if (c.left_out == number.name) continue;
      vo::CvoParam* p = call.AddParam();
      p->set_name(number.name);
      p->SetInt(number.value);
    }
    vo::CvoParam* type = call.AddParam();
    type->set_name(u"DBType");
    type->SetString(u"sqlite");
    if (c.left_out != u"FileData") {
      vo::CvoParam* data = call.AddParam();
      data->set_name(u"FileData");
      const uint8_t bytes[] = {1, 2, 3, 4};
      data->SetBinary(bytes, sizeof bytes);
    }
    holder.InstallParams(&call);
    EXPECT_EQ(DLL_encryptDBToFile(vo::ToHandle(&holder), u"/nowhere/db", nullptr, 0), c.result);
    holder.InstallParams(nullptr);
    std::ifstream in(log_file);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.log_line != nullptr) {
      EXPECT_NE(log.find(c.log_line), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("PutDBFile"), std::string::npos) << log;
    }
  }
  vo::CvexaLog::Stop();
}

constexpr int kPageSize = 4096;
constexpr int kPagesPerChunk = 3;

std::vector<uint8_t> PlainDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "PRAGMA page_size=4096; CREATE TABLE site(id INTEGER PRIMARY KEY, name);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                         "i < 2000) INSERT INTO site SELECT i, 'pump station ' || i FROM n;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a statement on the file, keyed when a key is given: its first value, or "error".
std::string Query(const std::string& path, const std::string* key, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  if (key != nullptr) {
    EXPECT_EQ(sqlite3_key(db, key->data(), static_cast<int>(key->size())), 0);
  }
  sqlite3_stmt* statement = nullptr;
  std::string out = "error";
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return out;
}

TEST(EncryptDbToFile, DatabaseSentInChunksOpensOnlyWithItsKey) {
  qv_test::TempHome home;
  vo::SetApplicationId(u"App");
  vo::VOInitialize();
  vo::BuildDataFolders();  // built once per process otherwise, in the first test's home
  const std::vector<uint8_t> plain = PlainDatabase(home.File("plain.db").string());
  ASSERT_EQ(plain.size() % kPageSize, 0u);
  const std::string target = home.File("local.db").string();
  const std::u16string wide_target(target.begin(), target.end());
  const std::string key = "aes256:site-key";
  const size_t chunk_bytes = static_cast<size_t>(kPageSize) * kPagesPerChunk;
  std::vector<size_t> offsets;
  for (size_t offset = 0; offset < plain.size(); offset += chunk_bytes) offsets.push_back(offset);
  // The second chunk arrives twice in a row, as after a lost answer; the last call announces
  // the end.
  offsets.insert(offsets.begin() + 2, offsets[1]);
  offsets.push_back(plain.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    SCOPED_TRACE(i);
    const size_t offset = offsets[i];
    const size_t length = std::min(chunk_bytes, plain.size() - offset);
    vo::CvoConnection connection;
    vo::CvoMessagingClientObject holder(&connection);
    vo::CvoParams call;
    const struct {
      const char16_t* name;
      int32_t value;
    } numbers[] = {{u"cid", 9},
                   {u"FileOffset", static_cast<int32_t>(offset)},
                   {u"FileSize", static_cast<int32_t>(plain.size())},
                   {u"PageSize", kPageSize}};
    for (const auto& number : numbers) {
      vo::CvoParam* p = call.AddParam();
      p->set_name(number.name);
      p->SetInt(number.value);
    }
    vo::CvoParam* type = call.AddParam();
    type->set_name(u"DBType");
    type->SetString(u"sqlite");
    vo::CvoParam* data = call.AddParam();
    data->set_name(u"FileData");
    // Chunks come as bytes and as streams.
    if (i % 2 == 0) {
      data->SetBinary(plain.data() + offset, length);
    } else {
      auto stream = std::make_unique<vo::KrMemoryFile>();
      ASSERT_EQ(stream->Write(plain.data() + offset, static_cast<int32_t>(length)),
                static_cast<int32_t>(length));
      data->SetBinaryStream(std::move(stream));
    }
    holder.InstallParams(&call);
    EXPECT_EQ(DLL_encryptDBToFile(vo::ToHandle(&holder), wide_target.c_str(),
                                  reinterpret_cast<const uint8_t*>(key.data()),
                                  static_cast<int32_t>(key.size())),
              0);
    holder.InstallParams(nullptr);
  }
  EXPECT_EQ(std::filesystem::file_size(target), plain.size());
  // The field data is the device user's alone, whatever the process's umask.
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(Query(target, &key, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Query(target, &key, "SELECT name FROM site WHERE id = 1234"), "pump station 1234");
  EXPECT_EQ(Query(target, nullptr, "SELECT count(*) FROM site"), "error");
  const std::string other = "aes256:other";
  EXPECT_EQ(Query(target, &other, "SELECT count(*) FROM site"), "error");
}

}  // namespace
