/*
 * Runs databases and direct calls against variants of a small encryption provider, loaded as
 * shared libraries. Loading binds the library's entry points, configuring makes its environment,
 * and a database started with encryption_library then seals its pages through it. The binding is
 * shared by the whole process, so a test that needs a fresh one unloads first, after letting go of
 * its database. Failures are read from the SQLCA of the fixture, which has to be cleared between
 * steps.
 */
#include "zmprov/engine/provider/external_provider.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/zmprov/engine/storage/database_storage_fixture.h"

namespace zm {
namespace {

// An empty part is refused, because it would match any text and let a missing parameter pass the
// test.
bool IsPrefix(const std::string& part, const std::string& whole) {
  return !part.empty() && whole.compare(0, part.size(), part) == 0;
}

std::string Provider(const std::string& name) {
  return std::string(ZM_TEST_PROVIDER_DIR) + "/lib" + name + ".so";
}

// Adds the provider's lifetime to the storage fixture, so that no binding is carried into the next
// test.
class ExternalProviderTest : public DatabaseStorageFixture {
 protected:
  void TearDown() override {
    // The database has to go before the library is unloaded: its keys and sessions are released by
    // code that lives in the library. The base class cleans up last.
    if (db_ != nullptr) db_->Stop();
    db_.reset();
    UnloadExternalEncryptionProvider();
    DatabaseStorageFixture::TearDown();
  }

  std::string WithLibrary(const std::string& more = "") const {
    return "encryption_library=" + Provider("zmtestprov") + ";" + more;
  }
  // The status and the pending flag are separate and both must be reset, or an earlier failure
  // could be taken for the result of the next step.
  void ClearStatus() {
    ResetSqlcaStatus(sqlca_);
    engine_context.error_pending = false;
  }
};

TEST_F(ExternalProviderTest, DatabaseSealedByTheProviderOpensOnlyWithItAndItsKey) {
  constexpr const char* kRow = "field notes of the external provider";
  // The second argument of Start creates the database when true and opens the existing one when
  // false.
  ASSERT_TRUE(Start(WithLibrary("DBKEY=secret"), true)) << sqlca_.sqlcode << Param(1);
  EXPECT_EQ(db_->Encryption().Kind(), ProviderKind::kExternal);
  const uint32_t row = WriteRow(kRow);
  db_->Stop();
  // The row's text is looked for in the file after the stop; finding it would mean the row was
  // stored unencrypted.
  EXPECT_FALSE(FileContains(kRow));

  ASSERT_TRUE(Start(WithLibrary("DBKEY=secret"), false)) << sqlca_.sqlcode;
  EXPECT_EQ(ReadRow(row), kRow);
  EXPECT_FALSE(Start(WithLibrary("DBKEY=wrong"), false));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid);

  // A new key through the provider; the old one no longer opens.
  ASSERT_TRUE(Start(WithLibrary("DBKEY=secret"), false));
  ASSERT_TRUE(db_->ChangeEncryptionKey("newer")) << sqlca_.sqlcode;
  // The running database must go on reading its old rows under the new key.
  EXPECT_EQ(ReadRow(row), kRow);
  db_->Stop();
  EXPECT_FALSE(Start(WithLibrary("DBKEY=secret"), false));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid);

  // Unloaded, the built-in cipher cannot read it; loaded again, the provider can.
  db_.reset();
  UnloadExternalEncryptionProvider();
  EXPECT_FALSE(ExternalProviderBound());
  // The password is right, yet another cipher reads the file, so the failure looks like a wrong
  // key and not like a missing library.
  EXPECT_FALSE(Start("DBKEY=newer", false));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionKeyInvalid);
  ASSERT_TRUE(Start(WithLibrary("DBKEY=newer"), false)) << sqlca_.sqlcode;
  EXPECT_EQ(ReadRow(row), kRow);
}

TEST_F(ExternalProviderTest, ProviderFailuresAreReportedWithTheLibrary) {
  // A key the provider refuses fails the creation.
  EXPECT_FALSE(Start(WithLibrary("DBKEY=refuse-key"), true));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionFailed);
  EXPECT_TRUE(IsPrefix(Param(1), Provider("zmtestprov"))) << Param(1);
  EXPECT_FALSE(fs_.Exists(kPath));

  // Sessions that cannot decrypt: the file is written, and its first read back fails with
  // -851 naming the library.
  ClearStatus();
  ASSERT_TRUE(Start(WithLibrary("DBKEY=fail-decrypt"), true)) << sqlca_.sqlcode;
  const uint32_t row = WriteRow("sealed but unreadable");
  db_->Stop();
  ASSERT_TRUE(Start(WithLibrary("DBKEY=fail-decrypt"), false)) << sqlca_.sqlcode;
  EXPECT_EQ(ReadRow(row), "<none>");
  EXPECT_EQ(sqlca_.Code(), SqlCode::kDecryptionFailed);
  EXPECT_TRUE(IsPrefix(Param(1), Provider("zmtestprov"))) << Param(1);

  // The environment refuses its parameters: -895 with the provider's message; then a later
  // configuration succeeds and the first made stays.
  db_.reset();
  // The starts above have already made an environment. Without the unload it would stay, and the
  // reject parameter below would never reach the provider.
  UnloadExternalEncryptionProvider();
  ClearStatus();
  EXPECT_TRUE(LoadExternalEncryptionProvider(Provider("zmtestprov")));
  EXPECT_FALSE(ConfigureEncryptionProvider("reject=always"));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionFailed);
  EXPECT_EQ(Param(1), "environment refused: always");
  ClearStatus();
  // A malformed parameter text has a code of its own, apart from a refusal by the provider.
  EXPECT_FALSE(ConfigureEncryptionProvider("label='unterminated"));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kBadParameterList);
  ClearStatus();
  EXPECT_TRUE(ConfigureEncryptionProvider("label=first"));
  // Succeeds although it asks for a refusal, because the environment made with label=first is kept
  // and no second one is created.
  EXPECT_TRUE(ConfigureEncryptionProvider("reject=ignored"));
}

TEST_F(ExternalProviderTest, BindingErrorsNameTheEntryAndTheLibrary) {
  // One library variant with the status code its loading must give.
  struct Case {
    const char* library;
    SqlCode code;
    const char* entry;  // null: the library is the first parameter
  };
  const Case cases[] = {
      {"zmtestprov_missing", SqlCode::kLibraryNotLoaded, nullptr},
      {"zmtestprov_noversion", SqlCode::kLibraryEntryMissing, "HDCIGetVersion"},
      {"zmtestprov_badversion", SqlCode::kEncryptionLibraryVersion, nullptr},
      {"zmtestprov_noerror", SqlCode::kLibraryEntryMissing, "HDCIGetErrorIface"},
      {"zmtestprov_nosession", SqlCode::kLibraryEntryMissing, "HDCIGetBlockEncrypterSessionIface"},
      {"zmtestprov_nostreamconn", SqlCode::kLibraryEntryMissing, "HDCIGetStreamConnIface"},
  };
  // No unload is needed between the rows, since a failed load leaves nothing bound, as the last
  // check of each round confirms.
  for (const Case& c : cases) {
    ClearStatus();
    const std::string library = Provider(c.library);
    EXPECT_FALSE(LoadExternalEncryptionProvider(library)) << c.library;
    EXPECT_EQ(sqlca_.Code(), c.code) << c.library;
    // The status holds 70 bytes of parameters: a long path is cut.
    if (c.entry != nullptr) {
      // The entry name comes first and takes its share of the 70 bytes: the longest here has 33
      // characters, which leaves at most 37 for the path. The path is therefore compared as a
      // prefix.
      EXPECT_EQ(Param(1), c.entry) << c.library;
      EXPECT_TRUE(IsPrefix(Param(2), library)) << c.library << " " << Param(2);
    } else {
      EXPECT_TRUE(IsPrefix(Param(1), library)) << c.library << " " << Param(1);
    }
    EXPECT_FALSE(ExternalProviderBound()) << c.library;
  }
  // The same failure at a database start leaves no file behind.
  ClearStatus();
  EXPECT_FALSE(Start("encryption_library=" + Provider("zmtestprov_badversion"), true));
  EXPECT_EQ(sqlca_.Code(), SqlCode::kEncryptionLibraryVersion);
  EXPECT_FALSE(fs_.Exists(kPath));
}

TEST_F(ExternalProviderTest, ProviderWithoutBlockEncrypterLeavesTheBuiltInCipher) {
  ASSERT_TRUE(Start("encryption_library=" + Provider("zmtestprov_bare") + ";DBKEY=k", true))
      << sqlca_.sqlcode << Param(1);
  // A library can be bound without offering a block encrypter or streams. The database then takes
  // the built-in AES.
  EXPECT_TRUE(ExternalProviderBound());
  EXPECT_FALSE(ExternalBlockEncrypterAvailable());
  EXPECT_FALSE(ExternalStreamsAvailable());
  EXPECT_EQ(db_->Encryption().Kind(), ProviderKind::kBuiltinAes);
  db_->Stop();
  db_.reset();
  UnloadExternalEncryptionProvider();
  // Opening without the library proves that the file was written by the built-in cipher.
  EXPECT_TRUE(Start("DBKEY=k", false)) << sqlca_.sqlcode;
}

// The streams are lent through the hooks: bound, configured, and taken back before the unload.
std::string stream_log;
// A missing stream entry is logged as "?;", so a wrong lending shows up in the final comparison.
void LogInstall(const ExternalProviderEntries& entries) {
  stream_log +=
      entries.stream != nullptr && entries.stream_connection != nullptr ? "install;" : "?;";
}
void LogEnvironment(void* environment) { stream_log += environment != nullptr ? "env;" : "null;"; }
void LogWithdraw() { stream_log += "withdraw;"; }

TEST_F(ExternalProviderTest, StreamsAreLentAndTakenBack) {
  ExternalStreamHooks hooks;
  hooks.install = LogInstall;
  hooks.set_environment = LogEnvironment;
  hooks.withdraw = LogWithdraw;
  // The hooks must be in place before the load, because install is called while the library is
  // being bound.
  SetExternalStreamHooks(hooks);
  stream_log.clear();
  ASSERT_TRUE(LoadExternalEncryptionProvider(Provider("zmtestprov")));
  EXPECT_TRUE(ExternalStreamsAvailable());
  // This variant fails when it is really loaded; it is accepted here because the library already
  // bound is kept.
  EXPECT_TRUE(LoadExternalEncryptionProvider(Provider("zmtestprov_badversion")));  // bound once
  ASSERT_TRUE(ConfigureEncryptionProvider("label=x"));
  UnloadExternalEncryptionProvider();
  // Emptied after the unload, which still needs the withdraw hook, and before another test can
  // reach these functions.
  SetExternalStreamHooks(ExternalStreamHooks{});
  EXPECT_EQ(stream_log, "install;env;withdraw;");
}

}  // namespace
}  // namespace zm
