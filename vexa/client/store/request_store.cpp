#include "vexa/client/store/request_store.h"

#include <sqlite3.h>

#include <array>
#include <string>

#include "platform/file/block_file.h"
#include "platform/file/path_change.h"
#include "platform/file/path_status.h"
#include "platform/home.h"
#include "platform/path.h"
#include "vexa/client/store/store_log.h"
#include "vexa/core/store/folders.h"

namespace vo {
namespace {

constexpr int kMaxOpenAttempts = 4;
constexpr char kLockFileContent[] = "1";

struct UpgradeStep {
  int32_t version;
  const char* sql;
};

// A database at version V runs every step above V, in this order.
constexpr std::array<UpgradeStep, 7> kUpgradeTable = {{
    {2,
     "CREATE TABLE systemsetup (DbVersion INTEGER, PinCode TEXT, NeedsRefresh INTEGER, NeedsWipe "
     "INTEGER)"},
    {2, "INSERT INTO systemsetup VALUES (1, '', 0, 0)"},
    {17,
     "CREATE TABLE vexarequests(VEXARequestId INTEGER PRIMARY KEY AUTOINCREMENT, Version INTEGER, "
     "Timeout INTEGER, ObjectName TEXT, MethodName TEXT, ParamCount INTEGER, RetryCounter "
     "INTEGER, Response TEXT, ReqData BLOB)"},
    {17, "CREATE INDEX VEXARequestIdIndex ON vexarequests (VEXARequestId)"},
    {18,
     "CREATE TABLE vexaresponses(VEXAResponseId INTEGER PRIMARY KEY AUTOINCREMENT, Version "
     "INTEGER, VEXAReqIdForResp INTEGER, ParamCount INTEGER, RespData BLOB)"},
    {18, "CREATE INDEX VEXAResponseIdIndex ON vexaresponses (VEXAResponseId)"},
    {18, "CREATE INDEX VEXAReqIdForRespIndex ON vexaresponses (VEXAReqIdForResp)"},
}};

constexpr char kReadNextSql[] = "SELECT * FROM vexarequests ORDER BY VEXARequestId ASC LIMIT 1";
constexpr char kInsertSql[] =
    "INSERT INTO vexarequests(Version, Timeout, ObjectName, MethodName, ParamCount, "
    "RetryCounter, Response, ReqData, VEXARequestId ) values(?, ?, ?, ?, ?, ?, ?, ?,?)";
constexpr char kReadByIdSql[] = "SELECT * FROM vexarequests WHERE VEXARequestId = ?";
constexpr char kRetrySql[] =
    "UPDATE vexarequests SET Version=(Version + 1), RetryCounter=(RetryCounter + 1) WHERE "
    "VEXARequestId = ?";
constexpr char kDeleteSql[] = "DELETE FROM vexarequests WHERE VEXARequestId = ?";
constexpr char kResponseCountSql[] =
    "SELECT ParamCount FROM vexaresponses WHERE VEXAReqIdForResp = ?";
constexpr char kResponseReadSql[] = "SELECT * FROM vexaresponses WHERE VEXAReqIdForResp = ?";
constexpr char kResponseInsertSql[] =
    "INSERT INTO vexaresponses(Version, VEXAReqIdForResp, ParamCount, RespData) values(?, ?, ?, "
    "?)";
constexpr char kDeleteAllSql[] = "DELETE FROM vexaresponses\r\n";
constexpr char kVersionSql[] = "SELECT DbVersion FROM systemsetup";
constexpr char kSetVersionSql[] = "UPDATE systemsetup SET DbVersion = ? ";
constexpr char kVersionTableSql[] =
    "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='systemsetup'";

// Columns of "SELECT *" of the two tables.
enum RequestColumn : int {
  kReqId = 0,
  kReqTimeout = 2,
  kReqObject = 3,
  kReqMethod = 4,
  kReqParamCount = 5,
  kReqRetry = 6,
  kReqResponse = 7,
  kReqData = 8,
};
enum ResponseColumn : int { kRespRequestId = 2, kRespParamCount = 3, kRespData = 4 };

constexpr int32_t kRecordVersion = 1;
constexpr int32_t kVersionBeforeTable = 1;

// An extended result code keeps its primary code in the low byte.
int PrimaryResult(int rc) {
  constexpr int kPrimaryResultMask = 0xFF;
  return rc & kPrimaryResultMask;
}

// A failure that a later attempt may not meet again: the file stays.
bool IsCorruption(int rc) {
  const int primary = PrimaryResult(rc);
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string NarrowPath(const std::u16string& path) { return platform::NativePath(path).string(); }

std::u16string Text16(sqlite3_stmt* statement, int column) {
  const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
  if (text == nullptr) return {};
  const auto bytes = static_cast<size_t>(sqlite3_column_bytes16(statement, column));
  return std::u16string(text, bytes / sizeof(char16_t));
}

std::vector<uint8_t> Blob(sqlite3_stmt* statement, int column) {
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
  const int size = sqlite3_column_bytes(statement, column);
  if (data == nullptr || size <= 0) return {};
  return std::vector<uint8_t>(data, data + size);
}

int BindText(sqlite3_stmt* statement, int index, const std::u16string& text) {
  return sqlite3_bind_text16(statement, index, text.c_str(),
                             static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

int BindBlob(sqlite3_stmt* statement, int index, const std::vector<uint8_t>& data) {
  if (data.empty()) return sqlite3_bind_null(statement, index);
  return sqlite3_bind_blob(statement, index, data.data(), static_cast<int>(data.size()),
                           SQLITE_STATIC);
}

void ReadRequestRow(sqlite3_stmt* statement, VexaRequestRecord* out) {
  VexaRequestRecord record;
  record.request_id = sqlite3_column_int(statement, kReqId);
  record.timeout = sqlite3_column_int(statement, kReqTimeout);
  record.object_name = Text16(statement, kReqObject);
  record.method_name = Text16(statement, kReqMethod);
  record.param_count = sqlite3_column_int(statement, kReqParamCount);
  record.retry_counter = sqlite3_column_int(statement, kReqRetry);
  record.response_name = Text16(statement, kReqResponse);
  record.data = Blob(statement, kReqData);
  *out = std::move(record);
}

bool FileExists(const std::u16string& path) {
  return platform::PathExists(platform::NativePath(path));
}

bool RemoveFile(const std::u16string& path) {
  platform::RemovePath(platform::NativePath(path));
  return !FileExists(path);
}

// The lock file, held exclusively while an upgrade runs: a file that nobody holds is a stale
// one (left by a crash) and is taken over; one that another process holds makes this upgrade
// wait for a later attempt.
class LockFile {
 public:
  enum class Outcome { kHeld, kBusy, kFailed };

  Outcome Acquire(const std::u16string& path) {
    path_ = NarrowPath(path);
    const platform::FileResult opened =
        platform::LocalFileSystem().Open(path_, platform::OpenMode::kOpenAlways, file_);
    if (opened.error == platform::SystemError::kSharingViolation) return Outcome::kBusy;
    if (!opened.ok()) return Outcome::kFailed;
    const auto* bytes = reinterpret_cast<const std::byte*>(kLockFileContent);
    if (!file_->WriteAt(0, std::span(bytes, 1)).ok() || !file_->Flush().ok()) {
      Release();
      return Outcome::kFailed;
    }
    return Outcome::kHeld;
  }
  void Release() {
    if (file_ == nullptr) return;
    file_.reset();
    platform::LocalFileSystem().Delete(path_);
  }
  ~LockFile() { Release(); }

 private:
  std::string path_;
  std::unique_ptr<platform::BlockFile> file_;
};

// Writes the lock file that marks a store that cannot be opened, unless it is there.
void MarkOpenFailed(const std::u16string& path) {
  std::unique_ptr<platform::BlockFile> file;
  if (!platform::LocalFileSystem()
           .Open(NarrowPath(path), platform::OpenMode::kOpenAlways, file)
           .ok()) {
    return;
  }
  const auto* bytes = reinterpret_cast<const std::byte*>(kLockFileContent);
  file->WriteAt(0, std::span(bytes, 1));
  file->Flush();
}

}  // namespace

struct CvexaRequestStore::Statements {
  sqlite3_stmt* read_next = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* retry = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* response_exists = nullptr;
  sqlite3_stmt* response_count = nullptr;
  sqlite3_stmt* response_read = nullptr;
  sqlite3_stmt* response_insert = nullptr;
  sqlite3_stmt* delete_all = nullptr;

  void FinalizeAll() {
    for (sqlite3_stmt** slot : {&read_next, &insert, &retry, &remove, &response_exists,
                                &response_count, &response_read, &response_insert, &delete_all}) {
      sqlite3_finalize(*slot);
      *slot = nullptr;
    }
  }
};

CvexaRequestStore::CvexaRequestStore() : CvexaRequestStore(GetDataFolder()) {}

CvexaRequestStore::CvexaRequestStore(std::u16string data_folder)
    : data_folder_(std::move(data_folder)), statements_(std::make_unique<Statements>()) {
  while (!data_folder_.empty() && (data_folder_.back() == u'/' || data_folder_.back() == u'\\')) {
    data_folder_.pop_back();
  }
  // A lock file that no process holds was left by a crash or by a store that gave up.
  LockFile stale;
  if (FileExists(LockFilePath()) && stale.Acquire(LockFilePath()) == LockFile::Outcome::kHeld) {
    stale.Release();
  }
}

CvexaRequestStore::~CvexaRequestStore() { CloseDb(); }

std::u16string CvexaRequestStore::DatabasePath() const {
  return data_folder_ + u"/" + kRequestStoreFileName;
}

std::u16string CvexaRequestStore::LockFilePath() const {
  return data_folder_ + u"/" + kRequestStoreLockFileName;
}

void CvexaRequestStore::CloseDb() {
  std::lock_guard guard(lock_);
  if (db_ == nullptr) return;
  StoreLog(u"CloseDb");
  statements_->FinalizeAll();
  sqlite3_close(db_);
  db_ = nullptr;
}

void CvexaRequestStore::LogFailure(const char* operation, const char* step, int32_t code) {
  StoreLogError(u"%S failed at %S (SQLite %d): %S", operation, step, code,
                db_ != nullptr ? sqlite3_errmsg(db_) : "no database");
}

int32_t CvexaRequestStore::OpenVEXARequestDb() {
  std::lock_guard guard(lock_);
  if (db_ != nullptr) return kStoreOk;
  if (open_failed_) return kStoreFailed;
  const std::u16string path = DatabasePath();
  bool existed = FileExists(path);
  StoreLogTrace(u"pimdb: opening %s, ver=%S", path.c_str(), sqlite3_libversion());
  for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
    switch (OpenOnce(existed)) {
      case OpenOutcome::kOpen:
        StoreLogTrace(u"Successfully opened email database.");
        MigrateOldFormat();
        return kStoreOk;
      case OpenOutcome::kRetryLater:
        CloseDb();
        return kStoreFailed;
      case OpenOutcome::kRecreate:
        CloseDb();
        StoreLogError(u"Upgrade failed. Re-creating the database.");
        RemoveFile(path + u"-journal");
        RemoveFile(path);
        existed = false;
        break;
    }
  }
  MarkOpenFailed(LockFilePath());
  open_failed_ = true;
  StoreLogError(u"Unable to open database: failure to update the schema.");
  return kStoreFailed;
}

CvexaRequestStore::OpenOutcome CvexaRequestStore::OpenOnce(bool existed) {
  const std::u16string path = DatabasePath();
  if (platform::CreatePrivateFolders(platform::NativePath(data_folder_)) !=
      platform::SystemError::kSuccess) {
    StoreLogError(u"pimdb: failed to create the data folder %s", data_folder_.c_str());
    return OpenOutcome::kRetryLater;
  }
  if (!existed) {
    // SQLite gives its files the mode of the database file (also journals): make it private.
    std::unique_ptr<platform::BlockFile> file;
    platform::LocalFileSystem().Open(NarrowPath(path), platform::OpenMode::kOpenAlways, file);
  }
  const int opened = sqlite3_open_v2(NarrowPath(path).c_str(), &db_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (opened != SQLITE_OK) {
    StoreLogError(u"pimdb: failed to open %s with message '%S'", path.c_str(),
                  db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
    return OpenOutcome::kRetryLater;
  }
  // Queued change sets may hold passwords: deleted rows are overwritten. A commit ends when the
  // journal is cut to nothing and synced; only with the folder synced too does its creation
  // survive a power cut. The journal keeps its file between commits, which saves making and
  // removing one for every call and leaves no page image behind.
  for (const char* pragma : {"PRAGMA secure_delete = ON", "PRAGMA synchronous = EXTRA",
                             "PRAGMA journal_mode = TRUNCATE"}) {
    const int rc = sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      LogFailure("OpenVEXARequestDb", "pragma", rc);
      return IsCorruption(rc) ? OpenOutcome::kRecreate : OpenOutcome::kRetryLater;
    }
  }
  return UpgradeSchema(existed);
}

int32_t CvexaRequestStore::GetDbVersion() {
  std::lock_guard guard(lock_);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, kVersionSql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    // Only a database from before the version table has none.
    sqlite3_stmt* probe = nullptr;
    int32_t result = kStoreFailed;
    if (sqlite3_prepare_v2(db_, kVersionTableSql, -1, &probe, nullptr) == SQLITE_OK &&
        sqlite3_step(probe) == SQLITE_ROW && sqlite3_column_int(probe, 0) == 0) {
      result = kVersionBeforeTable;
    }
    sqlite3_finalize(probe);
    return result;
  }
  const int rc = sqlite3_step(statement);
  int32_t version = kStoreFailed;
  if (rc == SQLITE_ROW) {
    version = sqlite3_column_int(statement, 0);
  } else if (rc == SQLITE_DONE) {
    StoreLogError(u"GetDbVersion Returned no rows. Assuming crash during previous update.");
  } else {
    LogFailure("GetDbVersion", "step", rc);
  }
  sqlite3_finalize(statement);
  return version;
}

int32_t CvexaRequestStore::SetDbVersion() {
  std::lock_guard guard(lock_);
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, kSetVersionSql, -1, &statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(statement, 1, kRequestStoreSchemaVersion);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  sqlite3_finalize(statement);
  if (rc != SQLITE_OK) LogFailure("SetDbVersion", "step", rc);
  return rc == SQLITE_OK ? kStoreOk : kStoreFailed;
}

CvexaRequestStore::OpenOutcome CvexaRequestStore::UpgradeSchema(bool existed) {
  LockFile lock;
  switch (lock.Acquire(LockFilePath())) {
    case LockFile::Outcome::kHeld:
      break;
    case LockFile::Outcome::kBusy:
      StoreLogError(u"The database is being upgraded by another process.");
      return OpenOutcome::kRetryLater;
    case LockFile::Outcome::kFailed:
      StoreLogError(u"The lock file could not be created.");
      return OpenOutcome::kRetryLater;
  }
  // The whole upgrade is one transaction: a crash leaves the old version or the new one.
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    LogFailure("UpgradeSchema", "begin", rc);
    return IsCorruption(rc) ? OpenOutcome::kRecreate : OpenOutcome::kRetryLater;
  }
  const auto fail = [this](OpenOutcome outcome) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return outcome;
  };
  int32_t version = 0;
  if (existed) {
    version = GetDbVersion();
    if (version < 0) {
      // An empty version table, or a file that cannot be read.
      sqlite3_stmt* probe = nullptr;
      rc = sqlite3_prepare_v2(db_, kVersionSql, -1, &probe, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_step(probe);
      sqlite3_finalize(probe);
      if (rc == SQLITE_DONE || IsCorruption(rc)) return fail(OpenOutcome::kRecreate);
      return fail(OpenOutcome::kRetryLater);
    }
  }
  StoreLogError(u"OPENED DATABASE VERSION %d. REQUIRED VERSION%d.", version,
                kRequestStoreSchemaVersion);
  if (version < kRequestStoreSchemaVersion) {
    for (size_t row = 0; row < kUpgradeTable.size(); ++row) {
      const UpgradeStep& step = kUpgradeTable[row];
      if (step.version <= version || step.version > kRequestStoreSchemaVersion) continue;
      char* message = nullptr;
      rc = sqlite3_exec(db_, step.sql, nullptr, nullptr, &message);
      if (rc != SQLITE_OK) {
        StoreLogError(u"Could not perform update instruction %d [%S]. Reason: %S",
                      static_cast<int32_t>(row), step.sql,
                      message != nullptr ? message : "unknown");
        sqlite3_free(message);
        // A statement that the file's schema rejects cannot pass later; a busy or full disk may.
        const bool rejected = PrimaryResult(rc) == SQLITE_ERROR || IsCorruption(rc);
        return fail(rejected ? OpenOutcome::kRecreate : OpenOutcome::kRetryLater);
      }
      StoreLogTrace(u"Executed: %S", step.sql);
    }
    if (SetDbVersion() != kStoreOk) return fail(OpenOutcome::kRetryLater);
  }
  rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    LogFailure("UpgradeSchema", "commit", rc);
    return fail(IsCorruption(rc) ? OpenOutcome::kRecreate : OpenOutcome::kRetryLater);
  }
  if (version < kRequestStoreSchemaVersion) {
    StoreLogError(u"Successfully upgraded the database to version %d", kRequestStoreSchemaVersion);
  }
  return OpenOutcome::kOpen;
}

sqlite3_stmt* CvexaRequestStore::Prepare(sqlite3_stmt** slot, const char* sql,
                                         const char* operation) {
  if (*slot != nullptr) return *slot;
  const int rc = sqlite3_prepare_v2(db_, sql, -1, slot, nullptr);
  if (rc != SQLITE_OK) {
    LogFailure(operation, "prepare", rc);
    sqlite3_finalize(*slot);
    *slot = nullptr;
  }
  return *slot;
}

void CvexaRequestStore::FinishFailed(sqlite3_stmt** slot) {
  sqlite3_finalize(*slot);
  *slot = nullptr;
}

int32_t CvexaRequestStore::ReadNextVEXARequest(VexaRequestRecord* out) {
  std::lock_guard guard(lock_);
  if (const int32_t opened = OpenVEXARequestDb(); opened != kStoreOk) return opened;
  StoreLogTrace(u"ReadNextVEXARequest");
  sqlite3_stmt* statement = Prepare(&statements_->read_next, kReadNextSql, "ReadNextVEXARequest");
  if (statement == nullptr) return sqlite3_errcode(db_);
  const int rc = sqlite3_step(statement);
  int32_t result = kStoreOk;
  if (rc == SQLITE_DONE) {
    result = kStoreNoRow;
  } else if (rc != SQLITE_ROW) {
    LogFailure("ReadNextVEXARequest", "step", rc);
    result = rc;
  } else {
    ReadRequestRow(statement, out);
  }
  sqlite3_reset(statement);
  StoreLogTrace(u"ReadNextVEXARequest returned %d", result);
  return result;
}

int32_t CvexaRequestStore::ReadVEXARequest(int32_t request_id, VexaRequestRecord* out) {
  std::lock_guard guard(lock_);
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, kReadByIdSql, -1, &statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(statement, 1, request_id);
  int32_t result = kStoreFailed;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) result = kStoreNoRow;
    if (rc == SQLITE_ROW) {
      ReadRequestRow(statement, out);
      result = kStoreOk;
    }
  }
  sqlite3_finalize(statement);
  return result;
}

int32_t CvexaRequestStore::InsertVEXARequest(const VexaRequestRecord& record, int32_t* request_id) {
  std::lock_guard guard(lock_);
  if (const int32_t opened = OpenVEXARequestDb(); opened != kStoreOk) return opened;
  StoreLogTrace(u"InsertVEXARequest");
  sqlite3_stmt* statement = Prepare(&statements_->insert, kInsertSql, "InsertVEXARequest");
  if (statement == nullptr) return kStoreFailed;
  int rc = sqlite3_bind_int(statement, 1, kRecordVersion);
  int bound = 1;
  const auto next = [&](int r) {
    if (rc == SQLITE_OK) {
      rc = r;
      ++bound;
    }
  };
  next(sqlite3_bind_int(statement, 2, record.timeout));
  next(BindText(statement, 3, record.object_name));
  next(BindText(statement, 4, record.method_name));
  next(sqlite3_bind_int(statement, 5, record.param_count));
  next(sqlite3_bind_int(statement, 6, record.retry_counter));
  next(BindText(statement, 7, record.response_name));
  next(BindBlob(statement, 8, record.data));
  next(record.request_id >= 1 ? sqlite3_bind_int(statement, 9, record.request_id)
                              : sqlite3_bind_null(statement, 9));
  if (rc != SQLITE_OK) {
    StoreLogError(u"InsertVEXARequest failed to bind column %d (SQLite %d)", bound, rc);
    FinishFailed(&statements_->insert);
    return kStoreFailed;
  }
  rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) {
    LogFailure("InsertVEXARequest", "step", rc);
    FinishFailed(&statements_->insert);
    return kStoreFailed;
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  *request_id = record.request_id >= 1 ? record.request_id
                                       : static_cast<int32_t>(sqlite3_last_insert_rowid(db_));
  StoreLogTrace(u"InsertVEXARequest returned 0 with id %d", *request_id);
  return kStoreOk;
}

int32_t CvexaRequestStore::IncrementRetryCounterForVEXARequest(int32_t request_id) {
  std::lock_guard guard(lock_);
  if (OpenVEXARequestDb() != kStoreOk) return kStoreFailed;
  StoreLogTrace(u"IncrementRetryCounterForVEXARequest %d", request_id);
  sqlite3_stmt* statement =
      Prepare(&statements_->retry, kRetrySql, "IncrementRetryCounterForVEXARequest");
  if (statement == nullptr) return kStoreFailed;
  if (const int rc = sqlite3_bind_int(statement, 1, request_id); rc != SQLITE_OK) {
    LogFailure("IncrementRetryCounterForVEXARequest", "bind", rc);
    FinishFailed(&statements_->retry);
    return kStoreFailed;
  }
  if (const int rc = sqlite3_step(statement); rc != SQLITE_DONE) {
    LogFailure("IncrementRetryCounterForVEXARequest", "step", rc);
    FinishFailed(&statements_->retry);
    return kStoreFailed;
  }
  sqlite3_reset(statement);
  const int32_t result = sqlite3_changes(db_) == 0 ? kStoreNoRow : kStoreOk;
  StoreLogTrace(u"IncrementRetryCounterForVEXARequest returned %d", result);
  return result;
}

int32_t CvexaRequestStore::DeleteVEXARequest(int32_t request_id) {
  std::lock_guard guard(lock_);
  if (const int32_t opened = OpenVEXARequestDb(); opened != kStoreOk) return opened;
  StoreLogTrace(u"DeleteVEXARequest %d", request_id);
  sqlite3_stmt* statement = Prepare(&statements_->remove, kDeleteSql, "DeleteVEXARequest");
  if (statement == nullptr) return sqlite3_errcode(db_);
  if (const int rc = sqlite3_bind_int(statement, 1, request_id); rc != SQLITE_OK) {
    LogFailure("DeleteVEXARequest", "bind", rc);
    FinishFailed(&statements_->remove);
    return kStoreFailed;
  }
  if (const int rc = sqlite3_step(statement); rc != SQLITE_DONE) {
    LogFailure("DeleteVEXARequest", "step", rc);
    FinishFailed(&statements_->remove);
    return kStoreFailed;
  }
  sqlite3_reset(statement);
  StoreLogTrace(u"DeleteVEXARequest returned 0");
  return kStoreOk;
}

bool CvexaRequestStore::IsVEXAResponseInDB(int32_t request_id) {
  std::lock_guard guard(lock_);
  if (OpenVEXARequestDb() != kStoreOk) return false;
  sqlite3_stmt* statement =
      Prepare(&statements_->response_exists, kResponseCountSql, "IsVEXAResponseInDB");
  if (statement == nullptr) return false;
  bool found = false;
  if (sqlite3_bind_int(statement, 1, request_id) == SQLITE_OK) {
    const int rc = sqlite3_step(statement);
    found = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogFailure("IsVEXAResponseInDB", "step", rc);
  }
  sqlite3_reset(statement);
  StoreLogTrace(u"IsVEXAResponseInDB %d returned %d", request_id, found ? 1 : 0);
  return found;
}

int32_t CvexaRequestStore::ReadVEXAResponseParamCountFromDB(int32_t request_id, int32_t* count) {
  std::lock_guard guard(lock_);
  if (const int32_t opened = OpenVEXARequestDb(); opened != kStoreOk) return opened;
  sqlite3_stmt* statement =
      Prepare(&statements_->response_count, kResponseCountSql, "ReadVEXAResponseParamCountFromDB");
  if (statement == nullptr) return sqlite3_errcode(db_);
  if (const int rc = sqlite3_bind_int(statement, 1, request_id); rc != SQLITE_OK) {
    LogFailure("ReadVEXAResponseParamCountFromDB", "bind", rc);
    sqlite3_reset(statement);
    return kStoreFailed;
  }
  const int rc = sqlite3_step(statement);
  int32_t result = kStoreOk;
  if (rc == SQLITE_ROW) {
    *count = sqlite3_column_int(statement, 0);
  } else if (rc == SQLITE_DONE) {
    result = kStoreNoRow;
  } else {
    LogFailure("ReadVEXAResponseParamCountFromDB", "step", rc);
    result = rc;
  }
  sqlite3_reset(statement);
  return result;
}

int32_t CvexaRequestStore::ReadVEXAResponseFromDB(int32_t request_id, VexaResponseRecord* out) {
  std::lock_guard guard(lock_);
  if (const int32_t opened = OpenVEXARequestDb(); opened != kStoreOk) return opened;
  StoreLogTrace(u"ReadVEXAResponseFromDB %d", request_id);
  sqlite3_stmt* statement =
      Prepare(&statements_->response_read, kResponseReadSql, "ReadVEXAResponseFromDB");
  if (statement == nullptr) return sqlite3_errcode(db_);
  if (const int rc = sqlite3_bind_int(statement, 1, request_id); rc != SQLITE_OK) {
    LogFailure("ReadVEXAResponseFromDB", "bind", rc);
    sqlite3_reset(statement);
    return kStoreFailed;
  }
  const int rc = sqlite3_step(statement);
  int32_t result = kStoreOk;
  if (rc == SQLITE_ROW) {
    VexaResponseRecord record;
    record.request_id = sqlite3_column_int(statement, kRespRequestId);
    record.param_count = sqlite3_column_int(statement, kRespParamCount);
    record.data = Blob(statement, kRespData);
    *out = std::move(record);
  } else if (rc == SQLITE_DONE) {
    result = kStoreNoRow;
  } else {
    LogFailure("ReadVEXAResponseFromDB", "step", rc);
    result = rc;
  }
  sqlite3_reset(statement);
  StoreLogTrace(u"ReadVEXAResponseFromDB returned %d", result);
  return result;
}

int32_t CvexaRequestStore::AddVEXAResponseToDB(const VexaResponseRecord& record) {
  std::lock_guard guard(lock_);
  if (OpenVEXARequestDb() != kStoreOk) return kStoreFailed;
  StoreLogTrace(u"AddVEXAResponseToDB %d", record.request_id);
  sqlite3_stmt* statement =
      Prepare(&statements_->response_insert, kResponseInsertSql, "AddVEXAResponseToDB");
  if (statement == nullptr) return kStoreFailed;
  int rc = sqlite3_bind_int(statement, 1, kRecordVersion);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(statement, 2, record.request_id);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(statement, 3, record.param_count);
  if (rc == SQLITE_OK) rc = BindBlob(statement, 4, record.data);
  if (rc != SQLITE_OK) {
    LogFailure("AddVEXAResponseToDB", "bind", rc);
    FinishFailed(&statements_->response_insert);
    return kStoreFailed;
  }
  rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) {
    LogFailure("AddVEXAResponseToDB", "step", rc);
    FinishFailed(&statements_->response_insert);
    return kStoreFailed;
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  StoreLogTrace(u"AddVEXAResponseToDB returned 0");
  return kStoreOk;
}

int32_t CvexaRequestStore::DeleteAllVEXAResponsesFromDB() {
  std::lock_guard guard(lock_);
  if (const int32_t opened = OpenVEXARequestDb(); opened != kStoreOk) return opened;
  StoreLogTrace(u"DeleteAllVEXAResponsesFromDB");
  sqlite3_stmt* statement =
      Prepare(&statements_->delete_all, kDeleteAllSql, "DeleteAllVEXAResponsesFromDB");
  if (statement == nullptr) return sqlite3_errcode(db_);
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  if (rc != SQLITE_DONE) {
    LogFailure("DeleteAllVEXAResponsesFromDB", "step", rc);
    return rc;
  }
  return kStoreOk;
}

}  // namespace vo
