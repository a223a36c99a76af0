// The security functions: a text encrypted for the server, and the chunks of a database file
// that the server sends for local, page-encrypted storage. Also the functions without body.

#include <string>
#include <vector>

#include "common/crypto/server_string.h"
#include "quorvane/vexa.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/api/handles/messaging_client_object.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/param/params.h"

namespace vo {
namespace {

// A line of the database chunk writer: only into the client log, when it runs.
void ChunkLog(std::u16string_view text) {
  if (CvexaLog* log = CvexaLog::Get(); log != nullptr) log->Write(text, kLogError);
}

struct DbChunkParams {
  int32_t cid = 0;
  int32_t offset = 0;
  int32_t file_size = 0;
  int32_t page_size = 0;
  std::u16string db_type;
};

// Reads the chunk's integers; each missing one is logged, and then the chunk is not written.
bool ReadChunkParams(CvoParams* params, DbChunkParams* out) {
  bool complete = true;
  const struct {
    const char16_t* name;
    int32_t* target;
  } numbers[] = {{u"cid", &out->cid},
                 {u"FileOffset", &out->offset},
                 {u"FileSize", &out->file_size},
                 {u"PageSize", &out->page_size}};
  for (const auto& number : numbers) {
    CvoParam* p = params->Find(number.name, true);
    if (p == nullptr) {
      ChunkLog(u"Error in PutDBFile. " + std::u16string(number.name) + u" param is missing");
      complete = false;
      continue;
    }
    *number.target = p->GetInt();
  }
  return complete;
}

int32_t EncryptDbToFile(VXHandle handle, const char16_t* /*path*/, const uint8_t* /*key*/,
                        int32_t /*key_length*/) {
  PortLog(kPortLogCall, u"CVexaPort: encrypt");
  ClearLastError();
  CvoParams* params = FromHandle<CvoMessagingClientObject>(handle)->Params();
  DbChunkParams chunk;
  const bool complete = ReadChunkParams(params, &chunk);
  // The lookups record 1304 for a missing parameter: the server learns that the chunk was not
  // written.
  CvoParam* db_type = params->Find(u"DBType", true);
  if (db_type == nullptr) {
    ChunkLog(u"Error in PutDBFile. DBType param is missing");
    return LastErrorCode();
  }
  chunk.db_type = db_type->GetStringCopy().value_or(std::u16string());
  if (!complete) return LastErrorCode();
  if (chunk.cid == 0) {
    ClearLastError();
    return 0;
  }
  if (params->Find(u"FileData", true) == nullptr) {
    ChunkLog(u"Error in PutDBFile. FileData param is missing");
    return LastErrorCode();
  }
  // The page codec that encrypts a chunk for the local database store is not part of this
  // build: the chunk is refused rather than written in the clear, and the refusal reported.
  const std::u16string message = u"ZarnEncrypt: HandleFileChunk: page encryption is not available.";
  ChunkLog(message);
  ReportError(kErrStreamWrite, kPortSource, __LINE__, message.c_str());
  return kErrStreamWrite;
}

}  // namespace
}  // namespace vo

using namespace vo;  // NOLINT: the exported functions are the namespace's front

extern "C" {

VEXA_API int32_t DLL_EncryptString(const char16_t* plain, const char16_t* key_text,
                                   char16_t* buffer, int32_t* length) {
  return GuardCode([&] { return EncryptStringForServer(key_text, plain, buffer, length); });
}

VEXA_API int32_t DLL_encryptDBToFile(VXHandle params, const char16_t* path, const uint8_t* key,
                                     int32_t key_length) {
  return GuardCode([&] { return EncryptDbToFile(params, path, key, key_length); });
}

VEXA_API int32_t DLL_clearQuilletDatabase(void) { return 0; }
VEXA_API int32_t DLL_doTestOperation(void) { return 0; }
VEXA_API int32_t DLL_getPropertyMinMax(void) { return 0; }
VEXA_API int32_t DLL_setServerSetting(void) { return 0; }

VEXA_API int32_t Zarn_sqlite3_config_interop(void) { return 0; }

}  // extern "C"
