#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv_peers {

// A certificate and its private key, both PEM.
struct CertifiedKey {
  std::string certificate_pem;
  std::string key_pem;
};

// Certificates made at run time for loopback TLS: an authority, a server certificate it signed
// for localhost, 127.0.0.1 and ::1, one that expired, an untrusted self-signed one, and a client
// certificate from the same authority. Made once per process, on first use.
struct TestCertificates {
  CertifiedKey authority;
  CertifiedKey server;
  CertifiedKey expired_server;
  CertifiedKey other_name_server;  // signed by the authority for "elsewhere.invalid"
  CertifiedKey self_signed;
  CertifiedKey client;

  static const TestCertificates& Get();

  // The client certificate and key as a PKCS#12 bundle, with the authority as its chain.
  std::vector<std::byte> ClientPkcs12(std::string_view password) const;
};

}  // namespace qv_peers
