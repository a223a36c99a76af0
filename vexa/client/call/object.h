#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "vexa/client/call/connection.h"
#include "vexa/client/call/request_options.h"
#include "vexa/client/call/send_stream.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/params.h"

namespace vo {

// Where a queued call (type 135) goes: the client queue stores it and gives its request id.
// Installed by the client object; without it a queued call records 5637.
struct QueuedCallHooks {
  CvexaClient* (*current_client)() = nullptr;
  int32_t (*queue)(CvexaClient* client, const char16_t* address, const char16_t* method,
                   uint16_t timeout_seconds, CvoParams* params,
                   const char16_t* response_object_name, int32_t* request_id) = nullptr;
};
void SetQueuedCallHooks(const QueuedCallHooks& hooks);

// The client's proxy of one object on the messaging server: a parameter list and the calls
// made with it. A synchronous call streams its request (the 18-byte header, the two names, the
// request block when one is held, the parameters) to the transport as it asks for bytes, waits
// for the answer and reads the result parameters back into the list; a queued call uploads its
// device-to-server streams and hands the call to the client queue. The outcome of a call is the
// calling thread's error record. One thread uses an object at a time.
class CvoObject {
 public:
  // Not owned; a null connection records 1714.
  explicit CvoObject(CvoConnection* connection);
  // With a connection of its own, made from the profile and an empty password.
  CvoObject(const char16_t* server, uint16_t port, const char16_t* company_id,
            const char16_t* activation_code, const char16_t* user_name);
  virtual ~CvoObject();
  CvoObject(const CvoObject&) = delete;
  CvoObject& operator=(const CvoObject&) = delete;

  // The next batch of parameters of a long request (the server queue's results); false here.
  virtual bool LoadNextParameters() { return false; }

  // Appends a parameter. `value` points at the value of the code: a text for 0, a bool for 2,
  // float 3, double 4, a CvoBinary for 6, int32_t 7 and 9, int16_t 8 and 10, a CvoRecordset
  // for 11 (not owned), a CvoDateTime for 14, int64_t for 19 (sent as code 13) and a
  // VoBinaryStreamReader for 25 (borrowed: it outlives the call). Null: no value (code 12).
  CvoParam* AddParam(const char16_t* name, int32_t type_code, bool input, const void* value);

  int32_t Connect();
  void Execute(CvoRequestOptions* options, const char16_t* address, const char16_t* method);
  int32_t ParseStreamedResponse(int32_t* response_code);
  bool HasPendingResponse() const;

  CvoParams* params() { return params_.get(); }
  // Exchanges the parameter list for another (a worker thread takes a request's arguments).
  std::unique_ptr<CvoParams> SwapParams(std::unique_ptr<CvoParams> params) {
    params_.swap(params);
    return params;
  }
  CvoConnection* connection() { return connection_; }
  void set_announced_count(int32_t count) { announced_count_ = count; }
  bool holds_block() const { return holds_block_; }
  const std::array<uint8_t, 16>& request_block() const { return block_; }

 private:
  friend class CvoSendStream;

  // Where a call goes once the method address table and the jvo marker are applied.
  struct CallTarget {
    std::u16string address;
    std::u16string method;
    std::u16string suffix;  // the transport's path
    bool jvo_channel;
  };

  // Refreshes the server's version information when it is stale; false when that failed.
  bool RefreshStaleServerVersion();
  CallTarget ResolveTarget(const std::u16string& address, const std::u16string& method);
  void ExecuteNow(CvoRequestOptions& options, const std::u16string& suffix, const char16_t* address,
                  const char16_t* method);
  void ExecuteQueued(CvoRequestOptions& options, const char16_t* address, const char16_t* method);
  void ApplyServerError();
  void FinishCall(CvoRequestOptions& options);

  CvoConnection* connection_ = nullptr;
  std::unique_ptr<CvoConnection> owned_connection_;
  std::unique_ptr<CvoParams> params_;
  std::array<uint8_t, 7> response_header_{};
  int32_t received_ = 0;
  int32_t announced_count_ = 0;
  std::array<uint8_t, 16> block_{};
  bool holds_block_ = false;
  // The error record of a body that failed while the transport pulled it.
  std::optional<ThreadErrorState> body_failure_;
};

// Writes the request header, the address, the method name and the request block.
int32_t WriteRequestHeader(CvoStreamWrapper* wrapper, const CvoObject& object,
                           const CvoRequestOptions& options, int32_t param_count,
                           std::u16string_view address, std::u16string_view method);

// Uploads the code-25 streams of a queued call in fragments ahead of it.
void HandleD2sStreaming(CvoObject& object, const CvoRequestOptions& options);

}  // namespace vo
