#include "wayline/http/client_certificate.h"

#include <atomic>
#include <new>

#include "platform/net/http_connection.h"
#include "quorvane/wayline.h"
#include "wayline/http/basic_auth.h"
#include "wayline/support/http_switches.h"
#include "wayline/support/log.h"

namespace wayline {

ClientCertificateStore& ClientCertificateStore::Instance() {
  static ClientCertificateStore store;
  return store;
}

bool ClientCertificateStore::SetOn(platform::HttpConnection& connection,
                                   platform::HttpError error) {
  const ClientCertCallbackFn callback = CurrentClientCertCallback();
  if (!UseHttps() || callback == nullptr ||
      error != platform::HttpError::kClientCertificateNeeded) {
    return false;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (!kept_.has_value()) {
    WLClientCertificate* given = nullptr;
    callback(&given);
    if (given == nullptr) return false;
    kept_ = given->certificate;  // our own reference; the application keeps its handle
  }
  connection.SetClientCertificate(kept_);
  return true;
}

void ClientCertificateStore::ReleaseClientCertificate() {
  std::lock_guard<std::mutex> guard(lock_);
  kept_.reset();
}

bool AskServerCertificateCallback(platform::HttpConnection& connection) {
  const SslValidateCallbackFn callback = SslValidateCallback();
  const platform::ServerCertificateInfo* seen = connection.ServerCertificate();
  if (!UseHttps() || callback == nullptr) return false;
  if (seen == nullptr) {
    WLLog(u"Query certificate failed %d\n", 0);
    return false;
  }
  const WLCertificateInfo info{{seen->expiry.low, seen->expiry.high},
                               {seen->start.low, seen->start.high},
                               seen->subject.c_str(),
                               seen->issuer.c_str()};
  int32_t accept = 0;
  callback(&info, &accept);
  return accept > 0;
}

}  // namespace wayline

extern "C" {

int32_t WLClientCertificateCreate(const char* certificate_path, const char* key_path,
                                  const char* password, WLClientCertificate** certificate) {
  if (certificate == nullptr || certificate_path == nullptr) return WLERR_BadArgument;
  *certificate = nullptr;
  const std::string_view secret = password != nullptr ? password : "";
  std::optional<platform::ClientCertificate> loaded =
      key_path != nullptr
          ? platform::ClientCertificate::FromPemFiles(certificate_path, key_path, secret)
          : platform::ClientCertificate::FromPkcs12File(certificate_path, secret);
  if (!loaded.has_value()) return WLERR_Fail;
  *certificate = new (std::nothrow) WLClientCertificate(*loaded);
  return *certificate == nullptr ? WLERR_NoMemory : 0;
}

WLClientCertificate* WLClientCertificateAddRef(WLClientCertificate* certificate) {
  if (certificate != nullptr) certificate->references.fetch_add(1);
  return certificate;
}

void WLClientCertificateRelease(WLClientCertificate* certificate) {
  if (certificate == nullptr) return;
  if (certificate->references.fetch_sub(1) == 1) delete certificate;
}

void WLResetSSLCertificates(void) {
  wayline::ClientCertificateStore::Instance().ReleaseClientCertificate();
}

}  // extern "C"
