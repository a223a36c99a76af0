/*
 * Plays back scripted answers in place of a network, so that tests see the exact bytes a session
 * sends. The constructor of ScriptedHttp creates a Script, keeps it in current_script and installs
 * MakeScripted as the client maker; clients made while it lives share that Script. Send records
 * the request in it and takes its front response, which Read then hands out piece by piece. The
 * destructor puts the previous maker back.
 */
#include "tests/wayline/scripted_http.h"

#include <algorithm>
#include <cstring>

namespace wayline_test {
namespace {

std::shared_ptr<Script> current_script;

class ScriptedClient : public wayline::HttpClient {
 public:
  explicit ScriptedClient(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  int32_t Connect(std::u16string_view, uint16_t) override { return 0; }

  int32_t Send(std::u16string_view path, wayline::BodyReader& body) override {
    Exchange exchange{std::u16string(path), {}};
    uint8_t piece[4096];
    for (;;) {
      const int32_t got = body.Read(piece, sizeof(piece));
      if (got < 0) return got;
      exchange.request.insert(exchange.request.end(), piece, piece + got);
      // A piece that is not full ends the body: 5000 bytes arrive as 4096 and 904, while exactly
      // 4096 need one more read that gives 0.
      if (got < static_cast<int32_t>(sizeof(piece))) break;
    }
    script_->exchanges.push_back(std::move(exchange));
    response_.clear();
    position_ = 0;
    if (!script_->responses.empty()) {
      response_ = std::move(script_->responses.front());
      script_->responses.pop_front();
    }
    outcome_ = script_->outcome_after_send;
    return 0;
  }

  int32_t Read(void* buffer, int32_t size, int32_t* count) override {
    const size_t n = std::min(static_cast<size_t>(size), response_.size() - position_);
    if (n > 0) std::memcpy(buffer, response_.data() + position_, n);
    position_ += n;
    *count = static_cast<int32_t>(n);
    // Running out gives -3 with a count of 0, so a response that a test cuts short ends the same
    // way as a whole one.
    return n == 0 ? -3 : 0;
  }

  int32_t Outcome() const override { return outcome_; }
  void CloseRequest() override {}
  void CloseHandles() override {}
  void StopOutstanding() override {}
  void SetTimeout(int32_t seconds) override { script_->timeout = seconds; }
  int32_t Timeout() const override { return script_->timeout; }
  void SetExtraHeaders(std::u16string_view) override {}

 private:
  std::shared_ptr<Script> script_;
  Bytes response_;
  size_t position_ = 0;
  int32_t outcome_ = 1;
};

std::unique_ptr<wayline::HttpClient> MakeScripted() {
  return std::make_unique<ScriptedClient>(current_script);
}

}  // namespace

ScriptedHttp::ScriptedHttp() : script_(std::make_shared<Script>()) {
  current_script = script_;
  previous_ = wayline::SetHttpClientMaker(&MakeScripted);
}

ScriptedHttp::~ScriptedHttp() {
  wayline::SetHttpClientMaker(previous_);
  current_script.reset();
}

}  // namespace wayline_test
