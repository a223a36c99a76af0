#include "platform/net/trust_store.h"

#include <mutex>

namespace platform {
namespace {

constexpr std::string_view kPemCertificateBegin = "-----BEGIN CERTIFICATE-----";

std::mutex& StoreLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Store() {
  static std::vector<std::string> store;
  return store;
}

}  // namespace

bool AddTrustedCertificates(std::string_view pem) {
  if (pem.find(kPemCertificateBegin) == std::string_view::npos) return false;
  const std::lock_guard<std::mutex> guard(StoreLock());
  Store().emplace_back(pem);
  return true;
}

void ClearTrustedCertificates() {
  const std::lock_guard<std::mutex> guard(StoreLock());
  Store().clear();
}

std::vector<std::string> TrustedCertificates() {
  const std::lock_guard<std::mutex> guard(StoreLock());
  return Store();
}

}  // namespace platform
