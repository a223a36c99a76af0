#pragma once

namespace vo {

// The library's one-time start: the transport's log goes to the client log, the library's
// temporary folder is emptied and stale binary downloads are removed. Every later call returns
// at once. Connections and objects may only be made after it.
void VOInitialize();
bool IsVOInitialized();
// Ends the process with the message the library shows when it was used before its start.
void RequireVOInitialize();

}  // namespace vo
