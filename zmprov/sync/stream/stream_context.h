#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/library.h"
#include "zmprov/engine/provider/hdci_interface.h"
#include "zmprov/engine/provider/plugin_parms.h"
#include "zmprov/sync/stream/client_sync_stream.h"

namespace zm::sync {

// The words of the "Stream" parameter.
enum class Protocol : uint8_t { kNone = 0, kTcpip = 1, kHttp = 2, kHttps = 3, kTls = 4 };

// The TLS plug-ins the TLS layer can drive.
enum class TlsType : uint8_t {
  kNone = 0,
  kStub = 1,
  kEcc = 2,
  kRsa = 3,
  kRsaFips = 4,
  kRsaFipsCapi = 5,
};
inline constexpr int kTlsTypeCount = 5;
inline constexpr size_t kMaxStackLayers = 7;

// Name tables. Unknown numbers give "<null>" (names) or null (files and entry points); unknown
// names give 0.
Protocol ProtocolFromName(std::string_view name);
const char* ProtocolName(Protocol protocol);
LayerType LayerTypeFromName(std::string_view name);
const char* LayerTypeName(LayerType type);
const char* TlsTypeName(TlsType type);
const char* TlsPluginFile(TlsType type);
const char* LayerPluginFile(LayerType type);
const char* LayerFactoryEntryName(LayerType type);
const char* TlsEnvGetterName(TlsType type);
const char* TlsStreamGetterName(TlsType type);
const char* TlsStreamConnGetterName(TlsType type);
const char* TlsErrorGetterName(TlsType type);
inline constexpr const char* kHdciVersionEntry = "HDCIGetVersion";

// The entry points of a TLS plug-in, when they are lent rather than loaded.
struct TlsEntryPoints {
  HdciGetVersion version = nullptr;
  HdciGetEnvIface environment = nullptr;
  HdciGetStreamIface stream = nullptr;
  HdciGetStreamConnIface connection = nullptr;
  HdciGetErrorIface error = nullptr;
};

// What the TLS layer needs of one TLS type once its plug-in is in place.
struct TlsInterfaces {
  HdciEnvIface environment{};
  HdciStreamIface stream{};
  HdciStreamConnIface connection{};
  HdciErrorIface error{};
  bool installed = false;
};

// A built stack: the top layer, the layer types bottom first, and the TLS type in use.
struct StreamStack {
  ClientSyncStream* top = nullptr;
  std::vector<LayerType> layers;
  TlsType tls_type = TlsType::kNone;
};

// Knows how to make each layer type and which plug-in libraries are loaded. One per process
// for synchronization (file transfer keeps its own); the engine lock serialises its use.
class StreamContext {
 public:
  StreamContext();
  ~StreamContext();
  StreamContext(const StreamContext&) = delete;
  StreamContext& operator=(const StreamContext&) = delete;

  // Registers the built-in layers; "http" only when HTTP synchronization is enabled.
  void RegisterBuiltIns(bool http);
  bool SetFactory(LayerType type, LayerFactory factory);

  bool SetTlsInterfaces(TlsType type, HdciGetEnvIface environment, HdciGetStreamIface stream,
                        HdciGetStreamConnIface connection, HdciGetErrorIface error);
  void SetTlsEnvironment(TlsType type, void* environment);
  bool LoadTlsPlugin(TlsType type, const char* file, StreamErrorInfo& error);
  bool InstallTlsInterfaces(TlsType type, const TlsEntryPoints& entries, StreamErrorInfo& error);
  bool EnsureTlsPlugin(TlsType type, const TlsEntryPoints* entries, const char* file,
                       const char* environment_parameters, StreamErrorInfo& error);
  bool EnsureTlsEnvironment(TlsType type, StreamErrorInfo& error);

  bool LoadLayerPlugin(LayerType type, StreamErrorInfo& error);
  void ReleaseLayerPlugin(LayerType type);
  bool LoadLayerPlugins(const std::vector<LayerType>& layers, StreamErrorInfo& error);
  void ReleaseLayerPlugins(const std::vector<LayerType>& layers);

  const TlsInterfaces& Interfaces(TlsType type) const { return tls_[Index(type)].interfaces; }
  void* Environment(TlsType type) const { return tls_[Index(type)].environment; }
  LayerFactory Factory(LayerType type) const { return layers_[Index(type)].factory; }
  const HdciAllocator& PluginAllocator() const { return plugin_allocator_; }

 private:
  struct LayerSlot {
    LayerFactory factory = nullptr;
    std::unique_ptr<platform::Library> library;
    uint32_t references = 0;
  };
  struct TlsSlot {
    std::unique_ptr<platform::Library> library;
    void* environment = nullptr;
    TlsInterfaces interfaces;
  };
  static size_t Index(LayerType type) { return static_cast<size_t>(type) - 1; }
  static size_t Index(TlsType type) { return static_cast<size_t>(type) - 1; }
  bool CreateEnvironment(TlsType type, const HdciParm* parms, StreamErrorInfo& error);

  std::array<LayerSlot, kLayerTypeCount> layers_;
  std::array<TlsSlot, kTlsTypeCount> tls_;
  HdciAllocator plugin_allocator_{};
};

// Builds the stack for a stream word over the caller's parameters, to which it adds default
// entries. Null with the error object set on failure.
std::unique_ptr<StreamStack> BuildStreamStack(StreamContext& context, std::string_view word,
                                              StreamErrorInfo& error, OptionList& parameters,
                                              const AllocatorCallbacks& callbacks);
bool ReleaseStreamStack(StreamContext& context, std::unique_ptr<StreamStack> stack);

// How a synchronization keeps its transport between calls: the stack (null until built), the
// stream parameters (null until parsed), the hooks and the error object of its conversations.
struct SyncStreamHolder {
  std::unique_ptr<StreamStack> stack;
  std::unique_ptr<OptionList> options;
  AllocatorCallbacks callbacks;
  StreamErrorInfo error;
};

// Disconnects and releases the holder's stack (when the context exists), drops its options and
// clears its error.
void ReleaseSyncStreamHolder(StreamContext* context, SyncStreamHolder& holder);

// The TLS identity options a caller's text may never set: the library adds its own.
void RemoveTlsIdentityOptions(OptionList& parameters);

}  // namespace zm::sync
