#include "platform/net/adapter_address.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <memory>

#include "platform/text/ascii.h"

namespace platform {
namespace {

struct FreeAddresses {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool SameName(const char* a, std::string_view b) { return AsciiEqualsIgnoringCase(a, b); }

socklen_t AddressSize(int family) {
  return family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

}  // namespace

std::optional<std::string> AdapterAddress(std::string_view name) {
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return std::nullopt;
  const std::unique_ptr<ifaddrs, FreeAddresses> list(raw);
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    if (!SameName(entry->ifa_name, name)) continue;
    std::array<char, NI_MAXHOST> text{};
    if (getnameinfo(entry->ifa_addr, AddressSize(family), text.data(), text.size(), nullptr, 0,
                    NI_NUMERICHOST) != 0) {
      return std::nullopt;
    }
    return std::string(text.data());
  }
  return std::nullopt;
}

}  // namespace platform
