#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vo {

// Results of the request store's operations. Any other non-zero value is an SQLite result code.
enum RequestStoreResult : int32_t {
  kStoreOk = 0,
  kStoreFailed = -1,  // the store's own failure: open, prepare, bind or step
  kStoreNoRow = -3,
  kStoreOutOfMemory = -500,
};

// The schema version that the store creates and upgrades to.
inline constexpr int32_t kRequestStoreSchemaVersion = 22;
inline constexpr char16_t kRequestStoreFileName[] = u"vo_messaging.db";
inline constexpr char16_t kRequestStoreLockFileName[] = u"db.lock";

// A queued call as stored: the request id (-1 before the store assigns one), the names, the
// serialised parameter list (every kind) and how often it was retried.
struct VexaRequestRecord {
  int32_t request_id = -1;
  std::u16string object_name;
  std::u16string method_name;
  int32_t param_count = 0;
  int32_t retry_counter = 0;
  std::u16string response_name;
  std::vector<uint8_t> data;
  int32_t timeout = 0;  // seconds; 0 means the client queue's default
};

// The stored result of a call that the server made on the device: the serialised result
// parameters (kinds 0, 2 and 5) under the server's request id.
struct VexaResponseRecord {
  int32_t request_id = 0;
  int32_t param_count = 0;
  std::vector<uint8_t> data;
};

// The durable half of the client object: one SQLite file in the data folder with the calls that
// the application queued (sent by the client queue in ascending id order) and the results that
// the server queue owes the server. A call that an insert accepted is on disk when it returns
// (each commit syncs the file and its folder), so neither a killed process nor a power cut
// loses it.
//
// The database opens at the first operation: the schema is created or upgraded in one
// transaction, and the tables of the old table-file store are moved in. An opening that fails
// for a passing reason (a busy file, a full disk, another process upgrading) leaves the file as
// it is and is tried again at the next operation; only a corrupt file or one whose schema
// rejects the upgrade is re-created. Files have mode 0600 and deleted rows are overwritten,
// because queued change sets may hold passwords.
//
// Every operation takes the store's lock, so the two queue threads and the application's
// threads may share one store. Operations return a RequestStoreResult or an SQLite code.
class CvexaRequestStore {
 public:
  // In the core's data folder (GetDataFolder at construction), or in the given one. A stale
  // lock file that no process holds is removed.
  CvexaRequestStore();
  explicit CvexaRequestStore(std::u16string data_folder);
  ~CvexaRequestStore();
  CvexaRequestStore(const CvexaRequestStore&) = delete;
  CvexaRequestStore& operator=(const CvexaRequestStore&) = delete;

  // The oldest queued call; kStoreNoRow when none is stored.
  int32_t ReadNextVEXARequest(VexaRequestRecord* out);
  // Stores a call under its request id when that is 1 or more, else under a new one.
  int32_t InsertVEXARequest(const VexaRequestRecord& record, int32_t* request_id);
  // kStoreNoRow for an unknown id.
  int32_t IncrementRetryCounterForVEXARequest(int32_t request_id);
  // kStoreOk also when no row matched.
  int32_t DeleteVEXARequest(int32_t request_id);

  bool IsVEXAResponseInDB(int32_t request_id);
  int32_t ReadVEXAResponseParamCountFromDB(int32_t request_id, int32_t* count);
  int32_t ReadVEXAResponseFromDB(int32_t request_id, VexaResponseRecord* out);
  int32_t AddVEXAResponseToDB(const VexaResponseRecord& record);
  int32_t DeleteAllVEXAResponsesFromDB();

  // The stored schema version: 1 when the version table is missing, -1 when it has no row or
  // cannot be read.
  int32_t GetDbVersion();
  int32_t SetDbVersion();

  int32_t OpenVEXARequestDb();
  void CloseDb();

  const std::u16string& data_folder() const { return data_folder_; }
  std::u16string DatabasePath() const;
  std::u16string LockFilePath() const;

 private:
  struct Statements;
  enum class OpenOutcome { kOpen, kRetryLater, kRecreate };

  OpenOutcome OpenOnce(bool existed);
  OpenOutcome UpgradeSchema(bool existed);
  void MigrateOldFormat();
  void CopyOldFormatRequests();
  void CopyOldFormatResponses();
  // The stored call of an id; kStoreNoRow when there is none.
  int32_t ReadVEXARequest(int32_t request_id, VexaRequestRecord* out);
  sqlite3_stmt* Prepare(sqlite3_stmt** slot, const char* sql, const char* operation);
  void FinishFailed(sqlite3_stmt** slot);
  void LogFailure(const char* operation, const char* step, int32_t code);

  std::recursive_mutex lock_;
  std::u16string data_folder_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;
  bool open_failed_ = false;
};

}  // namespace vo
