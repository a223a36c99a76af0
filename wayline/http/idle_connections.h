#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class HttpConnection;
}

namespace wayline {

// Connections whose last answer was read to its end with the server's leave to keep them, held
// for the next client of the same server and port, as a system's HTTP stack keeps them: a call
// then needs no new TCP connection. Plain HTTP only; a TLS connection stays with the client that
// checked its certificate. Entries expire after a while; a kept connection that the server
// closed meanwhile is noticed before the next request goes out on it, and a request that
// finds it closed only once under way goes out again on a new connection. Any thread; a process
// made by fork starts with none.

// A kept connection to the server and port, or null.
std::unique_ptr<platform::HttpConnection> TakeIdleConnection(const std::string& server,
                                                             uint16_t port);
// Keeps the connection when it is plain and kept alive; otherwise it is closed.
void ParkIdleConnection(std::unique_ptr<platform::HttpConnection> connection);

}  // namespace wayline
