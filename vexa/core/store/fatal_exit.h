#pragma once

#include <string_view>

namespace vo {

// Shows a message that the user must see and ends the process with exit code 1: the table
// store's answer to an index it cannot trust. The next open rebuilds the indexes.
[[noreturn]] void ShowFatalMessage(std::u16string_view caption, std::u16string_view text);

}  // namespace vo
