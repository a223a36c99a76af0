#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Certificates trusted beside the system store by every TLS connection of the process, for
// deployments with a private authority (and for tests, which make their authority at run time).
// False when the text holds no PEM certificate.
bool AddTrustedCertificates(std::string_view pem);
void ClearTrustedCertificates();
std::vector<std::string> TrustedCertificates();

}  // namespace platform
