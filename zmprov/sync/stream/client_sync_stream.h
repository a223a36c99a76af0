#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "zmprov/engine/options/option_list.h"
#include "zmprov/sync/stream/stream_error.h"

namespace zm::sync {

// Stream layer types; the names are the words of stream parameters and error texts.
enum class LayerType : uint8_t {
  kNone = 0,
  kTcpip = 1,
  kHttp = 2,
  kSimFail = 3,
  kStats = 4,
  kBuffer = 5,
  kZlib = 6,
  kHdci = 7,
  kRsaE2ee = 8,
  kEccE2ee = 9,
  kRsaFipsE2ee = 10,
  kIphone = 11,
  kWinrt = 12,
};
inline constexpr int kLayerTypeCount = 12;

// Options that travel down a stack until a layer knows them.
enum class StreamOption : uint32_t {
  kNeedsRequestEnds = 0,  // HTTP answers 1
  kLastSendTime = 1,      // TCP/IP: seconds since 1970 of the last send (or the connect)
  kRelayCookies = 2,      // HTTP: the relay-server cookies as one text
  kTlsOn = 3,             // TLS: value nonzero turns TLS on
  kTlsEnvironment = 5,    // TLS: the plug-in environment handle
  kTlsStreamIface = 6,
  kTlsConnectionIface = 7,
  kTlsErrorIface = 8,
  kTimeout = 9,          // TCP/IP: seconds for connect, send and receive waits
  kAddRelayCookie = 11,  // HTTP: a relay-server cookie text (a const char*)
};

// One layer of a client sync stream stack. Every layer holds the one below it (none for the
// bottom layer) and passes bytes down and up. Plug-in layers implement the same interface.
class ClientSyncStream {
 public:
  virtual ~ClientSyncStream() = default;

  // Releases this layer and, first, the ones below it.
  virtual bool Release() = 0;
  // Reads this layer's parameters and initialises the layer below; false on any failure.
  virtual bool Init(OptionList& parameters) = 0;
  virtual bool Fini() = 0;
  virtual bool Connect() = 0;
  // True when the error object holds no error afterwards.
  virtual bool Disconnect() = 0;
  // n, the count so far when Write gave 0, or -1; 0 for n = 0.
  virtual int32_t WriteAll(const uint8_t* data, int32_t n) = 0;
  virtual int32_t Write(const uint8_t* data, int32_t n) = 0;
  virtual int32_t ReadAll(uint8_t* buffer, int32_t n) = 0;
  // Bytes delivered, 0 at the end of data, -1 on failure.
  virtual int32_t Read(uint8_t* buffer, int32_t n) = 0;
  virtual bool Flush(bool final) = 0;
  virtual bool SetOption(uint32_t layer_type, uint32_t option, uintptr_t value,
                         uintptr_t extra) = 0;
  virtual uintptr_t GetOption(uint32_t layer_type, uint32_t option) = 0;
  // The client has finished sending and will now read.
  virtual bool EndExchangeStep() = 0;
};

// What every built-in layer shares: the layer below, the conversation's error object and the
// hooks. The layer owns the layer below; Release frees the whole stack from the top.
class ClientSyncStreamBase : public ClientSyncStream {
 public:
  ClientSyncStreamBase(ClientSyncStream* lower, StreamErrorInfo& error,
                       const AllocatorCallbacks& callbacks)
      : lower_(lower), error_(error), callbacks_(callbacks) {}

  bool Release() override {
    if (lower_ != nullptr) lower_->Release();
    lower_ = nullptr;
    delete this;
    return true;
  }
  // Inline, so that plug-in layers built apart from the library can derive from this class.
  int32_t WriteAll(const uint8_t* data, int32_t n) override {
    int32_t done = 0;
    while (done < n) {
      const int32_t wrote = Write(data + done, n - done);
      if (wrote < 0) return -1;
      if (wrote == 0) return done;
      done += wrote;
    }
    return done;
  }
  int32_t ReadAll(uint8_t* buffer, int32_t n) override {
    int32_t done = 0;
    while (done < n) {
      const int32_t got = Read(buffer + done, n - done);
      if (got < 0) return -1;
      if (got == 0) return done;
      done += got;
    }
    return done;
  }

 protected:
  ClientSyncStream* lower_;
  StreamErrorInfo& error_;
  const AllocatorCallbacks& callbacks_;
  bool init_failed_ = false;
};

// The address an option carries in its value word.
template <typename T>
T* OptionAddress(uintptr_t value) {
  return reinterpret_cast<T*>(value);  // NOLINT(performance-no-int-to-ptr)
}

// A layer factory: a new layer over lower (null for the bottom layer), or null.
using LayerFactory = ClientSyncStream* (*)(ClientSyncStream* lower, StreamErrorInfo& error,
                                           const AllocatorCallbacks& callbacks, uintptr_t extra);

// The factory of a built-in layer; the extra word is unused.
template <typename Layer>
ClientSyncStream* CreateLayer(ClientSyncStream* lower, StreamErrorInfo& error,
                              const AllocatorCallbacks& callbacks, uintptr_t) {
  return new (std::nothrow) Layer(lower, error, callbacks);
}

// Reads typed stream parameters, setting codes 2, 3 and 4 with the value text on a bad value.
// Each answers true when the parameter was present and good.
bool ReadUnsignedParameter(OptionList& parameters, std::string_view key, uint32_t& out,
                           StreamErrorInfo& error, bool& bad, bool suffix = false);
bool ReadRangeParameter(OptionList& parameters, std::string_view key, uint32_t& low, uint32_t& high,
                        StreamErrorInfo& error, bool& bad);
bool ReadBoolParameter(OptionList& parameters, std::string_view key, bool& out,
                       StreamErrorInfo& error, bool& bad);
bool ReadTextParameter(OptionList& parameters, std::string_view key, std::string& out);

// Seconds since 1970.
uint32_t NowSeconds();

}  // namespace zm::sync
