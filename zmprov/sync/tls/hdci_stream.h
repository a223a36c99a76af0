#pragma once

#include <memory>

#include "zmprov/engine/provider/hdci_interface.h"
#include "zmprov/engine/provider/plugin_parms.h"
#include "zmprov/sync/stream/client_sync_stream.h"

namespace zm::sync {

// TLS between the TCP/IP layer and HTTP or the framing. The cryptography is a plug-in's: this
// layer drives it through the interface records the stream context filled, and lends it
// callbacks that move the encrypted bytes on the layer below. TLS can be switched off while
// connected, so that a proxy's CONNECT goes in clear text first.
class HdciClientSyncStream final : public ClientSyncStreamBase {
 public:
  using ClientSyncStreamBase::ClientSyncStreamBase;
  ~HdciClientSyncStream() override;

  bool Release() override;
  bool Init(OptionList& parameters) override;
  bool Fini() override;
  bool Connect() override;
  bool Disconnect() override;
  int32_t Write(const uint8_t* data, int32_t n) override;
  int32_t Read(uint8_t* buffer, int32_t n) override;
  bool Flush(bool final) override;
  bool SetOption(uint32_t layer_type, uint32_t option, uintptr_t value, uintptr_t extra) override;
  uintptr_t GetOption(uint32_t layer_type, uint32_t option) override;
  bool EndExchangeStep() override;

 private:
  static int IoOpen(void* context);
  static int IoRead(void* context, uint8_t* buffer, size_t size, size_t* count);
  static int IoWrite(void* context, const uint8_t* data, size_t size);
  void Report(const HdciErrorRecord* record);

  const HdciStreamIface* stream_iface_ = nullptr;
  const HdciStreamConnIface* connection_iface_ = nullptr;
  const HdciErrorIface* error_iface_ = nullptr;
  void* environment_ = nullptr;
  void* stream_ = nullptr;
  void* connection_ = nullptr;
  HdciIoCallbacks io_{IoOpen, IoRead, IoWrite, IoOpen};
  std::unique_ptr<PluginParms> parms_;
  HdciErrorRecord plugin_error_{};
  bool tls_on_ = true;
};

}  // namespace zm::sync
