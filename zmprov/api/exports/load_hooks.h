#pragma once

namespace zm::api {

// What loading the library sets up besides the engine: the hooks through which the runtime
// reaches the layers above it (unpacking a deploy file on create), and synchronization.
void InstallLoadHooks();

}  // namespace zm::api
