#pragma once

#include <string_view>

#include "platform/text/ascii.h"

namespace wayline {

// Headers whose values are secrets and never reach the log: they are shown as "XXXXX".
constexpr bool IsCredentialHeader(std::u16string_view name) {
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == u' ') name.remove_prefix(1);
  return platform::AsciiEqualsIgnoringCase(name, u"Authorization") ||
         platform::AsciiEqualsIgnoringCase(name, u"Proxy-Authorization") ||
         platform::AsciiEqualsIgnoringCase(name, u"Cookie");
}

}  // namespace wayline
