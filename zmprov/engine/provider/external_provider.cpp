#include "zmprov/engine/provider/external_provider.h"

#include <cstdlib>
#include <memory>

#include "platform/library.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/options/option_list.h"
#include "zmprov/engine/provider/plugin_parms.h"

namespace zm {
namespace {

constexpr size_t kShownSyntaxChars = 31;
constexpr const char* kEnvironmentName = "Unspecified";

struct ProviderState {
  bool bound = false;
  std::string name;
  std::unique_ptr<platform::Library> library;
  ExternalProviderEntries entries;
  HdciEnvIface environment_iface{};
  HdciErrorIface error_iface{};
  HdciBlockEncrypterIface block{};
  HdciBlockEncrypterSessionIface session{};
  HdciPasswordHasherIface hasher{};
  bool has_block = false;
  bool has_hasher = false;
  bool has_streams = false;
  void* environment = nullptr;
  ExternalStreamHooks stream_hooks;
};

void* HeapAllocate(void*, size_t size) { return std::malloc(size); }
void* HeapReallocate(void*, void* memory, size_t size) { return std::realloc(memory, size); }
void HeapFree(void*, void* memory) { std::free(memory); }
int NeverCancelled(void*) { return 0; }

// The memory a provider takes for its environment, keys and sessions.
const HdciAllocator kProviderAllocator{HeapAllocate, HeapReallocate, HeapFree, NeverCancelled,
                                       nullptr};

ProviderState& State() {
  static ProviderState state;
  return state;
}

bool MissingEntry(const char* entry, const std::string& library) {
  SetErrorStr2(SqlCode::kLibraryEntryMissing, entry, library.c_str());
  return false;
}

// A pair of getters is optional as a whole: both or neither.
bool CheckPair(const void* first, const char* first_name, const void* second,
               const char* second_name, const std::string& library) {
  if ((first == nullptr) == (second == nullptr)) return true;
  return MissingEntry(first == nullptr ? first_name : second_name, library);
}

void ClearState(ProviderState& s) {
  const ExternalStreamHooks hooks = s.stream_hooks;
  std::unique_ptr<platform::Library> library = std::move(s.library);
  s = ProviderState{};
  s.stream_hooks = hooks;
  library.reset();
}

}  // namespace

void SetExternalStreamHooks(const ExternalStreamHooks& hooks) { State().stream_hooks = hooks; }

bool LoadExternalEncryptionProvider(const std::string& library) {
  ProviderState& s = State();
  if (s.bound) return true;
  auto loaded = platform::Library::Load(library, nullptr);
  if (loaded == nullptr) {
    SetErrorStr(SqlCode::kLibraryNotLoaded, library.c_str());
    return false;
  }
  ExternalProviderEntries entries;
  entries.version = loaded->SymbolAs<HdciGetVersion>(kHdciGetVersionName);
  entries.environment = loaded->SymbolAs<HdciGetEnvIface>(kHdciGetEnvIfaceName);
  entries.error = loaded->SymbolAs<HdciGetErrorIface>(kHdciGetErrorIfaceName);
  entries.block_encrypter =
      loaded->SymbolAs<HdciGetBlockEncrypterIface>(kHdciGetBlockEncrypterIfaceName);
  entries.block_session =
      loaded->SymbolAs<HdciGetBlockEncrypterSessionIface>(kHdciGetBlockEncrypterSessionIfaceName);
  entries.password_hasher =
      loaded->SymbolAs<HdciGetPasswordHasherIface>(kHdciGetPasswordHasherIfaceName);
  entries.stream = loaded->SymbolAs<HdciGetStreamIface>(kHdciGetStreamIfaceName);
  entries.stream_connection = loaded->SymbolAs<HdciGetStreamConnIface>(kHdciGetStreamConnIfaceName);
  if (!BindExternalEncryptionProvider(entries, library)) return false;
  s.library = std::move(loaded);
  return true;
}

bool BindExternalEncryptionProvider(const ExternalProviderEntries& entries,
                                    const std::string& library) {
  ProviderState& s = State();
  if (s.bound) return true;
  if (entries.version == nullptr) return MissingEntry(kHdciGetVersionName, library);
  if (entries.version() != kHdciVersion) {
    SetErrorStr(SqlCode::kEncryptionLibraryVersion, library.c_str());
    return false;
  }
  if (entries.environment == nullptr) return MissingEntry(kHdciGetEnvIfaceName, library);
  if (entries.error == nullptr) return MissingEntry(kHdciGetErrorIfaceName, library);
  if (!CheckPair(reinterpret_cast<const void*>(entries.block_encrypter),
                 kHdciGetBlockEncrypterIfaceName,
                 reinterpret_cast<const void*>(entries.block_session),
                 kHdciGetBlockEncrypterSessionIfaceName, library) ||
      !CheckPair(reinterpret_cast<const void*>(entries.stream), kHdciGetStreamIfaceName,
                 reinterpret_cast<const void*>(entries.stream_connection),
                 kHdciGetStreamConnIfaceName, library)) {
    return false;
  }
  entries.environment(&s.environment_iface);
  entries.error(&s.error_iface);
  if (entries.block_encrypter != nullptr) {
    entries.block_encrypter(&s.block);
    entries.block_session(&s.session);
    s.has_block = true;
  }
  if (entries.password_hasher != nullptr) {
    entries.password_hasher(&s.hasher);
    s.has_hasher = true;
  }
  s.entries = entries;
  s.name = library;
  s.bound = true;
  AddEngineShutdownHook(UnloadExternalEncryptionProvider);
  if (entries.stream != nullptr) {
    s.has_streams = true;
    if (s.stream_hooks.install != nullptr) s.stream_hooks.install(entries);
  }
  return true;
}

bool CreateEncryptionEnvironment(const HdciParm* parms) {
  ProviderState& s = State();
  if (!s.bound) {
    SetErrorStr(SqlCode::kLibraryNotLoaded, s.name.c_str());
    return false;
  }
  if (s.environment != nullptr) return true;
  if (s.environment_iface.create == nullptr) return MissingEntry(kHdciGetEnvIfaceName, s.name);
  HdciEnvError failure{};
  s.environment =
      s.environment_iface.create(&kProviderAllocator, 0, parms, kEnvironmentName, &failure);
  if (s.environment == nullptr) {
    failure.text[sizeof failure.text - 1] = '\0';
    SetErrorStr(SqlCode::kEncryptionFailed,
                failure.text[0] != '\0' ? failure.text : s.name.c_str());
    return false;
  }
  if (s.has_streams && s.stream_hooks.set_environment != nullptr) {
    s.stream_hooks.set_environment(s.environment);
  }
  return true;
}

bool ConfigureEncryptionProvider(const char* option_text) {
  OptionList options;
  const char* text = option_text != nullptr ? option_text : "";
  const OptionResult parsed = options.Parse(text);
  if (parsed == OptionResult::kNoMemory) {
    SetError(SqlCode::kOutOfMemory);
    return false;
  }
  if (parsed != OptionResult::kOk) {
    const std::string shown(
        std::string_view(text).substr(options.ErrorPosition(), kShownSyntaxChars));
    SetErrorStr(SqlCode::kBadParameterList, shown.c_str());
    return false;
  }
  const PluginParms parms(options);
  const bool ok = CreateEncryptionEnvironment(parms.Head());
  parms.MarkUsed(options);
  return ok;
}

void UnloadExternalEncryptionProvider() {
  ProviderState& s = State();
  if (!s.bound) return;
  if (s.has_streams && s.stream_hooks.withdraw != nullptr) s.stream_hooks.withdraw();
  if (s.environment != nullptr && s.environment_iface.destroy != nullptr) {
    s.environment_iface.destroy(s.environment);
  }
  ClearState(s);
}

bool ExternalProviderBound() { return State().bound; }
bool ExternalBlockEncrypterAvailable() { return State().bound && State().has_block; }
bool ExternalPasswordHasherAvailable() { return State().bound && State().has_hasher; }
bool ExternalStreamsAvailable() { return State().bound && State().has_streams; }
const HdciBlockEncrypterIface& ExternalBlockEncrypter() { return State().block; }
const HdciBlockEncrypterSessionIface& ExternalBlockSession() { return State().session; }
const HdciPasswordHasherIface& ExternalPasswordHasher() { return State().hasher; }
const HdciErrorIface& ExternalErrorIface() { return State().error_iface; }
const std::string& ExternalProviderName() { return State().name; }

void* ExternalEnvironment() {
  if (State().environment == nullptr && !CreateEncryptionEnvironment(nullptr)) return nullptr;
  return State().environment;
}

}  // namespace zm
