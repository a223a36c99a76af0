#pragma once

namespace vo {

// The library's one-time start: the messaging client's registry key, the data, temporary and
// queue folders (from the application prefix and base path set at that moment), the client's
// zone rules, the transport's log into the client log, an emptied temporary folder and no stale
// binary downloads. Every later call returns at once. Connections and objects may only be made
// after it.
void VOInitialize();
bool IsVOInitialized();
// Ends the process with the message the library shows when it was used before its start.
void RequireVOInitialize();

}  // namespace vo
