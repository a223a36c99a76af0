#include "zmprov/engine/provider/fips_provider.h"

#include <memory>

#include "platform/library.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/provider/external_provider.h"

namespace zm {
namespace {

struct FipsState {
  std::unique_ptr<platform::Library> library;
  HdciBlockEncrypterIface block{};
  HdciBlockEncrypterSessionIface session{};
};

FipsState& State() {
  static FipsState state;
  return state;
}

bool Missing(const char* entry) {
  SetErrorStr2(SqlCode::kLibraryEntryMissing, entry, kFipsLibraryName);
  return false;
}

// What a provider's keys are made in; its address is all a provider is given.
struct CryptoContext {
  int unused = 0;
};

}  // namespace

bool BindFipsProvider(HdciBlockEncrypterIface& block, HdciBlockEncrypterSessionIface& session) {
  FipsState& s = State();
  if (s.library == nullptr) {
    std::unique_ptr<platform::Library> loaded = platform::Library::Load(kFipsLibraryName, nullptr);
    if (loaded == nullptr) {
      SetErrorStr(SqlCode::kLibraryNotLoaded, kFipsLibraryName);
      return false;
    }
    const auto version = loaded->SymbolAs<HdciGetVersion>(kHdciGetVersionName);
    if (version == nullptr) return Missing(kHdciGetVersionName);
    if (version() != kHdciVersion) {
      SetErrorStr(SqlCode::kEncryptionLibraryVersion, kFipsLibraryName);
      return false;
    }
    const auto get_block =
        loaded->SymbolAs<HdciGetBlockEncrypterIface>(kHdciGetBlockEncrypterIfaceName);
    if (get_block == nullptr) return Missing(kHdciGetBlockEncrypterIfaceName);
    const auto get_session =
        loaded->SymbolAs<HdciGetBlockEncrypterSessionIface>(kHdciGetBlockEncrypterSessionIfaceName);
    if (get_session == nullptr) return Missing(kHdciGetBlockEncrypterSessionIfaceName);
    get_block(&s.block);
    get_session(&s.session);
    s.library = std::move(loaded);
    AddEngineShutdownHook(UnloadFipsProvider);
  }
  block = s.block;
  session = s.session;
  return true;
}

void UnloadFipsProvider() { State() = FipsState{}; }

void* BuiltinCryptoContext() {
  static CryptoContext context;
  return &context;
}

}  // namespace zm
