// Feeds arbitrary bytes to a synchronization as the download data that a server sent, through
// the loopback server over TCP, into a database with t(id integer primary key, v varchar(10)
// null) and doc(id integer primary key, body long varchar null). The first byte picks the
// request's options (a kept partial download, the smallest read buffer); the rest is the payload
// of the download record. Whatever the bytes, a download is applied whole or not at all: a
// failed one leaves no row held by the internal connection unless it was kept, and a kept one is
// undone by the next request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/fuzz/scratch_folder.h"
#include "tests/peers/sync/sync_server.h"
#include "tests/peers/sync/upload_script.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/api/runtime/users/users.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/rows/row_directory.h"
#include "zmprov/engine/rows/row_state.h"
#include "zmprov/sync/entry/sync_entry.h"

namespace {

constexpr uint8_t kKeepPartialBit = 1;
constexpr uint8_t kSmallBufferBit = 2;
constexpr size_t kInputsPerServer = 256;
// Memory-backed when the system has it: every input commits durably.
constexpr const char* kMemoryFolder = "/dev/shm";

zm::ColumnDefinition Column(const char* name, zm::SqlType type, uint16_t width, bool nullable,
                            bool key) {
  zm::ColumnDefinition c;
  c.name = name;
  c.width = width;
  c.type_byte = static_cast<uint8_t>(zm::TypeCode(type) | (nullable ? zm::kColumnNullableBit : 0) |
                                     (key ? zm::kColumnPrimaryKeyBit : 0));
  return c;
}

std::unique_ptr<zm::TableDefinition> Table(const char* name, const char* second, zm::SqlType type,
                                           uint16_t width) {
  auto t = std::make_unique<zm::TableDefinition>();
  t->name = name;
  t->columns.push_back(Column("id", zm::SqlType::kInteger, 0, false, true));
  t->columns.push_back(Column(second, type, width, true, false));
  t->columns[0].id = 1;
  t->columns[1].id = 2;
  zm::IndexDefinition primary;
  primary.name = "primary";
  primary.flags = zm::kIndexUnique;
  primary.key_columns = {0};
  primary.hash_size = 4;
  primary.id = 1;
  t->indexes.push_back(std::move(primary));
  return t;
}

struct Harness {
  zm::SQLCA sqlca{};
  std::shared_ptr<qv_peers::UploadScript> script = std::make_shared<qv_peers::UploadScript>();
  std::unique_ptr<qv_peers::SyncServer> server;

  Harness() {
    static const qv_fuzz::ScratchFolder scratch("fuzz_download_",
                                                std::filesystem::is_directory(kMemoryFolder)
                                                    ? std::filesystem::path(kMemoryFolder)
                                                    : std::filesystem::temp_directory_path());
    const std::string folder = scratch.path().string();
    setenv("QUORVANE_HOME", folder.c_str(), 1);
    zm::runtime::InstallUserHooks();
    if (!zm::runtime::AttachSqlca(sqlca)) std::abort();
    {
      zm::EngineLockGuard lock(sqlca);
      zm::sync::EnableSynchronization();
    }
    const std::string parameters = std::string("DBF=") + folder + "/d.zdb;utf8_encoding=1";
    if (zm::runtime::RuntimeCreateDatabase(sqlca, parameters.c_str(), nullptr) < 0) std::abort();
    zm::EngineLockGuard lock(sqlca);
    zm::DatabaseObject& db = *zm::CurrentDatabase();
    if (!db.CreateTable(Table("t", "v", zm::SqlType::kVarchar, 10)) ||
        !db.CreateTable(Table("doc", "body", zm::SqlType::kLongVarchar, 32767))) {
      std::abort();
    }
    NewServer();
  }

  void NewServer() {
    server.reset();
    script = std::make_shared<qv_peers::UploadScript>();
    script->knows_every_schema = true;
    server = std::make_unique<qv_peers::SyncServer>(
        [s = script](const qv_peers::SyncRecord& r) { return (*s)(r); });
  }

  void Sync(const std::string& more, const std::string& stream = "") {
    const std::string text =
        "TidewireUid=u;TidewirePwd=pw;ScriptVersion=v1;Stream=tcpip{host=localhost;port=" +
        std::to_string(server->Port()) + ";timeout=20" + stream + "};" + more;
    zm::EngineLockGuard lock(sqlca);
    zm::sync::SynchronizeWithParms(nullptr, text.c_str(), -1, nullptr, nullptr);
  }

  bool HeldRows() {
    zm::EngineLockGuard lock(sqlca);
    bool held = false;
    for (auto& table : zm::CurrentDatabase()->tables) {
      zm::RowDirectory directory = table->Directory();
      zm::ForEachDirectoryEntry(directory, false, [&](const zm::RowEntry& e) {
        held = held || zm::SlotOfWord(e.word) == zm::kInternalSlot;
        return true;
      });
    }
    return held;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  // The server logs every record it receives; a fresh one now and then keeps memory flat.
  static size_t inputs = 0;
  if (++inputs % kInputsPerServer == 0) harness.NewServer();
  if (size == 0) return 0;
  const uint8_t options = data[0];
  const std::string more = (options & kKeepPartialBit) != 0 ? "KeepPartialDownload=ON" : "";
  const std::string stream = (options & kSmallBufferBit) != 0 ? ";read_buffer_size=1" : "";
  harness.script->QueueDownload(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  harness.Sync(more, stream);
  const int32_t code = harness.sqlca.sqlcode;
  // A download that failed and was not kept holds nothing; a kept one goes with the next request.
  if (code < 0 && (options & kKeepPartialBit) == 0 && harness.HeldRows()) std::abort();
  if ((options & kKeepPartialBit) != 0) {
    harness.Sync("");
    if (harness.HeldRows()) std::abort();
  }
  return 0;
}
