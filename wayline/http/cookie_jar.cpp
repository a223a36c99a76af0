#include "wayline/http/cookie_jar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/time/calendar.h"
#include "platform/text/ascii.h"
#include "platform/time/clock.h"
#include "wayline/support/log.h"
#include "wayline/support/utf8.h"

namespace wayline {
namespace {

constexpr std::string_view kSetCookiePrefix = "set-cookie:";
constexpr std::u16string_view kValue = u"value";
constexpr std::u16string_view kPath = u"path";
constexpr std::u16string_view kExpires = u"expires";
constexpr std::u16string_view kHiddenPrefix = u"zqv-rs-sessionid";
constexpr std::u16string_view kRootPath = u"/";
constexpr std::u16string_view kCookieSeparator = u"; ";
// An expiry text of this length or less cannot hold "EEE, dd-MMM-yyyy hh:mm:ss z".
constexpr size_t kShortestExpiry = 28;
// A weekday cut off from the rest of its date by the "," inside it.
constexpr size_t kWeekdayLength = 3;

template <typename Char>
bool StartsWithIgnoringCase(std::basic_string_view<Char> text,
                            std::basic_string_view<Char> prefix) {
  return text.size() >= prefix.size() &&
         platform::AsciiEqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Pieces between separators, empty pieces dropped.
std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::u16string_view TrimLeadingBlanks(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  return first == std::u16string_view::npos ? std::u16string_view() : text.substr(first);
}

bool PathMatches(const std::map<std::u16string, std::u16string>& attributes,
                 std::u16string_view request_path) {
  const auto found = attributes.find(std::u16string(kPath));
  if (found == attributes.end() || found->second.empty() || found->second == kRootPath) {
    return true;
  }
  return request_path.substr(0, found->second.size()) == found->second;
}

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             platform::CurrentClock().Now().time_since_epoch())
      .count();
}

// A cookie counts as expired when its expiry has passed or cannot be read (with a message);
// an empty or missing expiry never expires.
bool IsExpired(const std::map<std::u16string, std::u16string>& attributes) {
  const auto found = attributes.find(std::u16string(kExpires));
  if (found == attributes.end()) return false;
  const CookieExpiry expiry = ParseCookieExpiry(found->second);
  if (!expiry.seconds.has_value()) {
    if (expiry.message.empty()) return false;
    std::fprintf(stderr, "%s\n", Utf16ToUtf8(expiry.message).c_str());
    return true;
  }
  return NowSeconds() > *expiry.seconds;
}

// Days from 1970-01-01 to a date; a day past the month's end runs on into the next month.
int64_t DaysSinceUnixEpoch(int year, int month, int day) {
  constexpr int kUnixEpochYear = 1970;
  return static_cast<int64_t>(DateSerial(year, month - 1, day) - DateSerial(kUnixEpochYear, 0, 1));
}

// A number as the run time's integer reader takes it: leading blanks, a sign, digits. Fails
// when the text reads as 0 without being all zeros.
std::optional<int32_t> ReadNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int32_t value = 0;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
    value = value * 10 + (text[i++] - u'0');
  if (value == 0 && text.find_first_not_of(u'0') != std::u16string_view::npos) return std::nullopt;
  return negative ? -value : value;
}

constexpr std::u16string_view kWeekdays[] = {u"mon", u"tue", u"wed", u"thu",
                                             u"fri", u"sat", u"sun"};
constexpr std::u16string_view kMonths[] = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                           u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};

}  // namespace

CookieJar& CookieJar::Instance() {
  static CookieJar jar;
  return jar;
}

std::u16string UrlHostOf(std::u16string_view url) {
  const size_t scheme_end = url.find(u"://");
  if (scheme_end == std::u16string_view::npos) return {};
  const std::u16string_view rest = url.substr(scheme_end + 3);
  return std::u16string(rest.substr(0, rest.find_first_of(u"/?#:")));
}

std::u16string UrlPathOf(std::u16string_view url) {
  const size_t scheme_end = url.find(u"://");
  if (scheme_end == std::u16string_view::npos) return {};
  const size_t slash = url.find(u'/', scheme_end + 3);
  if (slash == std::u16string_view::npos) return {};
  const std::u16string_view rest = url.substr(slash);
  return std::u16string(rest.substr(0, rest.find_first_of(u"?#:")));
}

CookieExpiry ParseCookieExpiry(std::u16string_view text) {
  const auto fail = [](const char16_t* message) { return CookieExpiry{std::nullopt, message}; };
  if (text.empty()) return {};
  // "EEE, dd-MMM-yyyy hh:mm:ss z": every field sits at a fixed place after the first ",".
  const size_t c = text.find(u',');
  if (text.size() <= kShortestExpiry || c == std::u16string_view::npos || c < kWeekdayLength ||
      c + 26 > text.size()) {
    return fail(u"Exception: Expiration date cannot be parsed");
  }
  const std::u16string weekday = platform::AsciiLowerText(text.substr(c - 3, 3));
  bool known_weekday = false;
  for (std::u16string_view name : kWeekdays) known_weekday |= weekday == name;
  if (!known_weekday) return fail(u"Exception: Invalid weekday");
  const auto day = ReadNumber(text.substr(c + 2, 2));
  const auto year = ReadNumber(text.substr(c + 9, 4));
  const auto hour = ReadNumber(text.substr(c + 14, 2));
  const auto minute = ReadNumber(text.substr(c + 17, 2));
  const auto second = ReadNumber(text.substr(c + 20, 2));
  if (!day || !year || !hour || !minute || !second) {
    return fail(u"Exception: Can't convert the given string to an int");
  }
  const std::u16string month_name = platform::AsciiLowerText(text.substr(c + 5, 3));
  int month = 0;
  for (int i = 0; i < kMonthsPerYear; ++i) {
    if (month_name == kMonths[i]) month = i + 1;
  }
  if (month == 0) {
    return fail(
        u"Exception: Can't parse the given month which should be of the format \"Mon\" i.e. "
        u"\"Jan\"");
  }
  if (*day < 1 || *day > 31 || *year < 1000 || *year > 9999 || *hour < 0 || *hour > 23 ||
      *minute < 0 || *minute > 59 || *second < 0 || *second > 59 ||
      platform::AsciiLowerText(text.substr(c + 23, 3)) != u"gmt") {
    return fail(u"Exception: Date Out of Bounds");
  }
  const int64_t days = DaysSinceUnixEpoch(*year, month, *day);
  return CookieExpiry{days * kSecondsPerDay + int64_t{*hour} * kSecondsPerHour +
                          int64_t{*minute} * kSecondsPerMinute + *second,
                      {}};
}

void CookieJar::SaveSetCookies(std::u16string_view url, const std::vector<std::u16string>& values) {
  std::lock_guard<std::mutex> guard(lock_);
  auto& cookies = hosts_[UrlHostOf(url)];
  for (const std::u16string& value : values) {
    Attributes attributes;
    std::u16string name;
    const std::vector<std::u16string_view> pieces = Split(value, u',');
    for (size_t p = 0; p < pieces.size(); ++p) {
      std::vector<std::u16string_view> parts = Split(pieces[p], u';');
      // The first part of a piece names the cookie; a date's "," may pull in the next piece,
      // whose remaining parts then continue this one.
      for (size_t i = 0, first = 0; i < parts.size(); ++i) {
        const std::u16string_view part = TrimLeadingBlanks(parts[i]);
        const size_t equals = part.find(u'=');
        if (equals == std::u16string_view::npos || equals == 0) {
          if (i == first) name.clear();
          continue;
        }
        const std::u16string key(part.substr(0, equals));
        std::u16string val(part.substr(equals + 1));
        if (i == first) {
          name = key;
          attributes[std::u16string(kValue)] = val;
          global_.erase(name);
          continue;
        }
        const std::u16string lower = platform::AsciiLowerText(key);
        if (lower == kPath) {
          attributes[std::u16string(kPath)] = val;
        } else if (lower != kExpires) {
          attributes[key] = val;
        } else if (p + 1 == pieces.size() || val.size() != kWeekdayLength) {
          attributes[std::u16string(kExpires)] = val;
        } else {
          ++p;
          const std::vector<std::u16string_view> next = Split(pieces[p], u';');
          if (!next.empty()) val += u"," + std::u16string(next.front());
          attributes[std::u16string(kExpires)] = val;
          parts.insert(parts.end(), next.begin() + (next.empty() ? 0 : 1), next.end());
          first = static_cast<size_t>(-1);  // none of the pulled-in parts names a cookie
        }
      }
    }
    if (!name.empty()) cookies[name] = std::move(attributes);
  }
}

std::u16string CookieJar::BuildCookieHeader(std::u16string_view url) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::u16string path = UrlPathOf(url);
  const auto& cookies = hosts_[UrlHostOf(url)];
  std::u16string header;
  for (const auto& [name, value] : global_) {
    if (!header.empty()) header += kCookieSeparator;
    header.append(name).append(u"=").append(value);
  }
  for (const auto& [name, attributes] : cookies) {
    if (StartsWithIgnoringCase(std::u16string_view(name), kHiddenPrefix)) continue;
    if (IsExpired(attributes) || !PathMatches(attributes, path)) continue;
    if (!header.empty()) header += kCookieSeparator;
    const auto value = attributes.find(std::u16string(kValue));
    header.append(name).append(u"=").append(value != attributes.end() ? value->second : u"");
  }
  return header;
}

void CookieJar::AddGlobalCookies(const NameValues& cookies) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& [name, value] : cookies) global_[name] = value;
  for (auto& [host, host_cookies] : hosts_) {
    for (const auto& global : global_) host_cookies.erase(global.first);
  }
}

CookieJar::NameValues CookieJar::GetCookiesForDomainPath(std::u16string_view host,
                                                         std::u16string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  NameValues found;
  for (const auto& [cookie_host, cookies] : hosts_) {
    if (!host.empty() && cookie_host != host) continue;
    for (const auto& [name, attributes] : cookies) {
      if (!PathMatches(attributes, path)) continue;
      const auto value = attributes.find(std::u16string(kValue));
      found[name] = value != attributes.end() ? value->second : u"";
    }
  }
  return found;
}

void CookieJar::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  hosts_.clear();
  global_.clear();
}

void saveResponseCookies(std::u16string_view server_url, std::string_view headers) {
  std::vector<std::u16string> values;
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find('\n', start);
    if (end == std::string_view::npos) end = headers.size();
    const std::string_view line = headers.substr(start, end - start);
    start = end + 1;
    if (!StartsWithIgnoringCase(line, kSetCookiePrefix)) continue;
    std::string_view value = line.size() > kSetCookiePrefix.size() + 1
                                 ? line.substr(kSetCookiePrefix.size() + 1)
                                 : std::string_view();
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
      value.remove_suffix(1);
    }
    // Each byte of the header text is one character.
    std::u16string wide(value.size(), u'\0');
    std::transform(value.begin(), value.end(), wide.begin(),
                   [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
    values.push_back(std::move(wide));
  }
  try {
    CookieJar::Instance().SaveSetCookies(server_url, values);
  } catch (...) {
    WLLog(u"Unexpected error in saveResponseCookies\n");
  }
}

}  // namespace wayline
