/*
 * Gives the layer its machine settings through one replaceable store. GetDbSettingsStore hands out
 * the store current at the time of the call, which is the registry's local-machine hive until
 * SetDbSettingsStoreForTests swaps the pointer.
 */
#include "lumtrail/db/connection/db_settings.h"

#include <atomic>

#include "common/registry/registry_helpers.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

// The machine's settings: the local-machine hive of the registry.
class MachineSettingsStore : public DbSettingsStore {
 public:
  std::optional<std::u16string> ReadString(const std::u16string& key,
                                           const std::u16string& value) override {
    CWideString text;
    // A failed read gives nothing, not an empty string, so that a caller can tell a missing
    // setting from an empty one.
    if (!TryReadRegistryString(RegistryRoot::kLocalMachine, key.c_str(), value.c_str(), text)) {
      return std::nullopt;
    }
    return std::u16string(text.View());
  }
  std::optional<uint32_t> ReadDword(const std::u16string& key,
                                    const std::u16string& value) override {
    uint32_t data = 0;
    if (!TryReadRegistryDword(RegistryRoot::kLocalMachine, key.c_str(), value.c_str(), &data)) {
      return std::nullopt;
    }
    return data;
  }
  bool WriteDword(const std::u16string& key, const std::u16string& value, uint32_t data) override {
    return WriteRegistryDword(RegistryRoot::kLocalMachine, key.c_str(), value.c_str(), data);
  }
};

MachineSettingsStore machine_store;
std::atomic<DbSettingsStore*> current_store{&machine_store};

}  // namespace

DbSettingsStore& GetDbSettingsStore() { return *current_store.load(); }

// Only the pointer is kept, so the store must outlive its use here.
void SetDbSettingsStoreForTests(DbSettingsStore* store) {
  current_store.store(store != nullptr ? store : &machine_store);
}

}  // namespace com_Telmora_Corrowin_dblayer
