#pragma once

#include <cstdint>

namespace zm::sync {

// Socket errors as callers of the synchronization see them: the Winsock numbers.
enum class SocketError : uint32_t {
  kWouldBlock = 10035,
  kFamilyNotSupported = 10047,
  kAddressInUse = 10048,
  kAddressNotAvailable = 10049,
  kNetworkUnreachable = 10051,
  kConnectionAborted = 10053,
  kConnectionReset = 10054,
  kTimedOut = 10060,
  kConnectionRefused = 10061,
  kHostUnreachable = 10065,
  kHostNotFound = 11001,
};

// The Winsock number of an errno value; others keep the system's own numbering.
uint32_t SocketErrorFromErrno(int errno_value);

}  // namespace zm::sync
