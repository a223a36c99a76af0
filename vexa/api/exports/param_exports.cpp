// The parameter functions: typed setters and getters on the list of a proxy, or of a device
// object's parameter holder while it serves a call.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "quorvane/vexa.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/frame/task_memory.h"
#include "vexa/api/handles/binary_handle.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/api/handles/messaging_client_object.h"
#include "vexa/client/call/send_stream.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/type_codes.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/stream/kr_stream.h"

namespace vo {
namespace {

CvoParams* ListOf(VXHandle handle) {
  return FromHandle<CvoMessagingClientObject>(handle)->Params();
}

// Changes the parameter of the name (mode 6) or appends one, then lets `apply` set its value.
template <typename Apply>
int32_t SetParam(VXHandle handle, const char16_t* name, int32_t mode, Apply&& apply) {
  ClearLastError();
  CvoParams* list = ListOf(handle);
  CvoParam* p = mode == VXMODE_Change ? list->Find(TextOrEmpty(name), true)
                                      : AppendParam(list, name, mode == VXMODE_Input);
  if (p != nullptr && LastErrorCode() == 0) apply(*p);
  return LastErrorCode();
}

// The parameter of the name when its type code is one of `codes`; otherwise none, with 1304
// (recorded by the lookup) or 1302 (not recorded) in `result`.
CvoParam* FindTyped(VXHandle handle, const char16_t* name, std::initializer_list<int32_t> codes,
                    int32_t* result) {
  ClearLastError();
  CvoParam* p = ListOf(handle)->Find(TextOrEmpty(name), true);
  if (p == nullptr) {
    *result = LastErrorCode();
    return nullptr;
  }
  if (std::find(codes.begin(), codes.end(), p->type()) == codes.end()) {
    *result = kErrParamWrongType;
    return nullptr;
  }
  return p;
}

// Reads a stream whole from its start into `out`; false on a short read.
bool ReadWhole(KrStream* stream, uint8_t* out, int32_t size) {
  if (stream->Seek(0) != 0) return false;
  int32_t got = 0;
  while (got < size) {
    const int32_t n = stream->Read(out + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  return got == size;
}

}  // namespace
}  // namespace vo

using namespace vo;  // NOLINT: the exported functions are the namespace's front

extern "C" {

VEXA_API int32_t DLL_setStringParam(VXHandle proxy, const char16_t* name, const char16_t* text,
                                    int32_t mode) {
  return GuardCode([&]() -> int32_t {
    return SetParam(proxy, name, mode, [&](CvoParam& p) { p.SetString(text); });
  });
}

VEXA_API int32_t DLL_setIntParam(VXHandle proxy, const char16_t* name, int32_t value,
                                 int32_t mode) {
  return GuardCode([&]() -> int32_t {
    return SetParam(proxy, name, mode, [&](CvoParam& p) { p.SetInt(value); });
  });
}

VEXA_API int32_t DLL_setBooleanParam(VXHandle proxy, const char16_t* name, int32_t value,
                                     int32_t mode) {
  return GuardCode([&]() -> int32_t {
    return SetParam(proxy, name, mode, [&](CvoParam& p) { p.SetBoolean(value != 0); });
  });
}

VEXA_API int32_t DLL_setBinaryParam(VXHandle proxy, const char16_t* name, const uint8_t* bytes,
                                    int32_t count, int32_t mode) {
  return GuardCode([&]() -> int32_t {
    const size_t n = bytes == nullptr || count <= 0 ? 0 : static_cast<size_t>(count);
    return SetParam(proxy, name, mode, [&](CvoParam& p) { p.SetBinary(bytes, n); });
  });
}

VEXA_API int32_t DLL_setRecordsetParam(VXHandle proxy, const char16_t* name, VXHandle recordset,
                                       int32_t mode) {
  return GuardCode([&]() -> int32_t {
    return SetParam(proxy, name, mode,
                    [&](CvoParam& p) { p.SetRecordset(FromHandle<CvoRecordset>(recordset)); });
  });
}

VEXA_API int32_t DLL_setStreamedBinaryParam(VXHandle proxy, const char16_t* name,
                                            VXStreamReader reader, int32_t mode) {
  return GuardCode([&]() -> int32_t {
    auto* holder = FromHandle<CvoMessagingClientObject>(proxy);
    VoBinaryStreamReader* source = holder->AddStreamReader(reader);
    ClearLastError();
    CvoParam* p = AppendParam(holder->Params(), name, mode == VXMODE_Input);
    if (p != nullptr && LastErrorCode() == 0) {
      p->SetChunkedStream(std::make_unique<BorrowedStreamReader>(source));
    }
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_getStringParam(VXHandle proxy, const char16_t* name, char16_t** text) {
  return GuardCode([&]() -> int32_t {
    int32_t result = 0;
    CvoParam* p = FindTyped(proxy, name, {kCodeString, kCodeNoValue}, &result);
    if (p == nullptr) return result;
    const std::optional<std::u16string> value = p->GetStringCopy();
    if (LastErrorCode() != 0) return LastErrorCode();
    CopyToTaskMemory(text, value.value_or(std::u16string()));
    return 0;
  });
}

VEXA_API int32_t DLL_getIntParam(VXHandle proxy, const char16_t* name, int32_t* value) {
  return GuardCode([&]() -> int32_t {
    int32_t result = 0;
    CvoParam* p = FindTyped(proxy, name, {kCodeInt, kCodeNoValue}, &result);
    if (p == nullptr) return result;
    const int32_t number = p->GetInt();
    if (LastErrorCode() == 0 && value != nullptr) *value = number;
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_getBooleanParam(VXHandle proxy, const char16_t* name, int32_t* value) {
  return GuardCode([&]() -> int32_t {
    int32_t result = 0;
    CvoParam* p = FindTyped(proxy, name, {kCodeBoolean, kCodeNoValue}, &result);
    if (p == nullptr) return result;
    const bool truth = p->GetBoolean();
    if (LastErrorCode() == 0 && value != nullptr) *value = truth ? 1 : 0;
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_getBinaryParam(VXHandle proxy, const char16_t* name, uint8_t** block,
                                    int32_t* count) {
  return GuardCode([&]() -> int32_t {
    int32_t result = 0;
    CvoParam* p = FindTyped(proxy, name, {kCodeBinary, kCodeNoValue}, &result);
    if (p == nullptr) return result;
    if (count != nullptr) *count = 0;
    CvoBinary binary;
    p->GetBinary(&binary);
    if (LastErrorCode() != 0) return LastErrorCode();
    const int32_t size = std::max(binary.GetSize(), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (binary.HasStream()) {
      if (!ReadWhole(binary.stream(), bytes.data(), size)) {
        ReportError(kErrStreamRead, kPortSource, __LINE__);
        return kErrStreamRead;
      }
    } else {
      bytes = binary.data();
    }
    if (!CopyBytesToTaskMemory(block, bytes)) return static_cast<int32_t>(kErrMemory);
    if (count != nullptr) *count = size;
    return 0;
  });
}

VEXA_API int32_t DLL_getStreamParam(VXHandle proxy, const char16_t* name, int32_t* count,
                                    char16_t** path) {
  return GuardCode([&]() -> int32_t {
    int32_t result = 0;
    CvoParam* p = FindTyped(proxy, name, {kCodeBinary}, &result);
    if (p == nullptr) return result;
    if (count != nullptr) *count = 0;
    CvoBinary binary;
    p->GetBinary(&binary);
    if (LastErrorCode() != 0) return LastErrorCode();
    if (count != nullptr) *count = binary.GetSize();
    std::unique_ptr<KrStream> stream = binary.DetachStream();
    auto* memory = dynamic_cast<KrMemoryFile*>(stream.get());
    std::unique_ptr<KrMemoryFile> copy;
    if (memory == nullptr) {
      // A stream of another kind, or bytes: spill a copy of the whole value.
      std::vector<uint8_t> bytes = binary.data();
      if (stream != nullptr) {
        bytes.resize(static_cast<size_t>(std::max(stream->GetSize(), 0)));
        if (!ReadWhole(stream.get(), bytes.data(), static_cast<int32_t>(bytes.size()))) {
          ReportError(kErrStreamRead, kPortSource, __LINE__);
          return kErrStreamRead;
        }
      }
      copy = std::make_unique<KrMemoryFile>(std::move(bytes));
      memory = copy.get();
    }
    std::u16string file = memory->SaveToFile(GetLibraryTempFolder());
    if (file.empty()) {
      // The value could not be written out: the caller would get no file for a good result.
      ReportError(kErrStreamWrite, kPortSource, __LINE__);
      return kErrStreamWrite;
    }
    std::replace(file.begin(), file.end(), u'\\', u'/');
    CopyToTaskMemory(path, file);
    return 0;
  });
}

VEXA_API int32_t DLL_getBinaryObjectParam(VXHandle proxy, const char16_t* name, VXHandle* binary) {
  return GuardCode([&]() -> int32_t {
    int32_t result = 0;
    CvoParam* p = FindTyped(proxy, name, {kCodeBinary, kCodeCookie, kCodeNoValue}, &result);
    if (p == nullptr) return result;
    auto handle = std::make_unique<VoBinaryHandle>();
    p->GetBinary(&handle->binary());
    if (binary != nullptr) *binary = ToHandle(handle.release());
    return LastErrorCode();
  });
}

VEXA_API int32_t DLL_getRecordsetObjectParam(VXHandle proxy, const char16_t* name,
                                             VXHandle* recordset) {
  return GuardCode([&]() -> int32_t {
    int32_t result = 0;
    CvoParam* p = FindTyped(proxy, name, {kCodeRecordset}, &result);
    if (p == nullptr || recordset == nullptr) return result;
    std::unique_ptr<CvoRecordset> fresh;
    CvoRecordset* target = FromHandle<CvoRecordset>(*recordset);
    if (target == nullptr) {
      fresh = std::make_unique<CvoRecordset>();
      fresh->SetRecordTableLifetime(0);
      target = fresh.get();
    }
    p->GetRecordset(target);
    if (LastErrorCode() != 0) return LastErrorCode();
    target->MoveFirst();
    if (LastErrorCode() != 0) return LastErrorCode();
    if (fresh != nullptr) *recordset = ToHandle(fresh.release());
    return 0;
  });
}

}  // extern "C"
