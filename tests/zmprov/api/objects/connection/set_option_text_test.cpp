/*
 * Checks how SetOptionStatement joins a name and a value into one statement, for char and char16_t
 * text alike. Values are escaped and quoted; a name that is no plain identifier gives nullopt.
 */
#include "zmprov/api/objects/connection/set_option_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace zm::api {
namespace {

TEST(SetOptionTextTest, QuotesTheValueSoThatTheLexerGivesItBackUnchanged) {
  struct Case {
    const char* name;
    const char* value;
    const char* statement;
  };
  // A null value leaves nothing after the equals sign, an empty one gives ''. Quotes are doubled
  // and a backslash becomes \x5C, so the text a\x41 is not read as an escape for A.
  const std::vector<Case> cases = {
      {"date_format", "YYYY-MM-DD", "SET OPTION date_format = 'YYYY-MM-DD'"},
      {"remote_id", nullptr, "SET OPTION remote_id = "},
      {"x", "it's", "SET OPTION x = 'it''s'"},
      {"x", "a\\x41", "SET OPTION x = 'a\\x5Cx41'"},
      {"x", "\\'", "SET OPTION x = '\\x5C'''"},
      {"x", "", "SET OPTION x = ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(SetOptionStatement(c.name, c.value), std::string(c.statement));
  }
  EXPECT_EQ(SetOptionStatement<char16_t>(u"x", u"\\\u00e9'"),
            std::u16string(u"SET OPTION x = '\\x5C\u00e9'''"));
}

TEST(SetOptionTextTest, RefusesNamesThatAreNotPlainIdentifiers) {
  for (const char* name :
       {static_cast<const char*>(nullptr), "", "a b", "a'", "a;b", "a\"", "a=1"}) {
    EXPECT_EQ(SetOptionStatement(name, "v"), std::nullopt) << (name ? name : "null");
  }
  EXPECT_EQ(SetOptionStatement<char16_t>(u"caf\u00e9", u"v"), std::nullopt);
}

}  // namespace
}  // namespace zm::api
