#include <gtest/gtest.h>

#include <string>

#include "zmprov/api/exports/load_hooks.h"
#include "zmprov/api/runtime/sqlca_registry.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/provider/external_provider.h"
#include "zmprov/sync/entry/sync_run.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::api {
namespace {

// The provider's streams become TLS type 1 of the synchronization's stream factory, with the
// provider's environment, and are taken back before the provider goes.
TEST(ExternalStreamsTest, ProviderStreamsServeAsTlsTypeOne) {
  InstallLoadHooks();
  SQLCA sqlca{};
  ASSERT_TRUE(runtime::AttachSqlca(sqlca));
  {
    EngineLockGuard lock(sqlca);
    const std::string library = std::string(ZM_TEST_PROVIDER_DIR) + "/libzmtestprov.so";
    ASSERT_TRUE(LoadExternalEncryptionProvider(library)) << sqlca.sqlcode;
    sync::StreamContext* context = sync::SyncStreamContext();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->Interfaces(sync::TlsType::kStub).installed);
    EXPECT_NE(context->Interfaces(sync::TlsType::kStub).connection.create, nullptr);
    EXPECT_EQ(context->Environment(sync::TlsType::kStub), nullptr);
    ASSERT_TRUE(ConfigureEncryptionProvider("label=tls"));
    EXPECT_NE(context->Environment(sync::TlsType::kStub), nullptr);

    UnloadExternalEncryptionProvider();
    EXPECT_FALSE(context->Interfaces(sync::TlsType::kStub).installed);
    EXPECT_EQ(context->Environment(sync::TlsType::kStub), nullptr);
  }
  runtime::DetachSqlca(sqlca);
}

}  // namespace
}  // namespace zm::api
