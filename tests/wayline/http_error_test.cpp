// What the application's error callback hears of an answer's status line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "wayline/http/basic_auth.h"

namespace wayline {
namespace {

struct Heard {
  int32_t status;
  std::u16string reason;
};

std::vector<Heard>& Calls() {
  static std::vector<Heard> calls;
  return calls;
}

void Record(int32_t status, const char16_t* reason, const char16_t*) {
  Calls().push_back({status, reason});
}

TEST(HttpErrorCallbackTest, StatusIsTheLeadingDigitsOfTheSecondWordAndAnOverlongOneIsNone) {
  const HttpErrorCallbackFn previous = SetHttpErrorCallback(&Record);
  BasicAuthState::Instance().Reset();
  const struct {
    std::string_view headers;
    int32_t status;
    std::u16string reason;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\nServer: x\r\n", 404, u"Not Found"},
      {"HTTP/1.1 503x Busy", 503, u"Busy"},
      {"HTTP/1.1 999 Top", 999, u"Top"},
      {"HTTP/1.1 1000 Long", 0, u"Long"},
      // Digits that would overflow a 32-bit number.
      {" 40014101414$0=10 4", 0, u"4"},
      {"HTTP/1.1 OK \"Fine\"", 0, u"Fine"},
  };
  for (const auto& c : cases) {
    Calls().clear();
    BasicAuthState::Instance().DispatchHttpError(c.headers);
    ASSERT_EQ(Calls().size(), 1u) << c.headers;
    EXPECT_EQ(Calls()[0].status, c.status) << c.headers;
    EXPECT_EQ(Calls()[0].reason, c.reason) << c.headers;
  }
  // A 200 answer is no error.
  Calls().clear();
  BasicAuthState::Instance().DispatchHttpError("HTTP/1.1 200 OK\r\n");
  EXPECT_TRUE(Calls().empty());
  SetHttpErrorCallback(previous);
}

}  // namespace
}  // namespace wayline
