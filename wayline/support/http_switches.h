#pragma once

#include <cstdint>

#include "quorvane/wayline.h"

namespace wayline {

// The process-wide switches of the HTTP layer. Callers set them before they send; reads may
// come from any thread.
bool UseHttps();
SslValidateCallbackFn SslValidateCallback();
void SetLastHttpStatus(int32_t status);

}  // namespace wayline
