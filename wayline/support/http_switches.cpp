#include "wayline/support/http_switches.h"

#include <atomic>

namespace wayline {
namespace {

std::atomic<int32_t> use_https{0};
std::atomic<SslValidateCallbackFn> ssl_validate_callback{nullptr};
std::atomic<int32_t> last_http_status{0};

}  // namespace

bool UseHttps() { return use_https.load(std::memory_order_relaxed) != 0; }
SslValidateCallbackFn SslValidateCallback() { return ssl_validate_callback.load(); }
void SetLastHttpStatus(int32_t status) { last_http_status.store(status); }

}  // namespace wayline

extern "C" {

int32_t WLSetUseHttps(int32_t use_https) {
  wayline::use_https.store(use_https);
  return use_https;
}

int32_t WLGetUseHttps(void) { return wayline::use_https.load(); }

SslValidateCallbackFn WLSetSslValidateCallback(SslValidateCallbackFn callback) {
  wayline::ssl_validate_callback.store(callback);
  return callback;
}

int32_t WLGetLastHttpResponse(void) { return wayline::last_http_status.load(); }

}  // extern "C"
