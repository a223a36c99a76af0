#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/peers/sync/sync_server.h"
#include "tests/peers/sync/upload_script.h"
#include "tests/support/temp_home.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/sync/exchange/sync_state.h"

namespace zm::sync {

// Hand-made download data: the header and each table's entries, as the server sends them.
// Integers of the entries' own fields are big-endian; the header is little-endian.
class DownloadData {
 public:
  explicit DownloadData(uint64_t rows = 0, uint32_t time_low = 0, uint32_t time_high = 0);
  DownloadData& Bytes(std::initializer_list<int> bytes);
  DownloadData& Raw(const std::string& bytes);
  // t(id, v): insert-or-update of (id, v) (v null when absent), delete, end of table.
  DownloadData& Upsert(int id, const char* v);
  DownloadData& Delete(int id);
  DownloadData& End();
  // doc(id, body long varchar): a row whose body arrives in pieces of `piece` bytes.
  DownloadData& UpsertDoc(int id, const std::string& body, size_t piece);
  const std::string& Text() const { return data_; }

 private:
  std::string data_;
};

// A UTF-8 database with t(id integer primary key, v varchar(10) null) and doc(id integer
// primary key, body long varchar null), synchronizing with the loopback server through the
// synchronization entry.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates (again) the database file `name` and connects to it.
  void MakeDatabase(const std::string& name = "d.zdb");
  // Disconnects, which stops the database cleanly, and connects to it again.
  void Reopen(const std::string& name);
  // One synchronization with the given extra parameters; the SQLCODE.
  int32_t Sync(qv_peers::SyncServer& server, const std::string& more = "") {
    return Sync(server.Port(), more);
  }
  int32_t Sync(uint16_t port, const std::string& more = "");
  // The committed rows of t, and the bodies of doc.
  std::map<int, std::string> Rows();
  std::map<int, std::string> Docs();
  // Any row the download holds in the internal connection's slot.
  bool HeldRows();
  SyncStateRecord LastResult();
  std::string Parameter(size_t n);

  qv_test::TempHome home_;
  SQLCA sqlca_{};
  int32_t slot_ = -1;
  // More database parameters for MakeDatabase.
  std::string db_extra_;
  // The progress observer of every synchronization, and its user data.
  SyncObserver observer_ = nullptr;
  void* observer_data_ = nullptr;
  // The stream of every synchronization, and more parameters for it.
  std::string stream_kind_ = "tcpip";
  std::string stream_extra_;
};

// A server and its script, together.
struct LoopbackSync {
  explicit LoopbackSync(qv_peers::SyncServerOptions options = {})
      : script(std::make_shared<qv_peers::UploadScript>()),
        server([s = script](const qv_peers::SyncRecord& r) { return (*s)(r); }, options) {}
  std::shared_ptr<qv_peers::UploadScript> script;
  qv_peers::SyncServer server;
};

}  // namespace zm::sync
