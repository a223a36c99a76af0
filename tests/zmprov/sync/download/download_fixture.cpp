/*
 * Builds the database and the download bytes for the synchronization tests, runs the
 * synchronization and reads back what it left. SetUp makes the runtime ready and creates the
 * tables t and doc; Sync then puts the connection text together and calls the synchronization
 * entry. The readers go to the row directories directly instead of through SQL, each holding the
 * engine lock for its own duration. DownloadData appends bytes in call order and checks nothing,
 * so a test can make malformed data as easily as good data.
 */
#include "tests/zmprov/sync/download/download_fixture.h"

#include <array>

#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/users/users.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/longvalue/long_value_chain.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/engine/value/row_buffer.h"
#include "zmprov/sync/entry/sync_entry.h"

namespace zm::sync {
namespace {

// Writes the low n bytes, least significant first: 1234 in 4 bytes becomes D2 04 00 00. Higher
// bytes are dropped.
void PutLittle(std::string& out, uint64_t value, size_t n) {
  for (size_t i = 0; i < n; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutBig(std::string& out, uint64_t value, size_t n) {
  // Testing before the decrement lets the unsigned index run from n - 1 down to 0 without
  // wrapping. 3000 in 2 bytes becomes 0B B8.
  for (size_t i = n; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

ColumnDefinition Column(const char* name, SqlType type, uint16_t width, bool nullable, bool key) {
  ColumnDefinition c;
  c.name = name;
  c.width = width;
  // Nullability and key membership are bits in the same byte as the type code.
  c.type_byte = static_cast<uint8_t>(TypeCode(type) | (nullable ? kColumnNullableBit : 0) |
                                     (key ? kColumnPrimaryKeyBit : 0));
  return c;
}

std::unique_ptr<TableDefinition> Table(const char* name, const char* second, SqlType type,
                                       uint16_t width) {
  auto t = std::make_unique<TableDefinition>();
  t->name = name;
  t->columns.push_back(Column("id", SqlType::kInteger, 0, false, true));
  t->columns.push_back(Column(second, type, width, true, false));
  t->columns[0].id = 1;
  t->columns[1].id = 2;
  IndexDefinition primary;
  primary.name = "primary";
  primary.flags = kIndexUnique;
  // Key columns are given by position, so 0 means id, although that column's own id is 1.
  primary.key_columns = {0};
  primary.hash_size = 4;
  primary.id = 1;
  t->indexes.push_back(std::move(primary));
  return t;
}

// The flag for a null v in the byte after the operation. The id's sign has another bit in that
// byte, left clear here because the ids are positive.
constexpr uint8_t kNullSecondColumn = 0x02;

// What another connection sees: committed current rows, and the old images of rows that a
// download in progress replaced or deleted (its own new rows are not committed).
bool VisibleToOthers(uint16_t word) {
  const uint8_t slot = SlotOfWord(word);
  const uint16_t state = StateOfWord(word);
  if (slot == kNoSlot) return ChangeField(state) == kChangeCurrent;
  // When a download replaces 'b' with 'z', the old image is no longer current but was committed,
  // so it is still seen. The insert test hides a row that the download itself added and then
  // replaced. Rows in any other connection's slot are not seen.
  return slot == kInternalSlot && InsertField(state) != kInsertUncommitted &&
         ChangeField(state) != kChangeCurrent;
}

}  // namespace

// Writes a 20-byte header, a length that the tests rely on when they cut it off. The row count is
// the caller's and is not derived from the entries added later.
DownloadData::DownloadData(uint64_t rows, uint32_t time_low, uint32_t time_high) {
  PutLittle(data_, time_low, 4);
  PutLittle(data_, time_high, 4);
  PutLittle(data_, 64, 4);
  PutLittle(data_, rows, 8);
}

DownloadData& DownloadData::Bytes(std::initializer_list<int> bytes) {
  for (int b : bytes) data_ += static_cast<char>(b);
  return *this;
}

DownloadData& DownloadData::Raw(const std::string& bytes) {
  data_ += bytes;
  return *this;
}

// Upsert(2, "z") gives 01 00 02 01 'z' and Upsert(4, nullptr) gives 01 02 04, with no length after
// a null. The id takes a single byte of a seven-bit encoding, so it must lie between 0 and 127.
DownloadData& DownloadData::Upsert(int id, const char* v) {
  data_ += '\x01';
  data_ += v == nullptr ? static_cast<char>(kNullSecondColumn) : '\0';
  data_ += static_cast<char>(id);
  if (v != nullptr) {
    data_ += static_cast<char>(std::string(v).size());
    data_ += v;
  }
  return *this;
}

// Carries the key only: Delete(3) gives 02 00 03.
DownloadData& DownloadData::Delete(int id) {
  data_ += '\x02';
  data_ += '\0';
  data_ += static_cast<char>(id);
  return *this;
}

DownloadData& DownloadData::End() {
  // The zero stands where the next operation byte would be, and so ends the table.
  data_ += '\0';
  return *this;
}

DownloadData& DownloadData::UpsertDoc(int id, const std::string& body, size_t piece) {
  data_ += '\x01';
  data_ += '\0';
  data_ += static_cast<char>(id);
  // Each piece has its length in two bytes before it, so piece must be between 1 and 65535; with 0
  // the loop would not advance.
  for (size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    PutBig(data_, part.size(), 2);
    data_ += part;
  }
  // A zero length ends the value, and is all that is written for an empty body.
  PutBig(data_, 0, 2);
  return *this;
}

void DownloadTest::SetUp() {
  runtime::InstallUserHooks();
  ASSERT_TRUE(runtime::AttachSqlca(sqlca_));
  {
    // The lock is released at the end of this block because MakeDatabase takes it again.
    EngineLockGuard lock(sqlca_);
    EnableSynchronization();
  }
  MakeDatabase();
}

void DownloadTest::TearDown() {
  // The slot is disconnected while the SQLCA is still attached. It stays negative if no database
  // was created.
  if (slot_ >= 0) runtime::RuntimeDisconnectSlot(sqlca_, static_cast<uint8_t>(slot_));
  runtime::DetachSqlca(sqlca_);
  runtime::RemoveUserHooks();
}

void DownloadTest::MakeDatabase(const std::string& name) {
  // Lets go of the database from SetUp or an earlier call, so a test can switch to a fresh file.
  if (slot_ >= 0) runtime::RuntimeDisconnectSlot(sqlca_, static_cast<uint8_t>(slot_));
  const std::string parameters =
      "DBF=" + home_.File(name).string() + ";utf8_encoding=1" + db_extra_;
  slot_ = runtime::RuntimeCreateDatabase(sqlca_, parameters.c_str(), nullptr);
  ASSERT_GE(slot_, 0) << sqlca_.sqlcode;
  EngineLockGuard lock(sqlca_);
  DatabaseObject& db = *CurrentDatabase();
  // t comes before doc, the same order in which the downloads list their entries.
  ASSERT_TRUE(db.CreateTable(Table("t", "v", SqlType::kVarchar, 10))) << sqlca_.sqlcode;
  ASSERT_TRUE(db.CreateTable(Table("doc", "body", SqlType::kLongVarchar, 32767))) << sqlca_.sqlcode;
}

void DownloadTest::Reopen(const std::string& name) {
  runtime::RuntimeDisconnectSlot(sqlca_, static_cast<uint8_t>(slot_));
  const std::string parameters = "DBF=" + home_.File(name).string() + ";UID=txt;PWD=kqz";
  slot_ = runtime::RuntimeConnect(sqlca_, parameters.c_str(), nullptr, nullptr, nullptr);
  ASSERT_GE(slot_, 0) << sqlca_.sqlcode;
}

int32_t DownloadTest::Sync(uint16_t port, const std::string& more) {
  // stream_extra_ lands inside the braces after another option, so it must begin with a semicolon;
  // more goes outside them, after one already written.
  const std::string text = "TidewireUid=u;TidewirePwd=pw;ScriptVersion=v1;Stream=" + stream_kind_ +
                           "{host=localhost;port=" + std::to_string(port) + ";timeout=20" +
                           stream_extra_ + "};" + more;
  EngineLockGuard lock(sqlca_);
  SynchronizeWithParms(nullptr, text.c_str(), -1, observer_, observer_data_);
  return sqlca_.sqlcode;
}

std::map<int, std::string> DownloadTest::Rows() {
  std::map<int, std::string> rows;
  EngineLockGuard lock(sqlca_);
  TableDefinition& t = *CurrentDatabase()->Table(CurrentDatabase()->LookupTableId("t"));
  RowDirectory directory = t.Directory();
  std::vector<uint32_t> ids;
  // The walk only gathers row ids, and the rows are fetched once it is over.
  ForEachDirectoryEntry(directory, false, [&](const RowEntry& e) {
    if (VisibleToOthers(e.word)) ids.push_back(e.row);
    return true;
  });
  for (uint32_t id : ids) {
    RowBuffer row(t.layout);
    // A row that cannot be fetched is left out and so shows up as missing in the test's
    // comparison.
    if (!t.FetchRow(id, row, t.layout.columns.size())) continue;
    rows[row.Column(0).GetInt()] = row.IsColumnNull(1) ? "<null>" : row.Column(1).NewText();
  }
  return rows;
}

std::map<int, std::string> DownloadTest::Docs() {
  std::map<int, std::string> docs;
  EngineLockGuard lock(sqlca_);
  DatabaseObject& db = *CurrentDatabase();
  TableDefinition& t = *db.Table(db.LookupTableId("doc"));
  RowDirectory directory = t.Directory();
  std::vector<uint32_t> ids;
  ForEachDirectoryEntry(directory, false, [&](const RowEntry& e) {
    if (VisibleToOthers(e.word)) ids.push_back(e.row);
    return true;
  });
  for (uint32_t id : ids) {
    RowBuffer row(t.layout);
    if (!t.FetchRow(id, row, t.layout.columns.size())) continue;
    // A null body stays empty text here, so Docs gives the same result for null and for an empty
    // value.
    std::string body;
    if (!row.IsColumnNull(1)) {
      LongValueChain chain(db.Storage());
      if (chain.OpenOn(row.ColumnAddress(1))) {
        std::array<uint8_t, 4096> piece{};
        // Reads up to 4096 bytes at a time until nothing is left, so a body of 10000 bytes takes
        // at least three reads.
        while (const size_t n = chain.Read(piece.data(), piece.size())) {
          body.append(reinterpret_cast<const char*>(piece.data()), n);
        }
      }
    }
    docs[row.Column(0).GetInt()] = body;
  }
  return docs;
}

bool DownloadTest::HeldRows() {
  EngineLockGuard lock(sqlca_);
  bool held = false;
  for (auto& table : CurrentDatabase()->tables) {
    RowDirectory directory = table->Directory();
    ForEachDirectoryEntry(directory, false, [&](const RowEntry& e) {
      // Looks through all tables for rows still in the internal slot; after a download that was
      // applied or undone there should be none.
      held = held || SlotOfWord(e.word) == kInternalSlot;
      return true;
    });
  }
  return held;
}

SyncStateRecord DownloadTest::LastResult() {
  SyncStateRecord record;
  EngineLockGuard lock(sqlca_);
  ReadSyncState(*CurrentDatabase(), record);
  return record;
}

std::string DownloadTest::Parameter(size_t n) {
  // Zero-filled, so the text ends properly and a parameter that writes nothing reads as empty.
  std::array<char, 128> buffer{};
  GetSqlcaParam(sqlca_, n, buffer);
  return buffer.data();
}

}  // namespace zm::sync
