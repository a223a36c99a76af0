#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A moment as 100-nanosecond ticks since 1601-01-01 UTC, split into halves: the form in which
// applications receive the validity of a server certificate.
struct FileTime {
  uint32_t low = 0;
  uint32_t high = 0;

  static FileTime FromUnixSeconds(int64_t seconds);
  uint64_t Ticks() const { return (uint64_t{high} << 32) | low; }
};

// What an application is shown of a server certificate when it must decide on it.
struct ServerCertificateInfo {
  FileTime expiry;
  FileTime start;
  std::string subject;  // one line, "CN=localhost,O=..."
  std::string issuer;
};

// Why a server certificate did not verify. More than one reason at once is kSeveral.
enum class CertificateProblem : uint8_t {
  kNone,
  kDate,       // not yet valid or expired
  kName,       // issued for another host
  kAuthority,  // no trusted issuer, or self-signed
  kOther,      // revoked, malformed, wrong purpose, ...
  kSeveral,
};

}  // namespace platform
