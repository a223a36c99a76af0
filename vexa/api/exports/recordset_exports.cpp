// The recordset functions: a table of records that the application builds for a call or reads
// from an answer. Each recordset operation clears the thread's record itself; the functions
// hand its code back.

#include <string>

#include "quorvane/vexa.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/frame/task_memory.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/binary.h"
#include "vexa/core/recordset/recordset.h"

namespace vo {
namespace {

CvoRecordset* RecordsetOf(VXHandle handle) { return FromHandle<CvoRecordset>(handle); }
std::u16string Field(const char16_t* name) { return std::u16string(TextOrEmpty(name)); }

bool IsOfferedFieldType(int32_t type) {
  return type == VXFIELD_Text || type == VXFIELD_Bytes || type == VXFIELD_Int32 ||
         type == VXFIELD_Boolean;
}

// With the new-record flag the pending record is posted and a new one started. A record is
// pending only while one is being added; posting nothing would fail, and a failed post must not
// be hidden by the new record's start.
template <typename Apply>
int32_t SetField(VXHandle handle, int32_t new_record, Apply&& apply) {
  CvoRecordset* rs = RecordsetOf(handle);
  if (new_record != 0) {
    if (rs->state() == CvoRecordset::kAdding) {
      rs->Update();
      if (LastErrorCode() != 0) return LastErrorCode();
    }
    rs->AddNew();
    if (LastErrorCode() != 0) return LastErrorCode();
  }
  apply(*rs);
  return LastErrorCode();
}

// With the move flag the recordset first moves to the next record.
template <typename Read>
int32_t GetField(VXHandle handle, int32_t move, Read&& read) {
  CvoRecordset* rs = RecordsetOf(handle);
  if (move != 0) {
    rs->MoveNext();
    if (LastErrorCode() != 0) return LastErrorCode();
  }
  read(*rs);
  return LastErrorCode();
}

}  // namespace
}  // namespace vo

using namespace vo;  // NOLINT: the exported functions are the namespace's front

extern "C" {

VEXA_API int32_t DLL_createRecordset(VXHandle* recordset) {
  return GuardCode([&]() -> int32_t {
    auto rs = std::make_unique<CvoRecordset>();
    if (LastErrorCode() != 0) return LastErrorCode();
    rs->SetRecordTableLifetime(0);
    rs->UseDataFolder();
    if (recordset != nullptr) *recordset = ToHandle(rs.release());
    return 0;
  });
}

VEXA_API int32_t DLL_createRecordsetField(VXHandle recordset, const char16_t* name, int32_t type,
                                          int32_t size) {
  return GuardCode([&]() -> int32_t {
    if (!IsOfferedFieldType(type)) return kErrDbInvalidFieldType;
    RecordsetOf(recordset)->CreateField(name, type, size);
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_createRecordsetTable(VXHandle recordset) {
  return GuardCode([&]() -> int32_t {
    CvoRecordset* rs = RecordsetOf(recordset);
    rs->CreateTemporaryTable();
    if (LastErrorCode() == 0) rs->Open();
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_setRecordsetString(VXHandle recordset, const char16_t* field,
                                        const char16_t* text, int32_t new_record) {
  return GuardCode([&] {
    return SetField(recordset, new_record,
                    [&](CvoRecordset& rs) { rs.SetString(Field(field), TextOrEmpty(text)); });
  });
}

VEXA_API int32_t DLL_setRecordsetInt(VXHandle recordset, const char16_t* field, int32_t value,
                                     int32_t new_record) {
  return GuardCode([&] {
    return SetField(recordset, new_record,
                    [&](CvoRecordset& rs) { rs.SetInt(Field(field), value); });
  });
}

VEXA_API int32_t DLL_setRecordsetBoolean(VXHandle recordset, const char16_t* field, int32_t value,
                                         int32_t new_record) {
  return GuardCode([&] {
    return SetField(recordset, new_record,
                    [&](CvoRecordset& rs) { rs.SetBoolean(Field(field), value != 0); });
  });
}

VEXA_API int32_t DLL_setRecordsetBinary(VXHandle recordset, const char16_t* field,
                                        const uint8_t* bytes, int32_t count, int32_t new_record) {
  return GuardCode([&] {
    const size_t n = bytes == nullptr || count <= 0 ? 0 : static_cast<size_t>(count);
    return SetField(recordset, new_record,
                    [&](CvoRecordset& rs) { rs.SetBinary(Field(field), bytes, n); });
  });
}

VEXA_API int32_t DLL_commitLastRecordsetRecord(VXHandle recordset) {
  return GuardCode([&] {
    RecordsetOf(recordset)->Update();
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_getRecordsetFieldCount(VXHandle recordset, int32_t* count) {
  return GuardCode([&] {
    const int32_t n = RecordsetOf(recordset)->GetFieldCount();
    if (count != nullptr) *count = n;
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_getRecordsetFieldInfo(VXHandle recordset, char16_t** name, int32_t* type,
                                           int32_t* size, int32_t index) {
  return GuardCode([&]() -> int32_t {
    CvoRecordset* rs = RecordsetOf(recordset);
    ClearLastError();
    const CvoFieldDef* field =
        index >= 0 && index < rs->GetFieldCount() ? rs->GetField(index) : nullptr;
    if (field == nullptr) return kErrDbInvalidFieldPosition;
    CopyToTaskMemory(name, field->name);
    if (type != nullptr) *type = field->type;
    if (size != nullptr) *size = field->size;
    rs->MoveFirst();
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_getRecordsetRecordCount(VXHandle recordset, int32_t* count) {
  return GuardCode([&] {
    // Reading a count cannot fail: an earlier call's error must not come back with it.
    if (count != nullptr) *count = RecordsetOf(recordset)->AddedRecordCount();
    return 0;
  });
}

VEXA_API int32_t DLL_getRecordsetString(VXHandle recordset, const char16_t* field, char16_t** text,
                                        int32_t move) {
  return GuardCode([&] {
    return GetField(recordset, move, [&](CvoRecordset& rs) {
      const std::u16string value = rs.GetString(Field(field));
      if (LastErrorCode() == 0) CopyToTaskMemory(text, value);
    });
  });
}

VEXA_API int32_t DLL_getRecordsetInt(VXHandle recordset, const char16_t* field, int32_t* value,
                                     int32_t move) {
  return GuardCode([&] {
    return GetField(recordset, move, [&](CvoRecordset& rs) {
      const int32_t number = rs.GetInt(Field(field));
      if (LastErrorCode() == 0 && value != nullptr) *value = number;
    });
  });
}

VEXA_API int32_t DLL_getRecordsetBoolean(VXHandle recordset, const char16_t* field, int32_t* value,
                                         int32_t move) {
  return GuardCode([&] {
    return GetField(recordset, move, [&](CvoRecordset& rs) {
      const bool truth = rs.GetBoolean(Field(field));
      if (LastErrorCode() == 0 && value != nullptr) *value = truth ? 1 : 0;
    });
  });
}

VEXA_API int32_t DLL_getRecordsetBinary(VXHandle recordset, const char16_t* field, uint8_t** block,
                                        int32_t* count, int32_t move) {
  return GuardCode([&]() -> int32_t {
    CvoBinary binary;
    const int32_t result =
        GetField(recordset, move, [&](CvoRecordset& rs) { rs.GetBinary(Field(field), &binary); });
    if (result != 0) return result;
    if (block != nullptr) FreeTaskMemory(reinterpret_cast<void**>(block));
    if (binary.HasStream()) return kErrQueuedItemOpen;
    if (!CopyBytesToTaskMemory(block, binary.data())) return kErrMemory;
    if (count != nullptr) *count = static_cast<int32_t>(binary.data().size());
    return 0;
  });
}

VEXA_API int32_t DLL_deleteRecordset(VXHandle recordset) {
  return GuardCode([&] {
    PortLog(kPortLogTrace,
            u"CVexaPort: deleteVORecordSet.  handle=" + HandleText(FromHandle<void>(recordset)));
    delete RecordsetOf(recordset);
    return 0;
  });
}

}  // extern "C"
