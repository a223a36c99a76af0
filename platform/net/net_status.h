#pragma once

#include <cstdint>

namespace platform {

// What a socket or TLS operation came to. Errors of the operating system beside these are kept
// by the object that met them (LastSystemError).
enum class NetStatus : uint8_t {
  kOk,
  kTimeout,          // the time-out passed first
  kCancelled,        // another thread cancelled the wait
  kNameNotResolved,  // the host name is unknown
  kRefused,          // nobody listens there, or no address could be reached
  kClosed,           // the peer closed the connection
  kFailed,           // any other failure of the socket or of TLS
};

}  // namespace platform
