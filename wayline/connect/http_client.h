#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "wayline/support/body_reader.h"

namespace wayline {

// One HTTP(S) connection to one server and port: the transport handle of the network connect
// method. A send posts a chunked request and reads the answer's headers; the body is then
// read piecewise. Used by one thread at a time, except StopOutstanding.
class HttpClient {
 public:
  // What select reports after a send.
  enum Outcome : int32_t { kReady = 1 };

  virtual ~HttpClient() = default;

  // 0, or -206 when the session or connection cannot be opened.
  virtual int32_t Connect(std::u16string_view server, uint16_t port) = 0;
  // 0 (the outcome says whether the answer is good), -200, -201, -203, -210, or the body
  // reader's negative result. The body is read, not released.
  virtual int32_t Send(std::u16string_view path, BodyReader& body) = 0;
  // 0 with a count, -3 when no byte came, -204.
  virtual int32_t Read(void* buffer, int32_t size, int32_t* count) = 0;
  // 1 ready, -203 failure or error status, -207 time-out.
  virtual int32_t Outcome() const = 0;
  virtual void CloseRequest() = 0;
  virtual void CloseHandles() = 0;
  // From any thread: wakes a blocked connect, write or read and closes the connection.
  virtual void StopOutstanding() = 0;
  virtual void SetTimeout(int32_t seconds) = 0;
  virtual int32_t Timeout() const = 0;
  virtual void SetExtraHeaders(std::u16string_view text) = 0;
};

// The client the network method makes for each connection. Tests may replace the maker.
using HttpClientMaker = std::unique_ptr<HttpClient> (*)();
std::unique_ptr<HttpClient> MakeHttpClient();
HttpClientMaker SetHttpClientMaker(HttpClientMaker maker);

}  // namespace wayline
