#pragma once

namespace vo {

// The client library takes the machine's zone from the system alone and always applies
// daylight time: the server's zone settings in the registry do not steer it. The library's
// one-time start calls this before any time is converted.
void UseClientZoneRules();

}  // namespace vo
