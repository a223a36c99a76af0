#include "vexa/core/text/native_path.h"

#include "platform/path.h"
#include "platform/text/utf.h"

namespace vo {

std::string NativePath(std::u16string_view path) { return platform::NativePath(path).string(); }

std::string Utf8Text(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::u16string WidePath(std::string_view path) { return platform::Utf8ToUtf16(path); }

bool IsAbsoluteTableName(std::u16string_view name) {
  if (name.size() >= 2 && name[1] == u':') return true;
  return !name.empty() && (name[0] == u'\\' || name[0] == u'/');
}

}  // namespace vo
