#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The numeric text of the first IPv4 or IPv6 address of the network adapter with this name
// (compared without regard to case), as a socket binds to it; nullopt when no adapter of that
// name has one.
std::optional<std::string> AdapterAddress(std::string_view name);

}  // namespace platform
