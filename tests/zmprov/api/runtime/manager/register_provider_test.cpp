/*
 * Checks how a program lends the engine an encryption provider as a table of entry points instead
 * of naming a library file. LentProvider loads a test library and fills the table from its
 * symbols; RegisterEncryptionProvider then accepts or refuses the table as a whole. The second
 * test takes an accepted provider through creating, closing and reopening an encrypted file, ends
 * the engine, and shows that the file needs the same provider again. The library object has to
 * outlive the engine's use of the table, because the table holds pointers into its code.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "platform/library.h"
#include "tests/support/temp_home.h"
#include "zmprov/api/runtime/engine_manager.h"
#include "zmprov/api/runtime/manager/database_manager.h"
#include "zmprov/api/runtime/runtime_connections.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/provider/external_provider.h"

namespace zm::runtime {
namespace {

// Provider("zmtestprov") gives libzmtestprov.so inside the folder that the build passes as
// ZM_TEST_PROVIDER_DIR.
std::string Provider(const std::string& name) {
  return std::string(ZM_TEST_PROVIDER_DIR) + "/lib" + name + ".so";
}

// The entry points of a test provider as a program would lend them.
struct LentProvider {
  // If the library does not load, the constructor returns early and the table stays as
  // default-constructed, so a test should check the library pointer before relying on the entries.
  explicit LentProvider(const std::string& name)
      : library(platform::Library::Load(Provider(name), nullptr)) {
    if (library == nullptr) return;
    entries.version = library->SymbolAs<HdciGetVersion>(kHdciGetVersionName);
    entries.environment = library->SymbolAs<HdciGetEnvIface>(kHdciGetEnvIfaceName);
    entries.error = library->SymbolAs<HdciGetErrorIface>(kHdciGetErrorIfaceName);
    entries.block_encrypter =
        library->SymbolAs<HdciGetBlockEncrypterIface>(kHdciGetBlockEncrypterIfaceName);
    entries.block_session = library->SymbolAs<HdciGetBlockEncrypterSessionIface>(
        kHdciGetBlockEncrypterSessionIfaceName);
    entries.password_hasher =
        library->SymbolAs<HdciGetPasswordHasherIface>(kHdciGetPasswordHasherIfaceName);
    entries.stream = library->SymbolAs<HdciGetStreamIface>(kHdciGetStreamIfaceName);
    entries.stream_connection =
        library->SymbolAs<HdciGetStreamConnIface>(kHdciGetStreamConnIfaceName);
  }
  // Owns the loaded library. The pointers in the entries are valid only as long as this object
  // lives.
  std::unique_ptr<platform::Library> library;
  ExternalProviderEntries entries;
};

TEST(RegisterProviderTest, RefusedUntilInitialisedAndForAWrongTable) {
  LentProvider good("zmtestprov");
  ASSERT_NE(good.library, nullptr);
  ErrorRecord record;
  EXPECT_FALSE(RegisterEncryptionProvider(&good.entries, nullptr, record));
  EXPECT_EQ(record.Code(), SqlCode::kNotInitialised);

  ASSERT_TRUE(EngineInit());
  LentProvider wrong("zmtestprov_badversion");
  EXPECT_FALSE(RegisterEncryptionProvider(&wrong.entries, nullptr, record));
  EXPECT_EQ(record.Code(), SqlCode::kEncryptionLibraryVersion);
  // A copy with one pointer removed, so the good table stays whole for the registration after it.
  ExternalProviderEntries partial = good.entries;
  partial.block_encrypter = nullptr;
  EXPECT_FALSE(RegisterEncryptionProvider(&partial, nullptr, record));
  EXPECT_EQ(record.Code(), SqlCode::kLibraryEntryMissing);
  std::array<char, 80> param{};
  // Parameter 1 of the error names the missing entry by its exported symbol, which tells the
  // caller what to supply.
  GetErrorParam(record, 1, param);
  EXPECT_STREQ(param.data(), kHdciGetBlockEncrypterIfaceName);
  // This table is complete, so the refusal comes from the parameter text handed to the provider
  // and has a code of its own.
  EXPECT_FALSE(RegisterEncryptionProvider(&good.entries, "reject=yes", record));
  EXPECT_EQ(record.Code(), SqlCode::kEncryptionFailed);
  // None of the four refusals may leave a provider bound, nor, as the user count below shows, an
  // engine user that EngineFini does not give back.
  EXPECT_FALSE(ExternalProviderBound());
  EngineFini();
  EXPECT_EQ(EngineUserCount(), 0u);
}

// A lent provider seals the databases created after it, hashes their users' passwords, and
// goes with the last engine user: the file then no longer opens.
TEST(RegisterProviderTest, LentProviderServesDatabasesUntilTheEngineCloses) {
  qv_test::TempHome home;
  const std::string dbf = "DBF=" + home.File("p.zdb").string();
  LentProvider good("zmtestprov");
  ASSERT_TRUE(EngineInit());
  ErrorRecord record;
  ASSERT_TRUE(RegisterEncryptionProviderWide(&good.entries, u"label=field", record))
      << record.sqlcode;
  SQLCA sqlca{};
  ASSERT_TRUE(RuntimeAttach(sqlca));
  int32_t slot = RuntimeCreateDatabase(sqlca, (dbf + ";DBKEY=k1").c_str(), nullptr);
  ASSERT_NE(slot, kNoSlot) << sqlca.sqlcode;
  // This was the file's only connection, so closing it stops the database, and the connects below
  // have to open the encrypted file afresh through the provider.
  RuntimeDisconnectSlot(sqlca, static_cast<uint8_t>(slot));

  // Default and wrong credentials go through the provider's hasher.
  EXPECT_EQ(RuntimeConnect(sqlca, (dbf + ";DBKEY=k1;UID=TXT;PWD=nope").c_str(), nullptr, nullptr,
                           nullptr),
            kNoSlot);
  EXPECT_EQ(sqlca.Code(), SqlCode::kInvalidUserOrPassword);
  slot =
      RuntimeConnect(sqlca, (dbf + ";DBKEY=k1;UID=TXT;PWD=kqz").c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(slot, kNoSlot) << sqlca.sqlcode;
  RuntimeDisconnectSlot(sqlca, static_cast<uint8_t>(slot));
  // The detach comes before EngineFini so that no engine user remains; the provider is let go only
  // with the last one.
  RuntimeDetach(sqlca);
  EngineFini();
  EXPECT_FALSE(ExternalProviderBound());

  // A new engine without the provider: the key check fails.
  ASSERT_TRUE(EngineInit());
  ASSERT_TRUE(RuntimeAttach(sqlca));
  // Same file and same key as before: only the provider is missing, and the failure is reported as
  // an invalid key.
  EXPECT_EQ(RuntimeConnect(sqlca, (dbf + ";DBKEY=k1").c_str(), nullptr, nullptr, nullptr), kNoSlot);
  EXPECT_EQ(sqlca.Code(), SqlCode::kEncryptionKeyInvalid);
  // Named by the start parameter, the library serves it again.
  slot = RuntimeConnect(sqlca,
                        (dbf + ";DBKEY=k1;encryption_library=" + Provider("zmtestprov")).c_str(),
                        nullptr, nullptr, nullptr);
  EXPECT_NE(slot, kNoSlot) << sqlca.sqlcode;
  RuntimeDetach(sqlca);
  EngineFini();
}

}  // namespace
}  // namespace zm::runtime
