#pragma once

#include <optional>
#include <string_view>

#include "platform/file/private_stream.h"

namespace platform {

// The C run-time's open mode text as an access, for the wrappers that take such modes from their
// callers: "r", "w" or "a", then any of "+", "b", "t" and, after "w" only, "x" (the file must not
// exist yet). One option may follow a comma, "ccs=" with "UTF-8", "UTF-16LE" or "UNICODE"; the
// streams carry bytes, so the encoding is the caller's and nothing is translated. Nothing for a
// mode the run-time would refuse.
std::optional<StreamAccess> ParseStreamMode(std::string_view mode);

}  // namespace platform
