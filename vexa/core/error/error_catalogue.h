#pragma once

#include <cstdint>

namespace vo {

// The standard message of an error code: a constant text, never freed by the caller. Codes
// outside the catalogue, 0 and negative codes included, give the empty text.
const char16_t* ErrorText(int32_t code);

}  // namespace vo
