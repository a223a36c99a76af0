#pragma once

#include <string>
#include <string_view>

namespace wayline {

// The suffix that the client registry roots get (set by the application; empty at first).
// Returns the kept copy, valid until the next set.
const char16_t* SetRegistrySuffix(std::u16string_view suffix);
std::u16string RegistrySuffix();

}  // namespace wayline
