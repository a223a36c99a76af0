#include "wayline/support/url.h"

namespace wayline {
namespace {

constexpr std::u16string_view kSchemeEnd = u"://";
constexpr std::u16string_view kPathSeparator = u"/";
constexpr std::u16string_view kPairSeparator = u"&";
constexpr char16_t kQueryStart = u'?';
constexpr char16_t kKeyValueSeparator = u'=';

}  // namespace

int32_t SplitWLText(std::u16string_view text, std::u16string_view separator,
                    std::vector<std::u16string>* pieces) {
  if (pieces == nullptr || separator.empty()) return kUrlBadArgument;
  size_t start = 0;
  for (;;) {
    const size_t match = text.find(separator, start);
    if (match == std::u16string_view::npos) {
      pieces->emplace_back(text.substr(start));
      return kUrlOk;
    }
    pieces->emplace_back(text.substr(start, match - start));
    start = match + separator.size();
  }
}

int32_t ParseWLUrl(std::u16string_view text, WLUrl* url) {
  if (url == nullptr) return kUrlBadArgument;
  const size_t scheme_end = text.find(kSchemeEnd);
  if (scheme_end == std::u16string_view::npos) return kUrlNoScheme;
  WLUrl parsed;
  parsed.scheme = text.substr(0, scheme_end);
  const std::u16string_view rest = text.substr(scheme_end + kSchemeEnd.size());
  const size_t query_start = rest.find(kQueryStart);
  const std::u16string_view path = rest.substr(0, query_start);
  if (!path.empty()) SplitWLText(path, kPathSeparator, &parsed.path);
  if (query_start != std::u16string_view::npos) {
    std::vector<std::u16string> pairs;
    SplitWLText(rest.substr(query_start + 1), kPairSeparator, &pairs);
    for (const std::u16string& pair : pairs) {
      const size_t equals = pair.find(kKeyValueSeparator);
      if (equals == std::u16string::npos) continue;
      parsed.query[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
  }
  *url = std::move(parsed);
  return kUrlOk;
}

std::u16string BuildWLUrl(const WLUrl& url) {
  // Room enough: each path element with a separator, each pair with its separator and "=".
  size_t length = url.scheme.size() + kSchemeEnd.size();
  for (const std::u16string& element : url.path) length += kPathSeparator.size() + element.size();
  for (const auto& [key, value] : url.query) {
    length += kPairSeparator.size() + key.size() + 1 + value.size();
  }
  std::u16string text;
  text.reserve(length);
  text.append(url.scheme).append(u":/");
  if (url.path.empty()) {
    text += kPathSeparator;
  } else {
    for (const std::u16string& element : url.path) {
      text += kPathSeparator;
      text += element;
    }
  }
  char16_t separator = kQueryStart;
  for (const auto& [key, value] : url.query) {
    text += separator;
    text += key;
    text += kKeyValueSeparator;
    text += value;
    separator = kPairSeparator[0];
  }
  return text;
}

}  // namespace wayline
