/*
 * Translates errno values into Winsock numbers through one fixed table, with the platform's
 * general conversion behind it for values the table lacks.
 */
#include "zmprov/sync/stream/socket_error.h"

#include <cerrno>

#include "platform/system_error.h"

namespace zm::sync {
namespace {

struct Mapping {
  int errno_value;
  SocketError error;
};

// Two numbers serve two values each: EINPROGRESS counts as would-block, so a non-blocking connect
// under way looks like any other pending call, and EPIPE reads as a reset, 10054.
constexpr Mapping kMappings[] = {
    {EWOULDBLOCK, SocketError::kWouldBlock},
    {EINPROGRESS, SocketError::kWouldBlock},
    {EAFNOSUPPORT, SocketError::kFamilyNotSupported},
    {EADDRINUSE, SocketError::kAddressInUse},
    {EADDRNOTAVAIL, SocketError::kAddressNotAvailable},
    {ENETUNREACH, SocketError::kNetworkUnreachable},
    {ECONNABORTED, SocketError::kConnectionAborted},
    {ECONNRESET, SocketError::kConnectionReset},
    {EPIPE, SocketError::kConnectionReset},
    {ETIMEDOUT, SocketError::kTimedOut},
    {ECONNREFUSED, SocketError::kConnectionRefused},
    {EHOSTUNREACH, SocketError::kHostUnreachable},
};

}  // namespace

uint32_t SocketErrorFromErrno(int errno_value) {
  for (const Mapping& mapping : kMappings) {
    if (mapping.errno_value == errno_value) return static_cast<uint32_t>(mapping.error);
  }
  return static_cast<uint32_t>(platform::SystemErrorFromErrno(errno_value));
}

}  // namespace zm::sync
