#pragma once

#include <cstdint>

namespace platform {

// Failures of the HTTP client, numbered as the Windows internet functions number them: the
// transport above tests for these numbers and passes some of them on to applications.
enum class HttpError : int32_t {
  kNone = 0,
  kInvalidParameter = 87,                // a header line with a lone CR or LF
  kTimeout = 12002,                      // connect, send or receive time-out
  kNameNotResolved = 12007,              // unknown server or proxy name
  kCancelled = 12017,                    // stopped from another thread
  kIncorrectState = 12019,               // a phase called out of order
  kCannotConnect = 12029,                // nobody answered at the address
  kConnectionAborted = 12030,            // the peer closed the connection early
  kConnectionReset = 12031,              // the connection failed while in use
  kCertificateDateInvalid = 12037,       // server certificate expired or not yet valid
  kCertificateNameInvalid = 12038,       // server certificate issued for another name
  kClientCertificateNeeded = 12044,      // the server asks for a client certificate
  kCertificateAuthorityInvalid = 12045,  // server certificate from an untrusted issuer
  kCertificateErrors = 12055,            // several or other server certificate faults
  kInvalidServerResponse = 12152,        // the answer is not HTTP or is cut or too large
  kInvalidHeader = 12153,                // a request header line without a name
  kSecureFailure = 12175,                // the TLS handshake failed
};

inline constexpr int32_t ErrorNumber(HttpError error) { return static_cast<int32_t>(error); }

}  // namespace platform
