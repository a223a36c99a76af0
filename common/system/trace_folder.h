#pragma once

#include "common/text/wide_string.h"

// The server's default trace folder: the local machine's "TraceFolderRelativePathDefault"
// under the server settings key, or "\..\VantorServer\Logs" when it is missing or empty. The
// trace engine places it relative to the program's folder. Returns 0.
int GetDefaultTraceFolder(CWideString& out);
