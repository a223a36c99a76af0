#pragma once

#include "common/text/cursor_list.h"
#include "common/text/wide_string.h"

// The list of wide strings with a cursor that splitting fills and joining reads.
using CWideStringList = CCursorList<CWideString>;
