#pragma once

#include <string>
#include <string_view>

namespace vo {

// How the application named itself when it started the library: its id (prefix + "__" + name
// when it gave a prefix), the prefix alone, and a base path for the data folders. The exported
// start functions set them; the settings keys, the device id and the data folders read them.
// Any thread; each read is a copy.
void SetApplicationId(std::u16string_view id);
std::u16string GetApplicationId();
void SetApplicationPrefix(std::u16string_view prefix);
std::u16string GetApplicationPrefix();
void SetApplicationBasePath(std::u16string_view path);
std::u16string GetApplicationBasePath();

}  // namespace vo
