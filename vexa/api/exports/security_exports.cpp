// The security functions: a text encrypted for the server, the chunks of a database file that
// the server sends for local, page-encrypted storage, and the key that opens such a database.
// Also the functions without body.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "common/crypto/server_string.h"
#include "quorvane/vexa.h"
#include "vexa/api/frame/export_guard.h"
#include "vexa/api/frame/port_log.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/api/handles/messaging_client_object.h"
#include "vexa/core/crypto/codec_vfs.h"
#include "vexa/core/crypto/database_chunk.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/param/params.h"
#include "vexa/core/text/vo_string.h"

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

// Raises a failure of the chunk writer in the thread's record and the client log.
int32_t ReportChunkFailure(const std::u16string& message) {
  ChunkLog(message);
  ReportError(kErrStreamWrite, kPortSource, __LINE__, message.c_str());
  return kErrStreamWrite;
}

// The chunk's bytes: from the value's stream when it has one, else from its value. nullopt
// after a failure, which is in the record and the log.
std::optional<std::vector<uint8_t>> TakeChunkBytes(CvoParam* data) {
  CvoBinary binary;
  if (!data->HasStream()) {
    data->GetBinary(&binary);
    // The value's own copy is not needed once the chunk holds the bytes.
    data->SetBinary(nullptr, 0);
    return binary.DetachData();
  }
  data->GetBinary(&binary);
  std::unique_ptr<KrStream> stream = binary.DetachStream();
  const int32_t size = stream == nullptr ? -1 : stream->GetSize();
  if (size < 0) {
    ReportChunkFailure(
        u"Error receiving call from server in CZarnHandlerVexa. Could not determine binary "
        u"buffer size");
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.reserve(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    const std::u16string message =
        u"Error receiving call from server in CZarnHandlerVexa. Could not allocation binary "
        u"buffer size = " +
        DecimalText(size);
    ChunkLog(message);
    ReportError(kErrMemory, kPortSource, __LINE__, message.c_str());
    return std::nullopt;
  }
  if (stream->Seek(0) != 0 || stream->ReadByteArray(size, bytes) != size) {
    ReportChunkFailure(
        u"Error receiving call from server in CZarnHandlerVexa. Could not read "
        u"binary buffer");
    return std::nullopt;
  }
  return bytes;
}

int32_t EncryptDbToFile(VXHandle handle, const char16_t* path, const uint8_t* key,
                        int32_t key_length) {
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
  CvoParam* data = params->Find(u"FileData", true);
  if (data == nullptr) {
    ChunkLog(u"Error in PutDBFile. FileData param is missing");
    return LastErrorCode();
  }
  std::optional<std::vector<uint8_t>> bytes = TakeChunkBytes(data);
  if (!bytes.has_value()) return LastErrorCode();
  const std::u16string target = path == nullptr ? std::u16string() : std::u16string(path);
  DatabaseChunk piece;
  piece.page_size = chunk.page_size;
  piece.offset = chunk.offset;
  piece.file_size = chunk.file_size;
  piece.db_type = chunk.db_type;
  piece.path = target;
  piece.data = *bytes;
  piece.has_data = true;
  if (key != nullptr && key_length > 0) {
    piece.key = std::span<const uint8_t>(key, static_cast<size_t>(key_length));
  }
  try {
    HandleFileChunk(piece);
  } catch (const ChunkFailure& failure) {
    return ReportChunkFailure(failure.message());
  }
  return 0;
}

// Encrypted databases open through the library's file layer, which must be SQLite's default
// before the application opens one.
[[maybe_unused]] const int kCodecVfsInstalled = InstallCodecVfs();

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

VEXA_API int sqlite3_key(sqlite3* db, const void* key, int key_length) {
  try {
    return SetDatabaseKey(db, key, key_length);
  } catch (...) {
    return SQLITE_ERROR;
  }
}

}  // extern "C"
