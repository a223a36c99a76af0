#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wayline/connect/http_client.h"

namespace platform {
class HttpConnection;
}

namespace wayline {

// The network method's HTTP client: one connection to one server and port, over which each
// request is a chunked POST carrying the transport's headers (relay-server headers, basic
// authentication, the application's headers and cookies) and whose answer's headers feed the
// cookie stores and the application's callbacks.
class CWinINetHttp final : public HttpClient {
 public:
  CWinINetHttp();
  ~CWinINetHttp() override;

  int32_t Connect(std::u16string_view server, uint16_t port) override;
  int32_t Send(std::u16string_view path, BodyReader& body) override;
  int32_t Read(void* buffer, int32_t size, int32_t* count) override;
  int32_t Outcome() const override { return outcome_; }
  void CloseRequest() override;
  // Closes the request; a plain connection whose answer was read to its end is kept for the
  // next client of the same server and port.
  void CloseHandles() override;
  void StopOutstanding() override;
  void SetTimeout(int32_t seconds) override { timeout_ = seconds; }
  int32_t Timeout() const override { return timeout_; }
  void SetExtraHeaders(std::u16string_view text) override { extra_headers_ = text; }

  // The header text that the last send added, with its secrets masked, for tests and logs.
  std::u16string RequestHeaders() const;

 private:
  std::u16string BuildRequestHeaders() const;
  int32_t SendOnce(class HeldBody& body);
  int32_t SendWithRetries();
  int32_t WriteBody(class HeldBody& body);
  int32_t EndRequest();
  int32_t ReadResponseHeaders();

  static constexpr int32_t kDefaultTimeoutSeconds = 240;

  std::u16string extra_headers_;
  std::u16string request_path_;
  std::u16string server_;
  std::u16string base_url_;
  uint16_t port_ = 80;
  std::string relay_cookie_;
  int32_t timeout_ = kDefaultTimeoutSeconds;
  int32_t outcome_ = kReady;
  std::unique_ptr<platform::HttpConnection> connection_;
  bool request_open_ = false;
};

}  // namespace wayline
