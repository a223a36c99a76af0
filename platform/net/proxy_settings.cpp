#include "platform/net/proxy_settings.h"

#include <cstdlib>

#include "platform/text/base64.h"

namespace platform {
namespace {

constexpr uint16_t kDefaultProxyPort = 8080;
constexpr uint16_t kHighestPort = 65535;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view Environment(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  if ((!value || !*value) && upper) value = std::getenv(upper);
  return value ? std::string_view(value) : std::string_view();
}

// A host without its port.
std::string_view HostPart(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return close == std::string_view::npos ? host : host.substr(1, close - 1);
  }
  const size_t colon = host.find(':');
  return colon == std::string_view::npos || host.find(':', colon + 1) != std::string_view::npos
             ? host
             : host.substr(0, colon);
}

bool Bypassed(std::string_view bypass, std::string_view server) {
  const std::string host = Lower(HostPart(server));
  while (!bypass.empty()) {
    const size_t comma = bypass.find(',');
    std::string entry = Lower(HostPart(Trim(bypass.substr(0, comma))));
    bypass = comma == std::string_view::npos ? std::string_view() : bypass.substr(comma + 1);
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.front() == '.') entry.erase(0, 1);
    if (host == entry) return true;
    if (host.size() > entry.size() &&
        host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex(text.substr(i + 1, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (hex.size() == 2 && end == hex.c_str() + 2) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// "http://user:pass@host:port/", "host:port" or "host".
std::optional<ProxyEndpoint> ParseProxyUrl(std::string_view url) {
  url = Trim(url);
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find('/'));
  ProxyEndpoint endpoint;
  std::string user, password;
  const size_t at = url.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view credentials = url.substr(0, at);
    const size_t colon = credentials.find(':');
    user = PercentDecode(credentials.substr(0, colon));
    if (colon != std::string_view::npos) password = PercentDecode(credentials.substr(colon + 1));
    url.remove_prefix(at + 1);
  }
  std::string_view host = url;
  std::string_view port_text;
  if (!url.empty() && url.front() == '[') {
    const size_t close = url.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = url.substr(1, close - 1);
    if (close + 1 < url.size() && url[close + 1] == ':') port_text = url.substr(close + 2);
  } else if (const size_t colon = url.rfind(':'); colon != std::string_view::npos) {
    host = url.substr(0, colon);
    port_text = url.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  endpoint.host = std::string(host);
  endpoint.port = kDefaultProxyPort;
  if (!port_text.empty()) {
    const std::string digits(port_text);
    char* end = nullptr;
    const long port = std::strtol(digits.c_str(), &end, 10);
    if (end != digits.c_str() + digits.size() || port <= 0 || port > kHighestPort) {
      return std::nullopt;
    }
    endpoint.port = static_cast<uint16_t>(port);
  }
  if (!user.empty()) endpoint.authorization = "Basic " + Base64Encode(user + ":" + password);
  return endpoint;
}

}  // namespace

std::optional<ProxyEndpoint> ProxyFor(const ProxySettings& settings, std::string_view server,
                                      bool secure) {
  switch (settings.mode) {
    case ProxySettings::Mode::kDirect:
      return std::nullopt;
    case ProxySettings::Mode::kExplicit: {
      if (settings.host.empty() || Bypassed(settings.bypass, server)) return std::nullopt;
      ProxyEndpoint endpoint{settings.host, settings.port ? settings.port : kDefaultProxyPort, {}};
      if (!settings.user.empty()) {
        endpoint.authorization = "Basic " + Base64Encode(settings.user + ":" + settings.password);
      }
      return endpoint;
    }
    case ProxySettings::Mode::kPreconfigured:
      break;
  }
  // The upper-case http variable is left alone on purpose: CGI programs receive request headers
  // under that name.
  const std::string_view url =
      secure ? Environment("https_proxy", "HTTPS_PROXY") : Environment("http_proxy", nullptr);
  if (url.empty() || Bypassed(Environment("no_proxy", "NO_PROXY"), server)) return std::nullopt;
  return ParseProxyUrl(url);
}

}  // namespace platform
