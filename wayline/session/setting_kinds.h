#pragma once

#include <cstdint>

namespace wayline {

// How a numbered setting passes its value through WLSetSetting / WLGetSetting: an integer by
// pointer to 32 bits, a text as a wide string, the connection as the handle itself.
enum class SettingKind { kUnknown, kInteger, kText, kConnection };

SettingKind KindOfSetting(int32_t id);

}  // namespace wayline
