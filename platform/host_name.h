#pragma once

#include <string>

namespace platform {

// The computer's name as the network knows it (the host name, without a domain part); empty
// when the system gives none.
std::string ComputerName();

}  // namespace platform
