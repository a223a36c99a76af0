#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/home.h"
#include "tests/vexa/core/settings/settings_test_support.h"
#include "vexa/core/settings/client_provision.h"

namespace vo {
namespace {

struct ClientProvisionTest : testing::Test, test::SettingsFixture {
  CClientProvision provision{&settings, u"My App.1"};

  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = home.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // UTF-16LE with its byte-order mark.
  std::filesystem::path WriteWide(const std::string& name, const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    return Write(name, bytes);
  }
  bool Import(const std::filesystem::path& path) {
    return provision.ImportProvisioningFileData(std::u16string(path.u16string()));
  }
};

TEST_F(ClientProvisionTest, WideFileConfiguresAndRecordsOnlyServerValues) {
  const auto path =
      WriteWide("wide.cfg", u"SERVERNAME=relay.example\r\np=8443\nUserName=Joe\na=AC12\n");
  ASSERT_TRUE(Import(path));
  EXPECT_TRUE(settings.IsConfigured());
  EXPECT_EQ(settings.GetText(1), u"relay.example");
  EXPECT_EQ(settings.GetNumber(2), 8443u);
  EXPECT_EQ(settings.GetText(10001), u"Joe");
  EXPECT_EQ(settings.GetText(10002), u"AC12");
  EXPECT_TRUE(KeyExists(u"\\Modified\\1"));
  EXPECT_TRUE(KeyExists(u"\\Modified\\2"));
  EXPECT_FALSE(KeyExists(u"\\Modified\\10001"));
  EXPECT_FALSE(KeyExists(u"\\Modified\\10002"));
}

TEST_F(ClientProvisionTest, ContentOfTheLimitOrMoreIsIgnoredWhole) {
  std::string narrow = "s=host\n";
  narrow.resize(1024, ' ');
  EXPECT_FALSE(Import(Write("big.cfg", narrow)));
  std::u16string wide = u"s=host\n";
  wide.resize(1024, u' ');
  EXPECT_FALSE(Import(WriteWide("bigw.cfg", wide)));
  EXPECT_FALSE(Import(Write("empty.cfg", "")));
  EXPECT_FALSE(Import(Write("unknown.cfg", "colour=blue\n")));
  EXPECT_FALSE(KeyExists(u"\\Connection"));

  narrow.resize(1023);
  EXPECT_TRUE(Import(Write("fits.cfg", narrow)));
  EXPECT_EQ(settings.GetText(1), u"host");
}

TEST_F(ClientProvisionTest, BadValueFailsTheImportButOthersApply) {
  EXPECT_FALSE(Import(Write("a.cfg", "SERVERPORT=70000\r\nServerName=srv\r\nprotocol=ftp\n")));
  EXPECT_EQ(settings.GetText(1), u"srv");
  EXPECT_EQ(settings.GetNumber(2), 5001u);
  EXPECT_EQ(settings.GetNumber(20), 0u);

  EXPECT_TRUE(Import(Write("b.cfg", "protocol=ftp\n")));
  EXPECT_TRUE(Import(Write("c.cfg", "protocol=https\n")));
  EXPECT_EQ(settings.GetNumber(20), 1u);

  ASSERT_EQ(settings.SetDisplayMode(3, kDisplayOnly), 0u);
  EXPECT_FALSE(Import(Write("d.cfg", "c=acme\n")));
}

TEST_F(ClientProvisionTest, SemicolonEndsAValueAndTheRestIsTheNextLine) {
  ASSERT_TRUE(Import(Write("a.cfg", "s=srv; u=joe;;  \n\n   c=x=y\nu=ann")));
  EXPECT_EQ(settings.GetText(1), u"srv");
  EXPECT_EQ(settings.GetText(3), u"x=y");
  EXPECT_EQ(settings.GetText(10001), u"ann");  // the last occurrence wins
}

TEST_F(ClientProvisionTest, VerificationKeyIsStoredInLetterFormAndDropsServerKey) {
  ASSERT_TRUE(Import(Write("a.cfg", "s=srv\np=1\nu=joe\na=code\n")));
  registry.SetString(test::kConfig, u"SERVER PUBLIC KEY", u"OLD");
  ASSERT_TRUE(Import(Write("b.cfg", "serververificationkey=AAEC/w==\n")));
  EXPECT_EQ(settings.GetText(10004), u"AAABACPP");
  EXPECT_FALSE(Has(u"", u"SERVER PUBLIC KEY"));
  EXPECT_FALSE(KeyExists(u"\\Modified\\10004"));

  ASSERT_TRUE(Import(Write("c.cfg", "serververificationkey=abc\n")));
  EXPECT_EQ(settings.GetText(10004), u"abc");
}

TEST_F(ClientProvisionTest, DeviceIsProvisionedFromTheDataFolderOrNotAtAll) {
  EXPECT_FALSE(provision.ProvisionDevice(nullptr));
  EXPECT_FALSE(provision.ProvisionDevice(u"/no/such/file.cfg"));

  // The application's folder comes second.
  const std::filesystem::path app = home.File("app");
  std::filesystem::create_directories(app);
  registry.CreateKey(u"Software\\Quorvane\\VexaClientLib");
  registry.SetString(u"Software\\Quorvane\\VexaClientLib", u"AppPath", app.u16string());
  std::ofstream(app / "Quorvane_Messaging_My_App_1.cfg") << "servername=beside\n";
  EXPECT_TRUE(provision.ProvisionDevice(u""));
  EXPECT_EQ(settings.GetText(1), u"beside");

  std::filesystem::path data;
  ASSERT_EQ(platform::EnsureHomeFolder(platform::HomeFolder::kData, &data),
            platform::SystemError::kSuccess);
  std::filesystem::create_directories(data / "Quorvane" / "VOMessaging");
  std::ofstream(data / "Quorvane" / "VOMessaging" / "Quorvane_Messaging_My_App_1.cfg")
      << "servername=found\n";
  EXPECT_TRUE(provision.ProvisionDevice(u""));
  EXPECT_EQ(settings.GetText(1), u"found");
  EXPECT_TRUE(provision.ProvisionDevice(Write("given.cfg", "s=given\n").u16string().c_str()));
  EXPECT_EQ(settings.GetText(1), u"given");
}

}  // namespace
}  // namespace vo
