/*
 * Keeps, for each layer type and TLS type, the functions that drive it and the library they came
 * from, if any. Layer factories are either registered or loaded from a plug-in under a reference
 * count. A TLS plug-in is checked for its version and asked for its interface tables, after which
 * one environment per type is created and reused. Functions from a library are valid only while it
 * is loaded, so an environment is destroyed before its library is let go.
 */
#include "zmprov/sync/stream/stream_context.h"

#include <cstdlib>
#include <cstring>

#include "zmprov/sync/http/http_stream.h"
#include "zmprov/sync/stream/tcpip_stream.h"
#include "zmprov/sync/tls/hdci_stream.h"

namespace zm::sync {
namespace {

void* HeapAllocate(void*, size_t size) { return std::malloc(size); }
void* HeapReallocate(void*, void* memory, size_t size) { return std::realloc(memory, size); }
void HeapFree(void*, void* memory) { std::free(memory); }
int NoPoll(void*) { return 0; }

// The plug-in version packs the major number in the low half and the minor in the high half:
// 0x00020001 is major 1, minor 2.
uint16_t Low16(uint32_t value) { return static_cast<uint16_t>(value & 0xffffu); }
uint16_t High16(uint32_t value) { return static_cast<uint16_t>(value >> 16); }

}  // namespace

StreamContext::StreamContext() {
  // Environments are created with the address of this member, so it has to stay in place as long
  // as they live; the context cannot be copied or moved.
  plugin_allocator_ = HdciAllocator{HeapAllocate, HeapReallocate, HeapFree, NoPoll, nullptr};
}

StreamContext::~StreamContext() {
  for (LayerSlot& slot : layers_) slot.library.reset();
  // destroy may be code inside the plug-in, so the environment goes before the library. Index i
  // holds type i + 1: index 3 is kRsaFips.
  for (size_t i = 0; i < tls_.size(); ++i) {
    TlsSlot& slot = tls_[i];
    if (slot.environment != nullptr && slot.interfaces.environment.destroy != nullptr) {
      slot.interfaces.environment.destroy(slot.environment);
    }
    slot.environment = nullptr;
    // The FIPS library stays loaded once loaded: it cannot be unloaded safely.
    if (static_cast<TlsType>(i + 1) == TlsType::kRsaFips) {
      [[maybe_unused]] platform::Library* kept = slot.library.release();
    } else {
      slot.library.reset();
    }
  }
}

void StreamContext::RegisterBuiltIns(bool http) {
  SetFactory(LayerType::kTcpip, CreateLayer<TcpipClientSyncStream>);
  SetFactory(LayerType::kHdci, CreateLayer<HdciClientSyncStream>);
  // Without it the slot gets no factory here, and LoadLayerPlugin looks for a plug-in library
  // instead.
  if (http) SetFactory(LayerType::kHttp, CreateLayer<HttpClientSyncStream>);
}

bool StreamContext::SetFactory(LayerType type, LayerFactory factory) {
  const auto i = static_cast<int>(type);
  if (i < 1 || i > kLayerTypeCount) return false;
  layers_[Index(type)].factory = factory;
  return true;
}

bool StreamContext::SetTlsInterfaces(TlsType type, HdciGetEnvIface environment,
                                     HdciGetStreamIface stream, HdciGetStreamConnIface connection,
                                     HdciGetErrorIface error) {
  const auto i = static_cast<int>(type);
  if (i < 1 || i > kTlsTypeCount) return false;
  TlsInterfaces& interfaces = tls_[Index(type)].interfaces;
  if (environment != nullptr) environment(&interfaces.environment);
  if (stream != nullptr) stream(&interfaces.stream);
  if (connection != nullptr) connection(&interfaces.connection);
  if (error != nullptr) error(&interfaces.error);
  // The stream getter alone decides: null for it marks the type as not installed, even if other
  // tables were filled. No version is checked on this way in.
  interfaces.installed = stream != nullptr;
  return true;
}

void StreamContext::SetTlsEnvironment(TlsType type, void* environment) {
  const auto i = static_cast<int>(type);
  // The context takes charge of the environment: CreateEnvironment then makes none of its own, and
  // the destructor destroys it when a destroy function is set.
  if (i >= 1 && i <= kTlsTypeCount) tls_[Index(type)].environment = environment;
}

bool StreamContext::InstallTlsInterfaces(TlsType type, const TlsEntryPoints& entries,
                                         StreamErrorInfo& error) {
  TlsInterfaces& interfaces = tls_[Index(type)].interfaces;
  if (interfaces.installed) return true;
  if (entries.version == nullptr) {
    error.SetText(StreamCode::kEntryMissing, 0, kHdciVersionEntry);
    return false;
  }
  const uint32_t version = entries.version();
  // Both halves must match exactly, and the check comes before the getters run, since they fill
  // structures laid out for this version.
  if (Low16(version) != kHdciVersionMajor || High16(version) != kHdciVersionMinor) {
    error.SetNumbers4(StreamCode::kPluginVersion, 0,
                      {kHdciVersionMajor, kHdciVersionMinor, Low16(version), High16(version)});
    return false;
  }
  if (entries.environment == nullptr) {
    error.SetText(StreamCode::kEntryMissing, 0, TlsEnvGetterName(type));
    return false;
  }
  entries.environment(&interfaces.environment);
  if (entries.stream == nullptr) {
    error.SetText(StreamCode::kEntryMissing, 0, TlsStreamGetterName(type));
    return false;
  }
  entries.stream(&interfaces.stream);
  if (entries.connection == nullptr) {
    error.SetText(StreamCode::kEntryMissing, 0, TlsStreamConnGetterName(type));
    return false;
  }
  entries.connection(&interfaces.connection);
  if (entries.error == nullptr) {
    error.SetText(StreamCode::kEntryMissing, 0, TlsErrorGetterName(type));
    return false;
  }
  entries.error(&interfaces.error);
  // Set last, so tables filled only in part before an early return are not taken as ready.
  interfaces.installed = true;
  return true;
}

bool StreamContext::LoadTlsPlugin(TlsType type, const char* file, StreamErrorInfo& error) {
  const auto i = static_cast<int>(type);
  if (i < 1 || i > kTlsTypeCount) {
    error.SetText(StreamCode::kUnknownLayer, 0, TlsTypeName(type));
    return false;
  }
  if (file == nullptr) file = TlsPluginFile(type);
  TlsSlot& slot = tls_[Index(type)];
  platform::SystemError system = platform::SystemError::kSuccess;
  slot.library = platform::Library::Load(file, &system);
  if (slot.library == nullptr) {
    error.SetText(StreamCode::kLibraryMissing, static_cast<uint32_t>(system), file);
    return false;
  }
  TlsEntryPoints entries;
  entries.version = slot.library->SymbolAs<HdciGetVersion>(kHdciVersionEntry);
  entries.environment = slot.library->SymbolAs<HdciGetEnvIface>(TlsEnvGetterName(type));
  entries.stream = slot.library->SymbolAs<HdciGetStreamIface>(TlsStreamGetterName(type));
  entries.connection =
      slot.library->SymbolAs<HdciGetStreamConnIface>(TlsStreamConnGetterName(type));
  entries.error = slot.library->SymbolAs<HdciGetErrorIface>(TlsErrorGetterName(type));
  if (!InstallTlsInterfaces(type, entries, error)) {
    // The tables are cleared before the library goes, so no pointer is left into unloaded code.
    slot.interfaces = TlsInterfaces{};
    slot.library.reset();
    return false;
  }
  return true;
}

bool StreamContext::CreateEnvironment(TlsType type, const HdciParm* parms, StreamErrorInfo& error) {
  TlsSlot& slot = tls_[Index(type)];
  // An existing environment is reused as it is, so parms count only for the call that creates it.
  if (slot.environment != nullptr) return true;
  if (slot.interfaces.environment.create == nullptr) {
    error.SetText(StreamCode::kEntryMissing, 0, TlsEnvGetterName(type));
    return false;
  }
  HdciEnvError failure{};
  slot.environment =
      slot.interfaces.environment.create(&plugin_allocator_, 0, parms, "Unspecified", &failure);
  if (slot.environment != nullptr) return true;
  failure.text[sizeof failure.text - 1] = '\0';
  // Reports the most specific cause at hand: the stub's own text if flagged, then the plug-in's
  // code as it stands, then just the name of the type.
  if (type == TlsType::kStub && failure.flag != 0) {
    error.SetText(StreamCode::kStubEnvironment, 0, failure.text);
  } else if (failure.code != 0) {
    error.Set(failure.code, 0);
  } else {
    error.SetText(StreamCode::kUnknownLayer, 0, TlsTypeName(type));
  }
  return false;
}

// type must be 1 to 5: Index subtracts 1, so kNone would become a huge size_t.
bool StreamContext::EnsureTlsEnvironment(TlsType type, StreamErrorInfo& error) {
  if (!tls_[Index(type)].interfaces.installed && !LoadTlsPlugin(type, nullptr, error)) {
    return false;
  }
  return CreateEnvironment(type, nullptr, error);
}

bool StreamContext::EnsureTlsPlugin(TlsType type, const TlsEntryPoints* entries, const char* file,
                                    const char* environment_parameters, StreamErrorInfo& error) {
  const auto i = static_cast<int>(type);
  if (i < 1 || i > kTlsTypeCount) {
    error.SetText(StreamCode::kUnknownLayer, 0, TlsTypeName(type));
    return false;
  }
  if (!tls_[Index(type)].interfaces.installed) {
    const bool ok = entries != nullptr ? InstallTlsInterfaces(type, *entries, error)
                                       : LoadTlsPlugin(type, file, error);
    if (!ok) return false;
  }
  if (environment_parameters == nullptr) return CreateEnvironment(type, nullptr, error);
  // The text is parsed even when the environment exists, so malformed text fails although valid
  // text would change nothing.
  OptionList parsed;
  if (parsed.Parse(environment_parameters) != OptionResult::kOk) {
    error.SetText(StreamCode::kParameterText, 0, environment_parameters);
    return false;
  }
  const PluginParms parms(parsed);
  return CreateEnvironment(type, parms.Head(), error);
}

bool StreamContext::LoadLayerPlugin(LayerType type, StreamErrorInfo& error) {
  const auto i = static_cast<int>(type);
  if (i < 1 || i > kLayerTypeCount) {
    error.SetText(StreamCode::kUnknownLayer, 0, LayerTypeName(type));
    return false;
  }
  LayerSlot& slot = layers_[Index(type)];
  if (slot.factory != nullptr && slot.library == nullptr) return true;  // built in
  const char* file = LayerPluginFile(type);
  if (file == nullptr) {
    error.SetText(StreamCode::kUnknownLayer, 0, LayerTypeName(type));
    return false;
  }
  if (slot.library != nullptr) {
    ++slot.references;
    return true;
  }
  platform::SystemError system = platform::SystemError::kSuccess;
  // Held locally until the factory is found: on a missing entry the library is let go on return
  // and the slot stays untouched.
  auto library = platform::Library::Load(file, &system);
  if (library == nullptr) {
    error.SetText(StreamCode::kLibraryMissing, static_cast<uint32_t>(system), file);
    return false;
  }
  const auto factory = library->SymbolAs<LayerFactory>(LayerFactoryEntryName(type));
  if (factory == nullptr) {
    error.SetText(StreamCode::kEntryMissing, 0, LayerFactoryEntryName(type));
    return false;
  }
  slot.library = std::move(library);
  slot.factory = factory;
  slot.references = 1;
  return true;
}

void StreamContext::ReleaseLayerPlugin(LayerType type) {
  const auto i = static_cast<int>(type);
  if (i < 1 || i > kLayerTypeCount) return;
  LayerSlot& slot = layers_[Index(type)];
  // A built-in layer has no library, so its release does nothing and its factory survives; callers
  // can release a mixed list without telling the kinds apart.
  if (slot.library == nullptr || slot.references == 0) return;
  if (--slot.references == 0) {
    // The factory must go with the library: LoadLayerPlugin takes a slot with a factory but no
    // library for a built-in layer and would hand out a dangling pointer.
    slot.factory = nullptr;
    slot.library.reset();
  }
}

bool StreamContext::LoadLayerPlugins(const std::vector<LayerType>& layers, StreamErrorInfo& error) {
  for (size_t i = 0; i < layers.size(); ++i) {
    if (!LoadLayerPlugin(layers[i], error)) {
      // A failed load takes no reference, so only the entries before i are given back: if the
      // third of three fails, the first two are released. A plug-in type listed twice is counted
      // and released twice.
      ReleaseLayerPlugins(std::vector<LayerType>(layers.begin(), layers.begin() + i));
      return false;
    }
  }
  return true;
}

void StreamContext::ReleaseLayerPlugins(const std::vector<LayerType>& layers) {
  for (LayerType type : layers) ReleaseLayerPlugin(type);
}

void RemoveTlsIdentityOptions(OptionList& parameters) {
  // Removes by name whatever the list holds at that moment, so it has to run before the library
  // adds its own options, as RequestServerText does.
  for (const char* key :
       {"_trusted_certs_ptr", "_trusted_certs_size", "_identity_ptr", "_identity_size"}) {
    parameters.RemoveAll(key);
  }
}

}  // namespace zm::sync
