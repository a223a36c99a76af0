#include "lumtrail/db/connection/db_settings.h"

#include <atomic>

namespace com_Telmora_Corrowin_dblayer {
namespace {

// The machine's settings. Until the registry of the platform layer is there, every value reads
// as missing, so the layer runs on its defaults, and nothing is written.
class MachineSettingsStore : public DbSettingsStore {
 public:
  std::optional<std::u16string> ReadString(const std::u16string&, const std::u16string&) override {
    return std::nullopt;
  }
  std::optional<uint32_t> ReadDword(const std::u16string&, const std::u16string&) override {
    return std::nullopt;
  }
  bool WriteDword(const std::u16string&, const std::u16string&, uint32_t) override { return false; }
};

MachineSettingsStore machine_store;
std::atomic<DbSettingsStore*> current_store{&machine_store};

}  // namespace

DbSettingsStore& GetDbSettingsStore() { return *current_store.load(); }

void SetDbSettingsStoreForTests(DbSettingsStore* store) {
  current_store.store(store != nullptr ? store : &machine_store);
}

}  // namespace com_Telmora_Corrowin_dblayer
