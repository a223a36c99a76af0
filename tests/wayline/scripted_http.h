#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "wayline/connect/http_client.h"

namespace wayline_test {

using Bytes = std::vector<uint8_t>;

// An HTTP client that records each request body it is sent and answers with the next scripted
// response body, so that the packet bytes of a session can be checked exactly.
struct Exchange {
  std::u16string path;
  Bytes request;
};

struct Script {
  std::deque<Bytes> responses;      // one body per send; an empty deque answers nothing
  std::vector<Exchange> exchanges;  // what the client was sent
  int32_t outcome_after_send = 1;   // what select reports
  int32_t timeout = 240;
};

// Installs clients that share `script` for as long as the object lives.
class ScriptedHttp {
 public:
  ScriptedHttp();
  ~ScriptedHttp();
  Script& script() { return *script_; }

 private:
  std::shared_ptr<Script> script_;
  wayline::HttpClientMaker previous_;
};

}  // namespace wayline_test
