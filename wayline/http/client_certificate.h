#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/net/client_certificate.h"
#include "platform/net/http_error.h"

namespace platform {
class HttpConnection;
}

// The application's handle of a client certificate: a counted reference to its chain and key.
// The chain and key are shared by the copies of platform::ClientCertificate; the handle counts
// only the application's own references to it.
struct WLClientCertificate {
  explicit WLClientCertificate(platform::ClientCertificate loaded)
      : certificate(std::move(loaded)) {}
  platform::ClientCertificate certificate;
  std::atomic<int32_t> references{1};
};

namespace wayline {

// The client certificate that the application supplied when a server first asked for one,
// kept for later connections until it is reset or a request could not be sent.
class ClientCertificateStore {
 public:
  static ClientCertificateStore& Instance();
  // Only when the server asked (12044) and a callback is installed: asks the application
  // for a certificate when none is kept, and sets the kept one on the connection.
  bool SetOn(platform::HttpConnection& connection, platform::HttpError error);
  void ReleaseClientCertificate();

 private:
  std::mutex lock_;
  std::optional<platform::ClientCertificate> kept_;
};

// Shows a server certificate that did not verify to the application's callback; true when
// the application accepts it for this connection.
bool AskServerCertificateCallback(platform::HttpConnection& connection);

}  // namespace wayline
