/*
 * Seals text with ProtectText, opens it with UnprotectText, and checks that damaged, unmarked or
 * foreign text gives no value. The key is a file in the config folder of the current home, so a
 * second TempHome plays another user.
 */
#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/home.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

TEST(DataProtectionTest, SealedTextOpensOnlyUnderTheSameUsersKey) {
  // Declared outside the block so that the sealed text outlives the home it was sealed under.
  std::u16string sealed;
  {
    qv_test::TempHome home;
    const std::optional<std::u16string> protected_text = ProtectText(u"Pässword-1");
    ASSERT_TRUE(protected_text.has_value());
    sealed = *protected_text;
    EXPECT_TRUE(IsProtectedText(sealed));
    EXPECT_EQ(sealed.find(u"P\u00e4ssword"), std::u16string::npos);
    EXPECT_NE(*ProtectText(u"Pässword-1"), sealed);  // a fresh nonce each time
    EXPECT_EQ(UnprotectText(sealed), u"Pässword-1");
    EXPECT_EQ(UnprotectText(*ProtectText(u"")), u"");

    struct stat info {};
    ASSERT_EQ(::stat((HomeFolderPath(HomeFolder::kConfig) / "data_protection.key").c_str(), &info),
              0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::u16string damaged = sealed;
    // Picks a letter that surely differs from the present one, so the length and the marker stay
    // and only the content is damaged.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
    EXPECT_FALSE(UnprotectText(damaged).has_value());
    EXPECT_FALSE(UnprotectText(u"plain text").has_value());
    EXPECT_FALSE(UnprotectText(u"qvdp1:").has_value());
    EXPECT_FALSE(UnprotectText(u"qvdp1:!!!!").has_value());
  }
  qv_test::TempHome other_user;
  EXPECT_FALSE(UnprotectText(sealed).has_value());
}

}  // namespace
}  // namespace platform
