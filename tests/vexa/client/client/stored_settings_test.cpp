// The connection's settings kept in the registry through the property store: a connect stores
// the server's keys, the working URL prefix and its Modified entry, and the next connect uses
// the stored keys.
#include "platform/registry/registry.h"
#include "tests/vexa/client/client/client_fixture.h"
#include "vexa/client/call/connection.h"
#include "vexa/client/call/object.h"
#include "vexa/client/client/stored_connection_settings.h"
#include "vexa/core/folders/server_keys.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/settings_keys.h"

namespace vexa_client_test {
namespace {

using Key = vo::ConnectionSettings::Key;

class StoredSettingsTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    vo::SetApplicationId(u"App");
    store_ = std::make_unique<vo::CClientSettings>(u"App");
    stored_ = std::make_unique<vo::StoredConnectionSettings>(store_.get());
    vo::SetConnectionSettings(stored_.get());
  }
  void TearDown() override {
    vo::SetConnectionSettings(nullptr);
    ClientTest::TearDown();
  }
  int KeyRequests() const {
    int n = 0;
    for (const qv_peers::RecordedExchange& e : server_.Exchanges()) n += e.packet.type == 1 ? 1 : 0;
    return n;
  }

  std::unique_ptr<vo::CClientSettings> store_;
  std::unique_ptr<vo::StoredConnectionSettings> stored_;
};

TEST_F(StoredSettingsTest, AConnectKeepsKeysAndPrefixInTheRegistry) {
  {
    vo::CvoConnection connection(u"127.0.0.1", server_.Port(), u"c", nullptr, u"u", u"p");
    ASSERT_EQ(connection.Connect(), 0);
  }
  EXPECT_EQ(KeyRequests(), 1);
  std::u16string key;
  ASSERT_EQ(vo::GetServerPublicKey(&key), 0);
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(stored_->ReadKey(Key::kServerPublic), key);
  EXPECT_EQ(stored_->ReadAdvanced(vo::kUrlPrefixValue), u"/");
  std::vector<vo::ChangeRecord> changes;
  ASSERT_TRUE(store_->CollectChangeSet(&changes));
  bool prefix_modified = false;
  for (const vo::ChangeRecord& c : changes) prefix_modified = prefix_modified || c.id == 1305;
  EXPECT_TRUE(prefix_modified);
  EXPECT_FALSE(stored_->DeviceId().empty());

  // A second connection finds the keys: no second exchange.
  {
    vo::CvoConnection connection(u"127.0.0.1", server_.Port(), u"c", nullptr, u"u", u"p");
    ASSERT_EQ(connection.Connect(), 0);
  }
  EXPECT_EQ(KeyRequests(), 1);
  // An empty key removes it; the archive keeps what is written.
  EXPECT_TRUE(stored_->WriteKey(Key::kServerPublic, u""));
  EXPECT_EQ(stored_->ReadKey(Key::kServerPublic), std::nullopt);
  EXPECT_TRUE(stored_->WriteArchive(u"DeviceIDArchive:x", u"dev__App"));
  EXPECT_EQ(stored_->ReadArchive(u"DeviceIDArchive:x"), u"dev__App");
  // The same name is written again unchanged; another name, or a value removed meanwhile,
  // reaches the registry.
  EXPECT_TRUE(stored_->WriteArchive(u"DeviceIDArchive:x", u"dev__App"));
  EXPECT_TRUE(stored_->WriteArchive(u"DeviceIDArchive:x", u"other__App"));
  EXPECT_EQ(stored_->ReadArchive(u"DeviceIDArchive:x"), u"other__App");
  ASSERT_EQ(platform::Registry(platform::RegistryHive::kCurrentUser)
                .DeleteValue(vo::kMessagingClientKey, u"DeviceIDArchive:x"),
            platform::SystemError::kSuccess);
  EXPECT_TRUE(stored_->WriteArchive(u"DeviceIDArchive:x", u"other__App"));
  EXPECT_EQ(stored_->ReadArchive(u"DeviceIDArchive:x"), u"other__App");
}

// The property store keeps its booleans as numbers: a 0 there turns compression and encryption
// off for the next connect, and the default leaves both on.
TEST_F(StoredSettingsTest, CompressionAndEncryptionFollowTheStoredProperties) {
  const auto call_packet = [this] {
    vo::CvoConnection connection(u"127.0.0.1", server_.Port(), u"c", nullptr, u"u", u"p");
    EXPECT_EQ(connection.Connect(), 0);
    vo::CvoObject object(&connection);
    object.AddParam(u"x", vo::kCodeString, true, std::u16string(3000, u'a').c_str());
    object.Execute(nullptr, u"A", u"m");
    EXPECT_EQ(vo::LastErrorCode(), 0);
    return server_.Exchanges().back().packet;
  };
  const qv_peers::WmRequest by_default = call_packet();
  EXPECT_TRUE(by_default.encrypted);
  EXPECT_NE(by_default.compression_bits, 0);
  ASSERT_EQ(store_->SetValue(1307, u"0"), 0u);
  ASSERT_EQ(store_->SetValue(1308, u"0"), 0u);
  EXPECT_EQ(stored_->ReadAdvancedFlag(vo::kCompressionEnabledValue), false);
  const qv_peers::WmRequest off = call_packet();
  EXPECT_FALSE(off.encrypted);
  EXPECT_EQ(off.compression_bits, 0);
  ASSERT_EQ(store_->SetValue(1307, u"1"), 0u);
  EXPECT_EQ(stored_->ReadAdvancedFlag(vo::kCompressionEnabledValue), true);
  EXPECT_NE(call_packet().compression_bits, 0);
}

}  // namespace
}  // namespace vexa_client_test
