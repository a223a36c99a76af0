#pragma once

#include <string>
#include <string_view>

namespace vo {

// A path of the client core, UTF-16 with Windows separators, as the file system takes it:
// UTF-8, with every "\" turned into "/".
std::string NativePath(std::u16string_view path);

// UTF-8 of a text, separators untouched.
std::string Utf8Text(std::u16string_view text);

// UTF-16 from UTF-8 (for names that come back from the file system).
std::u16string WidePath(std::string_view path);

// True for a name that names its own place: a drive letter and colon, or a leading separator.
bool IsAbsoluteTableName(std::u16string_view name);

}  // namespace vo
