#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace wayline {

// An address as the transport takes it apart: scheme, path elements and query. Query keys are
// kept sorted by plain character order (an empty key first) and a repeated key keeps its last
// value; nothing is percent-decoded or encoded, since the server reads the keys as written.
struct WLUrl {
  std::u16string scheme;
  std::vector<std::u16string> path;
  std::map<std::u16string, std::u16string> query;
};

enum : int32_t { kUrlOk = 0, kUrlBadArgument = -1, kUrlNoMemory = -2, kUrlNoScheme = -9 };

// Splits at every separator; empty pieces stay. -1 for an empty separator.
int32_t SplitWLText(std::u16string_view text, std::u16string_view separator,
                    std::vector<std::u16string>* pieces);

// "scheme://a/b?k=v&x": scheme, path elements (empty ones kept), query pairs (a piece without
// "=" is dropped). -9 when the text has no "://".
int32_t ParseWLUrl(std::u16string_view text, WLUrl* url);

// scheme + ":/" + ("/" when there is no path element, else "/" + each element) + "?" + the
// query pairs in key order joined with "&".
std::u16string BuildWLUrl(const WLUrl& url);

}  // namespace wayline
