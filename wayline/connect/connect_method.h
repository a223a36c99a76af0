#pragma once

#include <cstdint>
#include <memory>

#include "quorvane/wayline.h"
#include "wayline/connect/http_client.h"

// One open connection: its transport handle and the ten operations of its connect method. An
// operation that the method lacks is null, and a call that needs it fails with -103.
struct ConnectMethodOps {
  using Handle = wayline::HttpClient;
  std::unique_ptr<Handle> handle;
  int32_t (*open)(ConnectMethodOps* self, const char16_t* server, uint16_t port) = nullptr;
  int32_t (*close)(Handle* handle) = nullptr;
  int32_t (*send)(Handle* handle, const char16_t* path, WLReadFunction reader,
                  void* stream) = nullptr;
  int32_t (*read)(Handle* handle, void* buffer, int32_t size, int32_t* count) = nullptr;
  int32_t (*select)(Handle* handle) = nullptr;
  int32_t (*cancel)(Handle* handle) = nullptr;
  int32_t (*stop_outstanding)(Handle* handle) = nullptr;
  int32_t (*status)(Handle* handle, int32_t* status) = nullptr;
  int32_t (*read_notify_register)(Handle* handle) = nullptr;
  int32_t (*read_notify_callback)(Handle* handle) = nullptr;
};

namespace wayline {

// The status the network method reports.
constexpr int32_t kNetworkStatus = 3;

// Fills the operations of the network method.
void InstallNetworkMethod(ConnectMethodOps* connection);

// The session layer's way to the stop-outstanding operation, which has no export of its own.
int32_t CMAStopOutstandingRequest(ConnectMethodOps* connection);
// For the settings that reach the connection's HTTP client; null without one.
HttpClient* ConnectionHttpClient(ConnectMethodOps* connection);

}  // namespace wayline
