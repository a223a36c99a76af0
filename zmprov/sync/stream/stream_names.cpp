#include <array>

#include "zmprov/sync/stream/same_word.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::sync {
namespace {

constexpr const char* kNull = "<null>";

constexpr std::array<const char*, 4> kProtocolNames = {"tcpip", "http", "https", "tls"};
constexpr std::array<const char*, kLayerTypeCount> kLayerNames = {
    "tcpip", "http",     "sim_fail", "stats",         "buffer", "zlib",
    "hdci",  "rsa_e2ee", "ecc_e2ee", "rsa_fips_e2ee", "iphone", "winrt"};

struct LayerPlugin {
  LayerType type;
  const char* file;
  const char* entry;
};
constexpr LayerPlugin kLayerPlugins[] = {
    {LayerType::kZlib, "twczlib16.dll", "CreateZlibCompressionStream"},
    {LayerType::kRsaE2ee, "twcrsa16.dll", "CreateRsaE2eeStream"},
    {LayerType::kEccE2ee, "twcecc16.dll", "CreateEccE2eeStream"},
    {LayerType::kRsaFipsE2ee, "twcrsafips16.dll", "CreateRsaFipsE2eeStream"},
};

struct TlsPlugin {
  const char* name;
  const char* file;
  const char* environment;
  const char* stream;
  const char* connection;
  const char* error;
};
constexpr std::array<TlsPlugin, kTlsTypeCount> kTlsPlugins = {{
    {"hdcistub", "hdcistub.dll", "HDCIGetEnvIface", "HDCIGetStreamIface", "HDCIGetStreamConnIface",
     "HDCIGetErrorIface"},
    {"ecc_tls", "twcecc16.dll", "GetEccHdciEnvIface", "GetEccHdciStreamIface",
     "GetEccHdciStreamConnIface", "GetEccHdciErrorIface"},
    {"rsa_tls", "twcrsa16.dll", "GetRsaHdciEnvIface", "GetRsaHdciStreamIface",
     "GetRsaHdciStreamConnIface", "GetRsaHdciErrorIface"},
    {"rsa_tls_fips", "twcrsafips16.dll", "GetRsaFipsHdciEnvIface", "GetRsaFipsHdciStreamIface",
     "GetRsaFipsHdciStreamConnIface", "GetRsaFipsHdciErrorIface"},
    {"rsa_tls_fips_capi", "twcrsafipscapi16.dll", "GetRsaFipsCapiHdciEnvIface",
     "GetRsaFipsCapiHdciStreamIface", "GetRsaFipsCapiHdciStreamConnIface",
     "GetRsaFipsCapiHdciErrorIface"},
}};

const TlsPlugin* Tls(TlsType type) {
  const auto i = static_cast<size_t>(type);
  return i >= 1 && i <= kTlsTypeCount ? &kTlsPlugins[i - 1] : nullptr;
}

const LayerPlugin* Plugin(LayerType type) {
  for (const LayerPlugin& plugin : kLayerPlugins) {
    if (plugin.type == type) return &plugin;
  }
  return nullptr;
}

}  // namespace

Protocol ProtocolFromName(std::string_view name) {
  for (size_t i = 0; i < kProtocolNames.size(); ++i) {
    if (SameWord(name, kProtocolNames[i])) return static_cast<Protocol>(i + 1);
  }
  return Protocol::kNone;
}

const char* ProtocolName(Protocol protocol) {
  const auto i = static_cast<size_t>(protocol);
  return i >= 1 && i <= kProtocolNames.size() ? kProtocolNames[i - 1] : kNull;
}

LayerType LayerTypeFromName(std::string_view name) {
  for (size_t i = 0; i < kLayerNames.size(); ++i) {
    if (SameWord(name, kLayerNames[i])) return static_cast<LayerType>(i + 1);
  }
  return LayerType::kNone;
}

const char* LayerTypeName(LayerType type) {
  const auto i = static_cast<size_t>(type);
  return i >= 1 && i <= kLayerNames.size() ? kLayerNames[i - 1] : kNull;
}

const char* TlsTypeName(TlsType type) { return Tls(type) ? Tls(type)->name : kNull; }
const char* TlsPluginFile(TlsType type) { return Tls(type) ? Tls(type)->file : nullptr; }
const char* TlsEnvGetterName(TlsType type) { return Tls(type) ? Tls(type)->environment : nullptr; }
const char* TlsStreamGetterName(TlsType type) { return Tls(type) ? Tls(type)->stream : nullptr; }
const char* TlsStreamConnGetterName(TlsType type) {
  return Tls(type) ? Tls(type)->connection : nullptr;
}
const char* TlsErrorGetterName(TlsType type) { return Tls(type) ? Tls(type)->error : nullptr; }
const char* LayerPluginFile(LayerType type) { return Plugin(type) ? Plugin(type)->file : nullptr; }
const char* LayerFactoryEntryName(LayerType type) {
  return Plugin(type) ? Plugin(type)->entry : nullptr;
}

}  // namespace zm::sync
