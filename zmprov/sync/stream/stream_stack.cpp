#include <algorithm>

#include "zmprov/sync/stream/same_word.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::sync {
namespace {

bool Has(OptionList& parameters, std::string_view key) {
  return parameters.LastMatch(key, 0) != nullptr;
}

// Inserts type after the anchor, or at the end; a type already there stays where it is.
bool InsertLayer(std::vector<LayerType>& layers, LayerType type, LayerType anchor) {
  auto end = layers.end();
  if (anchor != LayerType::kNone) {
    end = std::find(layers.begin(), layers.end(), anchor);
    if (end == layers.end()) return false;
    ++end;
  }
  if (std::find(layers.begin(), end, type) != end) return true;
  if (layers.size() >= kMaxStackLayers) return false;
  layers.insert(end, type);
  return true;
}

// A choice between "rsa" (the default) and "ecc"; nullopt for another word.
std::optional<bool> ChooseEcc(OptionList& parameters, std::string_view key,
                              StreamErrorInfo& error) {
  std::string_view word;
  if (parameters.FindString(key, word, OptionList::kMarkRead) != OptionResult::kOk) return false;
  if (SameWord(word, "ecc")) return true;
  if (SameWord(word, "rsa")) return false;
  error.SetText(StreamCode::kUnknownProtocol, 0, word);
  return std::nullopt;
}

bool AddDefault(OptionList& parameters, std::string_view key, std::string_view value,
                StreamErrorInfo& error) {
  if (parameters.Append(key, value) == OptionResult::kOk) return true;
  error.Set(StreamCode::kNoMemory);
  return false;
}

bool ChooseLayers(OptionList& parameters, Protocol protocol, bool fips,
                  std::vector<LayerType>& layers, StreamErrorInfo& error) {
  switch (protocol) {
    case Protocol::kTcpip:
      layers = {LayerType::kTcpip};
      break;
    case Protocol::kHttp:
      layers = {LayerType::kTcpip, LayerType::kHttp};
      break;
    case Protocol::kHttps:
      layers = {LayerType::kTcpip, LayerType::kHdci, LayerType::kHttp};
      break;
    default:
      layers = {LayerType::kTcpip, LayerType::kHdci};
      break;
  }
  if (Has(parameters, "e2ee_public_key")) {
    const std::optional<bool> ecc = ChooseEcc(parameters, "e2ee_type", error);
    if (!ecc) return false;
    InsertLayer(layers,
                *ecc   ? LayerType::kEccE2ee
                : fips ? LayerType::kRsaFipsE2ee
                       : LayerType::kRsaE2ee,
                LayerType::kNone);
  }
  std::string_view compression;
  if (parameters.FindString("compression", compression, OptionList::kMarkRead) ==
          OptionResult::kOk ||
      parameters.FindString("_default_compression", compression, OptionList::kMarkRead) ==
          OptionResult::kOk) {
    if (SameWord(compression, "zlib")) {
      InsertLayer(layers, LayerType::kZlib, LayerType::kNone);
    } else if (!SameWord(compression, "none")) {
      error.SetText(StreamCode::kUnknownCompression, 0, compression);
      return false;
    }
  }
  if (Has(parameters, "_write_buffer_size") || Has(parameters, "_read_buffer_size")) {
    std::string_view before;
    LayerType anchor = LayerType::kNone;
    if (parameters.FindString("_buffer_before", before, OptionList::kMarkRead) ==
        OptionResult::kOk) {
      anchor = LayerTypeFromName(before);
    }
    InsertLayer(layers, LayerType::kBuffer, anchor);
  }
  return true;
}

bool AddDefaults(OptionList& parameters, Protocol protocol, StreamErrorInfo& error) {
  if (Has(parameters, "proxy_host") || Has(parameters, "proxy_port")) {
    if (protocol == Protocol::kHttp &&
        !AddDefault(parameters, "_default_proxy_port", "8080", error)) {
      return false;
    }
    if (protocol == Protocol::kHttps &&
        !AddDefault(parameters, "_default_proxy_port", "8081", error)) {
      return false;
    }
  }
  if (!Has(parameters, "_default_port")) {
    const char* port = protocol == Protocol::kHttp    ? "80"
                       : protocol == Protocol::kHttps ? "443"
                                                      : "2439";
    if (!AddDefault(parameters, "_default_port", port, error)) return false;
  }
  if (protocol == Protocol::kHttps && !Has(parameters, "_using_https") &&
      !AddDefault(parameters, "_using_https", "true", error)) {
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<StreamStack> BuildStreamStack(StreamContext& context, std::string_view word,
                                              StreamErrorInfo& error, OptionList& parameters,
                                              const AllocatorCallbacks& callbacks) {
  const Protocol protocol = ProtocolFromName(word);
  if (protocol == Protocol::kNone) {
    error.SetText(StreamCode::kUnknownProtocol, 0, word);
    return nullptr;
  }
  const bool use_tls = protocol == Protocol::kHttps || protocol == Protocol::kTls;
  bool fips = false;
  if (OptionNode* node = parameters.LastMatch("fips", OptionList::kMarkRead)) {
    if (node->GetBool(fips) != OptionResult::kOk) {
      error.SetText(StreamCode::kNotBoolean, 0, node->Value());
      return nullptr;
    }
  }
  const bool identity_by_name = fips && Has(parameters, "identity_name");
  const std::optional<bool> ecc_tls = ChooseEcc(parameters, "tls_type", error);
  if (!ecc_tls) return nullptr;

  auto stack = std::make_unique<StreamStack>();
  if (!ChooseLayers(parameters, protocol, fips, stack->layers, error)) return nullptr;
  if (!AddDefaults(parameters, protocol, error)) return nullptr;
  if (!context.LoadLayerPlugins(stack->layers, error)) return nullptr;

  if (use_tls) {
    if (context.Interfaces(TlsType::kStub).installed) {
      stack->tls_type = TlsType::kStub;
    } else if (fips) {
      stack->tls_type = identity_by_name ? TlsType::kRsaFipsCapi : TlsType::kRsaFips;
    } else {
      stack->tls_type = *ecc_tls ? TlsType::kEcc : TlsType::kRsa;
    }
    if (!context.EnsureTlsEnvironment(stack->tls_type, error)) {
      context.ReleaseLayerPlugins(stack->layers);
      return nullptr;
    }
  }

  ClientSyncStream* top = nullptr;
  for (LayerType type : stack->layers) {
    const LayerFactory factory = context.Factory(type);
    ClientSyncStream* layer = factory == nullptr ? nullptr : factory(top, error, callbacks, 0);
    if (layer == nullptr) {
      if (top != nullptr) top->Release();
      context.ReleaseLayerPlugins(stack->layers);
      if (factory == nullptr) {
        error.SetText(StreamCode::kUnknownLayer, 0, LayerTypeName(type));
      } else {
        error.Set(StreamCode::kNoMemory);
      }
      return nullptr;
    }
    top = layer;
  }
  // Every protocol's list starts with the TCP/IP layer; an empty one would build nothing.
  if (top == nullptr) {
    context.ReleaseLayerPlugins(stack->layers);
    error.SetText(StreamCode::kUnknownLayer, 0, LayerTypeName(LayerType::kNone));
    return nullptr;
  }

  if (use_tls) {
    const TlsInterfaces& interfaces = context.Interfaces(stack->tls_type);
    const auto hdci = static_cast<uint32_t>(LayerType::kHdci);
    top->SetOption(hdci, static_cast<uint32_t>(StreamOption::kTlsEnvironment),
                   reinterpret_cast<uintptr_t>(context.Environment(stack->tls_type)), 0);
    top->SetOption(hdci, static_cast<uint32_t>(StreamOption::kTlsStreamIface),
                   reinterpret_cast<uintptr_t>(&interfaces.stream), 0);
    top->SetOption(hdci, static_cast<uint32_t>(StreamOption::kTlsConnectionIface),
                   reinterpret_cast<uintptr_t>(&interfaces.connection), 0);
    top->SetOption(hdci, static_cast<uint32_t>(StreamOption::kTlsErrorIface),
                   reinterpret_cast<uintptr_t>(&interfaces.error), 0);
  }
  if (!top->Init(parameters)) {
    top->Release();
    context.ReleaseLayerPlugins(stack->layers);
    return nullptr;
  }
  stack->top = top;
  return stack;
}

bool ReleaseStreamStack(StreamContext& context, std::unique_ptr<StreamStack> stack) {
  if (stack == nullptr) return true;
  if (stack->top != nullptr) {
    stack->top->Fini();
    stack->top->Release();
  }
  context.ReleaseLayerPlugins(stack->layers);
  return true;
}

void ReleaseSyncStreamHolder(StreamContext* context, SyncStreamHolder& holder) {
  if (context != nullptr && holder.stack != nullptr) {
    holder.stack->top->Disconnect();
    ReleaseStreamStack(*context, std::move(holder.stack));
  }
  holder.stack.reset();
  holder.options.reset();
  holder.error.Clear();
}

}  // namespace zm::sync
