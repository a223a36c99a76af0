// Moves the queued calls and stored results of the old table-file store into the database. A
// record leaves its old table only once its copy is committed, and the table goes only when it
// is empty, so a crash or a failed insert never loses a call: the next open goes on.
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file/path_change.h"
#include "platform/file/path_status.h"
#include "platform/file/whole_file.h"
#include "platform/path.h"
#include "platform/text/utf.h"
#include "vexa/client/store/request_store.h"
#include "vexa/client/store/store_log.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/recordset/recordset.h"

namespace vo {
namespace {

constexpr char16_t kOldRequestTable[] = u"VEXAReq2D2S.ktb";
constexpr char16_t kOldResponseTable[] = u"VEXARespS2D.ktb";
constexpr char16_t kRequestItemPrefix[] = u"VexaItem";
constexpr char16_t kResponseItemPrefix[] = u"RespItem";
constexpr char16_t kIdIndex[] = u"REQ_ID";

const std::u16string kIdField = u"REQ_ID";
const std::u16string kTimeoutField = u"TIMEOUT";
const std::u16string kParamCountField = u"PARAMCOUNT";
const std::u16string kRetryField = u"RETRY_COUNTER";
const std::u16string kObjectField = u"OBJECT";
const std::u16string kMethodField = u"METHOD";
const std::u16string kAsyncField = u"ASYNC";

// One record of an old table, with the bytes of its item file once read.
struct OldRecord {
  VexaRequestRecord request;
  std::u16string item_path;
  bool moved = false;
};

bool Exists(const std::u16string& path) { return platform::PathExists(platform::NativePath(path)); }

bool ReadItemFile(const std::u16string& path, std::vector<uint8_t>* bytes) {
  const std::optional<std::string> content = platform::ReadWholeFile(platform::NativePath(path));
  if (!content) return false;
  bytes->assign(content->begin(), content->end());
  return true;
}

// Opens an old table of the data folder with its id index; false when it is not there.
bool OpenOldTable(CvoRecordset* table, const std::u16string& path, const char16_t* operation) {
  if (!Exists(path)) return false;
  table->OpenTable(path);
  if (LastErrorCode() == 0) table->SetIndexName(kIdIndex);
  if (LastErrorCode() != 0) {
    StoreLogError(u"%s failed opening the old table (errcode=%ld).", operation, LastErrorCode());
    table->Close();
    ClearLastError();
    return false;
  }
  return true;
}

// Reads every record of an open old table; stops at a read error.
std::vector<OldRecord> ReadOldRecords(CvoRecordset* table, bool requests, const char16_t* operation,
                                      const std::u16string& folder) {
  std::vector<OldRecord> records;
  for (table->MoveFirst(); LastErrorCode() == 0 && !table->IsEOF(); table->MoveNext()) {
    OldRecord record;
    VexaRequestRecord& r = record.request;
    r.request_id = table->GetInt(kIdField);
    if (LastErrorCode() == 0) r.param_count = table->GetInt(kParamCountField);
    if (requests) {
      if (LastErrorCode() == 0) r.timeout = table->GetInt(kTimeoutField);
      if (LastErrorCode() == 0) r.retry_counter = table->GetInt(kRetryField);
      if (LastErrorCode() == 0) r.object_name = table->GetString(kObjectField);
      if (LastErrorCode() == 0) r.method_name = table->GetString(kMethodField);
      if (LastErrorCode() == 0) r.response_name = table->GetString(kAsyncField);
    }
    if (LastErrorCode() != 0) {
      StoreLogError(
          u"%s failed reading from old table (errcode=%ld). This caused data loss during upgrade.",
          operation, LastErrorCode());
      ClearLastError();
      return records;
    }
    record.item_path = folder + u"/" + (requests ? kRequestItemPrefix : kResponseItemPrefix) +
                       std::u16string(platform::Utf8ToUtf16(std::to_string(r.request_id)));
    records.push_back(std::move(record));
  }
  ClearLastError();
  return records;
}

// Removes the moved records from the old table, then their item files; deletes the table when
// nothing is left in it.
void FinishOldTable(CvoRecordset* table, const std::u16string& path,
                    const std::vector<OldRecord>& records) {
  std::set<int32_t> moved;
  for (const OldRecord& r : records) {
    if (r.moved) moved.insert(r.request.request_id);
  }
  bool progress = true;
  while (!moved.empty() && progress) {
    progress = false;
    for (table->MoveFirst(); LastErrorCode() == 0 && !table->IsEOF(); table->MoveNext()) {
      const int32_t id = table->GetInt(kIdField);
      if (LastErrorCode() != 0 || moved.count(id) == 0) continue;
      table->Delete();
      if (LastErrorCode() == 0) {
        moved.erase(id);
        progress = true;
      }
      break;
    }
    ClearLastError();
  }
  for (const OldRecord& r : records) {
    if (r.moved && moved.count(r.request.request_id) == 0) {
      platform::RemovePath(platform::NativePath(r.item_path));
    }
  }
  const bool empty = table->CountRecords() == 0;
  table->Close();
  if (empty) table->DeleteTable(path);
  ClearLastError();
}

}  // namespace

void CvexaRequestStore::MigrateOldFormat() {
  const ThreadErrorState saved = GetThreadErrorState();
  CopyOldFormatRequests();
  CopyOldFormatResponses();
  GetThreadErrorState() = saved;
}

void CvexaRequestStore::CopyOldFormatRequests() {
  constexpr char16_t kOperation[] = u"CopyOldFormatRequests";
  const std::u16string path = data_folder_ + u"/" + kOldRequestTable;
  CvoRecordset table;
  if (!OpenOldTable(&table, path, kOperation)) return;
  std::vector<OldRecord> records = ReadOldRecords(&table, true, kOperation, data_folder_);
  for (OldRecord& record : records) {
    if (!ReadItemFile(record.item_path, &record.request.data)) {
      StoreLogError(u"%s failed opening a file (errcode=%d). This caused data loss during upgrade.",
                    kOperation, static_cast<int32_t>(errno));
      break;
    }
    int32_t id = 0;
    const int32_t result = InsertVEXARequest(record.request, &id);
    if (result == kStoreOk) {
      record.moved = true;
      continue;
    }
    // A crash after an earlier copy leaves the call in both places: the copy counts. Another
    // call under the same id keeps it, and this one goes in under a new id.
    VexaRequestRecord stored;
    if (ReadVEXARequest(record.request.request_id, &stored) == kStoreOk) {
      if (stored.object_name == record.request.object_name &&
          stored.method_name == record.request.method_name && stored.data == record.request.data) {
        record.moved = true;
        continue;
      }
      VexaRequestRecord renumbered = record.request;
      renumbered.request_id = -1;
      if (InsertVEXARequest(renumbered, &id) == kStoreOk) {
        record.moved = true;
        continue;
      }
    }
    StoreLogError(
        u"%s failed writing to new table (errcode=%d). This caused data loss during upgrade.",
        kOperation, result);
  }
  FinishOldTable(&table, path, records);
}

void CvexaRequestStore::CopyOldFormatResponses() {
  constexpr char16_t kOperation[] = u"CopyOldFormatResponses";
  const std::u16string path = data_folder_ + u"/" + kOldResponseTable;
  CvoRecordset table;
  if (!OpenOldTable(&table, path, kOperation)) return;
  std::vector<OldRecord> records = ReadOldRecords(&table, false, kOperation, data_folder_);
  for (OldRecord& record : records) {
    VexaResponseRecord response;
    response.request_id = record.request.request_id;
    response.param_count = record.request.param_count;
    if (!ReadItemFile(record.item_path, &response.data)) {
      StoreLogError(u"%s failed opening a file (errcode=%d).", kOperation,
                    static_cast<int32_t>(errno));
      break;
    }
    // A crash after an earlier copy leaves the result in both places: the copy counts.
    if (IsVEXAResponseInDB(response.request_id)) {
      record.moved = true;
      continue;
    }
    const int32_t result = AddVEXAResponseToDB(response);
    if (result == kStoreOk) {
      record.moved = true;
    } else {
      StoreLogError(u"%s failed writing to new table (errcode=%d).", kOperation, result);
    }
  }
  FinishOldTable(&table, path, records);
}

}  // namespace vo
