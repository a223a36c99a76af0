#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/client/call/object.h"
#include "vexa/client/call/request_options.h"
#include "vexa/core/param/binary.h"

namespace vo {

// The application's reader of a streamed binary: fills up to `size` bytes and returns the
// count; 0 or less when the data is exhausted.
using ApplicationStreamReader = int32_t (*)(uint8_t* buffer, int32_t size);

// Adapts the application's reader to the chunk source a code-25 parameter reads from.
class VoBinaryStreamReaderWrapper : public VoBinaryStreamReader {
 public:
  explicit VoBinaryStreamReaderWrapper(ApplicationStreamReader reader) : reader_(reader) {}
  int32_t Read(uint8_t* buffer, int32_t size) override;

 private:
  ApplicationStreamReader reader_;
};

// The handle the application holds for a server object: a proxy with its request options,
// which persist from one call to the next, and the readers of its streamed binaries, which
// live until the parameters are cleared. The parameter holder of a registered device object
// is one too, over a connection without profile: while it serves a call, the call's list (owned
// by the queue) is in place of its own, and the parameter functions act on that list.
class CvoMessagingClientObject : public CvoObject {
 public:
  // Over a connection of its own, made from the profile.
  CvoMessagingClientObject(const char16_t* server, uint16_t port, const char16_t* company_id,
                           const char16_t* activation_code, const char16_t* user_name);
  // Over a given connection (not owned).
  explicit CvoMessagingClientObject(CvoConnection* connection);
  ~CvoMessagingClientObject() override;

  CvoRequestOptions& options() { return options_; }

  // The list the parameter functions use: the installed one while a call is served.
  CvoParams* Params() { return installed_ != nullptr ? installed_ : params(); }
  // Puts a queue's list in place of the own one; null puts the own one back.
  void InstallParams(CvoParams* list) { installed_ = list; }

  // A new reader of the application's function, kept until ClearStreamedBinaries.
  VoBinaryStreamReader* AddStreamReader(ApplicationStreamReader reader);
  void ClearStreamedBinaries() { readers_.clear(); }

 private:
  CvoRequestOptions options_;
  CvoParams* installed_ = nullptr;
  std::vector<std::unique_ptr<VoBinaryStreamReaderWrapper>> readers_;
};

// A parameter appended to a list: an input parameter when `input`, else an output one.
CvoParam* AppendParam(CvoParams* list, const char16_t* name, bool input);

}  // namespace vo
