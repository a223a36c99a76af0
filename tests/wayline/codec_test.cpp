// The small codecs of the transport: varints, its UTF-8, addresses and cookie dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wayline/http/cookie_jar.h"
#include "wayline/packet/varint.h"
#include "wayline/support/log.h"
#include "wayline/support/url.h"
#include "wayline/support/utf8.h"

namespace wayline {
namespace {

TEST(VarintTest, EncodesAndDecodesAtEverySizeBoundary) {
  const struct {
    uint32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x200000, {0x81, 0x80, 0x80, 0x00}},
      {0xFFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    uint8_t out[kMaxVarintBytes];
    const int size = encode_varuint7(c.value, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + size), c.bytes) << c.value;
    VarintDecoder decoder;
    VarintDecoder::Step step = VarintDecoder::Step::kMore;
    for (uint8_t byte : c.bytes) step = decoder.Add(byte);
    EXPECT_EQ(step, VarintDecoder::Step::kDone);
    EXPECT_EQ(decoder.Value(), c.value);
  }
  VarintDecoder too_long;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(too_long.Add(0x80), VarintDecoder::Step::kMore);
  EXPECT_EQ(too_long.Add(0x80), VarintDecoder::Step::kInvalid);
}

TEST(Utf8Test, EncodesEachUnitAloneAndStopsAtRefusedSequences) {
  EXPECT_EQ(Utf16ToUtf8(u"\u20AC"), "\xE2\x82\xAC");
  // A surrogate pair becomes two three-byte sequences.
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xED\xA0\xBD\xED\xB8\x80");
  const struct {
    const char* bytes;
    std::u16string text;
  } decoding[] = {
      {"a\xC3\xA9z", u"a\u00E9z"}, {"\xC0\x80rest", u""},  // overlong lead byte
      {"ab\xE0\x80\x80", u"ab"},                           // overlong three-byte form
      {"ab\xED\xA0\xBD", u"ab"},                           // a surrogate is refused on the way in
      {"x\xEF\xBF\xBFy", u"x"},                            // U+FFFF
      {"ok\xC3", u"ok"},                                   // cut sequence
  };
  for (const auto& c : decoding) EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text) << c.bytes;

  char small[4];
  int32_t count = 0;
  EXPECT_EQ(Utf16ToUtf8(u"ab\u20AC", small, sizeof(small), &count), -1);
  EXPECT_EQ(std::string(small), "ab");
  EXPECT_EQ(count, 2);
}

TEST(UrlTest, ParsesAndRebuildsAddressesAsThePeerExpects) {
  const struct {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"vo://srv/obj?x=1&a=2", u"vo://srv/obj?a=2&x=1"},  // keys sorted
      {u"vo://", u"vo://"},                                // no path element
      {u"vo://a//b/", u"vo://a//b/"},                      // empty elements kept
      {u"vo://srv?flag&k=&k=v", u"vo://srv?k=v"},          // no "=" dropped, last value wins
      {u"vo://srv?=e&b=1", u"vo://srv?=e&b=1"},            // the empty key sorts first
  };
  for (const auto& c : cases) {
    WLUrl url;
    ASSERT_EQ(ParseWLUrl(c.in, &url), kUrlOk);
    EXPECT_EQ(BuildWLUrl(url), c.out);
  }
  WLUrl url;
  EXPECT_EQ(ParseWLUrl(u"no scheme", &url), kUrlNoScheme);
}

TEST(CookieExpiryTest, ReadsTheOneDateFormAndNamesEachFault) {
  const CookieExpiry good = ParseCookieExpiry(u"Wed, 09-Jun-2021 10:18:14 GMT");
  ASSERT_TRUE(good.seconds.has_value());
  EXPECT_EQ(*good.seconds, 1623233894);
  // Leap days, the turn of a century, dates before 1970 and a day past the month's end.
  const struct {
    std::u16string text;
    int64_t seconds;
  } dates[] = {
      {u"Thu, 29-Feb-2024 00:00:00 GMT", 1709164800},
      {u"Sat, 01-Jan-2000 00:00:00 GMT", 946684800},
      {u"Wed, 31-Dec-1969 23:59:59 GMT", -1},
      {u"Sat, 31-Apr-2021 00:00:00 GMT", 1619827200},
  };
  for (const auto& date : dates) {
    const CookieExpiry expiry = ParseCookieExpiry(date.text);
    ASSERT_TRUE(expiry.seconds.has_value());
    EXPECT_EQ(*expiry.seconds, date.seconds);
  }
  const struct {
    std::u16string text;
    std::u16string message;
  } faults[] = {
      {u"", u""},
      {u"Wed, 09-Jun-21 10:18:14 GMT", u"Exception: Expiration date cannot be parsed"},
      {u"Wednesday 09-Jun-2021 10:18:14 GMT", u"Exception: Expiration date cannot be parsed"},
      {u"Wed 09-Jun-2021 10:18:14 GMT, x", u"Exception: Expiration date cannot be parsed"},
      {u"Xyz, 09-Jun-2021 10:18:14 GMT", u"Exception: Invalid weekday"},
      {u"Wed, 0x-Jun-2021 10:18:14 GMT", u"Exception: Can't convert the given string to an int"},
      {u"Wed, 09-Foo-2021 10:18:14 GMT",
       u"Exception: Can't parse the given month which should be of the format \"Mon\" i.e. "
       u"\"Jan\""},
      {u"Wed, 09-Jun-2021 24:18:14 GMT", u"Exception: Date Out of Bounds"},
      {u"Wed, 09-Jun-2021 10:18:14 CET", u"Exception: Date Out of Bounds"},
  };
  for (const auto& f : faults) {
    const CookieExpiry expiry = ParseCookieExpiry(f.text);
    EXPECT_FALSE(expiry.seconds.has_value());
    EXPECT_EQ(expiry.message, f.message);
  }
}

TEST(CookieJarTest, FilesCookiesPerHostAndBuildsTheHeader) {
  CookieJar& jar = CookieJar::Instance();
  jar.Clear();
  jar.SaveSetCookies(u"http://srv", {u"a=1; expires=Wed, 09-Jun-2121 10:18:14 GMT; path=/",
                                     u"old=2; expires=Wed, 09-Jun-2001 10:18:14 GMT",
                                     u"zqv-rs-sessionid7=hidden", u"deep=3; path=/x/y", u"b=4; "});
  jar.SaveSetCookies(u"http://other", {u"c=5"});
  EXPECT_EQ(jar.BuildCookieHeader(u"http://srv"), u"a=1; b=4");
  EXPECT_EQ(jar.BuildCookieHeader(u"http://other"), u"c=5");
  // Every stored cookie of a host, expired or not; the empty host finds all of them.
  EXPECT_EQ(jar.GetCookiesForDomainPath(u"srv", u"").size(), 4u);
  EXPECT_EQ(jar.GetCookiesForDomainPath(u"", u"").size(), 5u);

  jar.AddGlobalCookies({{u"a", u"app"}});
  EXPECT_EQ(jar.BuildCookieHeader(u"http://srv"), u"a=app; b=4");
  jar.SaveSetCookies(u"http://srv", {u"a=server"});
  EXPECT_EQ(jar.BuildCookieHeader(u"http://srv"), u"a=server; b=4");
  jar.Clear();
}

}  // namespace
}  // namespace wayline

namespace wayline {
namespace {

std::u16string last_line;
int32_t last_level = -1;
void KeepLine(int32_t level, const char16_t* text) {
  last_level = level;
  last_line = text;
}

TEST(LogTest, LinesAreIndentedAndCutAt499Characters) {
  WLUseVexaLog(&KeepLine);
  const std::u16string long_text(600, u'x');
  WLLog(u"%s", long_text.c_str());
  EXPECT_EQ(last_level, WLLOG_Normal);
  EXPECT_EQ(last_line, std::u16string(12, u' ') + std::u16string(499, u'x'));
  WLLogAtLevel(WLLOG_Detail, u"n=%d %S", 7, "narrow");
  EXPECT_EQ(last_level, WLLOG_Detail);
  EXPECT_EQ(last_line, u"            n=7 narrow");
  WLUseVexaLog(nullptr);
  last_line.clear();
  WLLog(u"dropped");
  EXPECT_TRUE(last_line.empty());
}

}  // namespace
}  // namespace wayline
