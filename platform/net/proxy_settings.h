#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How the HTTP client reaches servers. "Preconfigured" reads the environment of the process:
// http_proxy for plain servers, https_proxy for secure ones (either as host:port or as a URL,
// possibly with user:password@), and no_proxy, a comma-separated list of host names, domain
// suffixes (".example.org" or "example.org") or "*".
struct ProxySettings {
  enum class Mode : uint8_t { kPreconfigured, kDirect, kExplicit };

  Mode mode = Mode::kPreconfigured;
  std::string host;  // explicit proxy
  uint16_t port = 0;
  std::string user;  // basic proxy authentication, when not empty
  std::string password;
  std::string bypass;  // no_proxy syntax, for the explicit proxy

  static ProxySettings Direct() {
    ProxySettings settings;
    settings.mode = Mode::kDirect;
    return settings;
  }
};

struct ProxyEndpoint {
  std::string host;
  uint16_t port = 0;
  std::string authorization;  // "Basic ..." or empty
};

// The proxy that a request to the server goes through, or none for a direct connection.
std::optional<ProxyEndpoint> ProxyFor(const ProxySettings& settings, std::string_view server,
                                      bool secure);

}  // namespace platform
